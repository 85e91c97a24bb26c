/*
 * Validates, orders and converts UTF-16 element names. Validation and both converters share one
 * rule: a high surrogate must be followed at once by a low one, and a low one may not stand alone.
 * ReadElementName measures a caller's string within a bound and hands it to IsValidElementName
 * before it touches the output. The ordering folds case one unit at a time, independent of locale,
 * and the converters report malformed text by returning nothing, not a replacement character.
 */
#include "element_name.h"

namespace vx::storage {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Upper case as the names of this system need it: ASCII and Latin-1 letters
// (names come from ISO-8859-1 text). Other units compare as they are.
char16_t UpperUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 0x20);
    // In Latin-1 the capitals lie 0x20 below the small letters, so 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, which would otherwise fold onto the multiplication sign at 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 0x20);
    // The capital of this letter lies outside Latin-1, so subtracting 0x20 would give the
    // unrelated 0xDF.
    if (c == 0xFF)
        return 0x178;
    return c;
}

bool HasPairedSurrogatesOnly(std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]))
                return false;
            // Steps over the low half, which would otherwise be seen as unpaired on the next turn.
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsValidElementName(std::u16string_view name)
{
    if (name.empty() || name.size() > kMaxNameUnits)
        return false;
    for (char16_t c : name) {
        if (c == u'\\' || c == u'/' || c == u':' || c == u'!' || c == 0)
            return false;
    }
    return HasPairedSurrogatesOnly(name);
}

HRESULT ReadElementName(const OLECHAR *name, std::u16string *out)
{
    if (!name)
        return STG_E_INVALIDPOINTER;
    size_t n = 0;
    // The length is tested before the unit is read, so index 31 is the last one touched. A name of
    // 31 units ends there with its NUL; a longer one leaves n at 32, which the validation refuses
    // as too long.
    while (n <= kMaxNameUnits && name[n] != 0)
        ++n;
    std::u16string_view view(name, n);
    if (!IsValidElementName(view))
        return STG_E_INVALIDNAME;
    out->assign(view);
    return S_OK;
}

bool ElementNameLess::operator()(std::u16string_view a, std::u16string_view b) const noexcept
{
    // Length decides before any letter does: "Z" sorts before "aa", though plain alphabetical
    // order would put it after.
    if (a.size() != b.size())
        return a.size() < b.size();
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t ua = UpperUnit(a[i]);
        char16_t ub = UpperUnit(b[i]);
        if (ua != ub)
            return ua < ub;
    }
    // Names equal after folding are not less in either direction, so a container ordered by this
    // treats "Data" and "DATA" as one key.
    return false;
}

std::optional<std::string> Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (IsHighSurrogate(text[i])) {
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1]))
                return std::nullopt;
            // Each half carries ten bits above 0x10000. For D83D DE00 this is 0x10000 + 0xF400 +
            // 0x200 = 0x1F600, which the four-byte branch below writes as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsLowSurrogate(text[i])) {
            return std::nullopt;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b0 = static_cast<unsigned char>(text[i]);
        size_t extra;
        char32_t cp;
        if (b0 < 0x80) {
            extra = 0;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            cp = b0 & 0x07;
        } else {
            return std::nullopt;
        }
        // i is below the size here, so the subtraction cannot wrap. A sequence cut off by the end
        // of the text is refused before its missing bytes are read.
        if (text.size() - i - 1 < extra)
            return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        static constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
        // Refuses a value written in more bytes than it needs, such as C0 80 for zero, and also
        // values past the Unicode range and encoded surrogates. This leaves one accepted spelling
        // per character.
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // Reverses the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
            // and lower bits 0x200 give D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace vx::storage
