// The tagged value: construction, conversions and equality.
#include <sirel/osdynam.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Only spaces and tabs are removed. The result points into the caller's text and must not outlive
// it.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A wide text narrowed for parsing; false when it holds a character above
// 255 (no number text does).
bool Narrow(std::u16string_view w, std::string &out)
{
    // Built in a local string, so out keeps its old content when a character is refused.
    std::string s;
    s.reserve(w.size());
    for (char16_t c : w) {
        if (c > 0xFF)
            return false;
        s.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    }
    out = std::move(s);
    return true;
}

// The step through unsigned char matters where char is signed: 0xE9 must become 0x00E9, not
// 0xFFE9.
std::u16string Widen(std::string_view s)
{
    std::u16string w;
    w.reserve(s.size());
    for (char c : s)
        w.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return w;
}

// A number of type T in text (spaces around it and a leading "+"
// allowed), or false.
template <class T> bool ParseNumber(std::string_view text, T &out)
{
    // from_chars takes no leading "+", so it is removed here. It ignores the locale and must
    // consume everything: "1,5" stops at the comma and fails. out is written only on success.
    std::string_view s = Trim(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    T v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return false;
    out = v;
    return true;
}

// Folds only A to Z, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Truncates towards zero when the result fits an int64.
bool TruncateDouble(double d, int64_t &out)
{
    if (!std::isfinite(d))
        return false;
    double t = std::trunc(d);
    // 2^63 is exactly representable; every double below it converts safely.
    constexpr double kLimit = 9223372036854775808.0;
    // The lower bound itself is allowed, since -2^63 fits an int64 while 2^63 does not. Casting a
    // double outside the range would be undefined. -0.9 becomes 0.
    if (t >= kLimit || t < -kLimit)
        return false;
    out = static_cast<int64_t>(t);
    return true;
}

std::string FormatDouble(double d)
{
    // to_chars without a precision gives the shortest text that reads back as the same double,
    // such as "0.1".
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    if (ec != std::errc())
        return {};
    return std::string(buf, end);
}

// Exact comparison of a double with an integer, without the rounding a
// plain conversion of the integer would bring.
bool SameNumber(double d, int64_t i)
{
    // 9007199254740993 would round to 9007199254740992.0 as a double and seem equal to it;
    // comparing as integers keeps them apart. 2.5 fails earlier, as its truncated 2 does not
    // convert back to 2.5.
    int64_t t = 0;
    if (!TruncateDouble(d, t) || static_cast<double>(t) != d)
        return false;
    return t == i;
}

} // namespace

OsdValue OsdValue::Ansi(std::string_view text)
{
    OsdValue v;
    v.SetAnsi(text);
    return v;
}

OsdValue OsdValue::Wide(std::u16string_view text)
{
    OsdValue v;
    v.SetWide(text);
    return v;
}

WORD OsdValue::Type() const noexcept
{
    // The numbers are positions in the variant m_v. The getters use the same ones and Equals takes
    // 4 and above as text, so a change in the order of alternatives must be made in all of them.
    switch (m_v.index()) {
    case 1:
        return OSD_BOOL;
    case 2:
        return OSD_DOUBLE;
    case 3:
        return OSD_INTEGER;
    case 4:
        return OSD_ANSI;
    case 5:
        return OSD_UNICODE;
    default:
        return OSD_EMPTY;
    }
}

// Each call makes a new constant body instead of changing the old one, so another holder of the
// old body keeps its text.
void OsdValue::SetAnsi(std::string_view text) { m_v = std::make_shared<const std::string>(text); }

void OsdValue::SetWide(std::u16string_view text) { m_v = std::make_shared<const std::u16string>(text); }

// Counts bytes for 8-bit text and 16-bit units for wide text; other types give 0.
size_t OsdValue::TextLength() const noexcept
{
    if (auto a = std::get_if<AnsiBody>(&m_v))
        return (*a)->size();
    if (auto w = std::get_if<WideBody>(&m_v))
        return (*w)->size();
    return 0;
}

// Text may be "true" or "false" in any case, or a number: " 0.0 " gives false and "yes" fails. NaN
// is refused, being neither zero nor a usable non-zero. On failure out is left alone.
bool OsdValue::GetBool(bool &out) const
{
    switch (m_v.index()) {
    case 1:
        out = std::get<bool>(m_v);
        return true;
    case 2: {
        double d = std::get<double>(m_v);
        if (std::isnan(d))
            return false;
        out = d != 0;
        return true;
    }
    case 3:
        out = std::get<int64_t>(m_v) != 0;
        return true;
    case 4:
    case 5: {
        std::string s;
        if (!GetAnsi(s))
            return false;
        std::string_view t = Trim(s);
        if (EqualsIgnoreCase(t, "true")) {
            out = true;
            return true;
        }
        if (EqualsIgnoreCase(t, "false")) {
            out = false;
            return true;
        }
        double d = 0;
        if (!ParseNumber(t, d) || std::isnan(d))
            return false;
        out = d != 0;
        return true;
    }
    default:
        return false;
    }
}

bool OsdValue::GetDouble(double &out) const
{
    switch (m_v.index()) {
    case 1:
        out = std::get<bool>(m_v) ? 1.0 : 0.0;
        return true;
    case 2:
        out = std::get<double>(m_v);
        return true;
    case 3:
        // Integers beyond 2^53 may be rounded here.
        out = static_cast<double>(std::get<int64_t>(m_v));
        return true;
    case 4:
    case 5: {
        std::string s;
        return GetAnsi(s) && ParseNumber(s, out);
    }
    default:
        return false;
    }
}

bool OsdValue::GetInteger(int64_t &out) const
{
    switch (m_v.index()) {
    case 1:
        out = std::get<bool>(m_v) ? 1 : 0;
        return true;
    case 2:
        return TruncateDouble(std::get<double>(m_v), out);
    case 3:
        out = std::get<int64_t>(m_v);
        return true;
    case 4:
    case 5: {
        std::string s;
        if (!GetAnsi(s))
            return false;
        // Text is tried as an integer first, which keeps large values exact. Only then is it read
        // as a double, so "1e3" gives 1000 and "2.9" gives 2.
        if (ParseNumber(s, out))
            return true;
        double d = 0;
        return ParseNumber(s, d) && TruncateDouble(d, out);
    }
    default:
        return false;
    }
}

// A boolean becomes "1" or "0", not a word, so the text still parses as a number. An empty value
// fails, as does wide text with a character above 255.
bool OsdValue::GetAnsi(std::string &out) const
{
    switch (m_v.index()) {
    case 1:
        out.assign(1, std::get<bool>(m_v) ? '1' : '0');
        return true;
    case 2: {
        std::string s = FormatDouble(std::get<double>(m_v));
        if (s.empty())
            return false;
        out = std::move(s);
        return true;
    }
    case 3:
        out = std::to_string(std::get<int64_t>(m_v));
        return true;
    case 4:
        out = *std::get<AnsiBody>(m_v);
        return true;
    case 5:
        return Narrow(*std::get<WideBody>(m_v), out);
    default:
        return false;
    }
}

bool OsdValue::GetWide(std::u16string &out) const
{
    // Wide text is copied directly, since the way through GetAnsi would refuse characters above
    // 255.
    if (auto w = std::get_if<WideBody>(&m_v)) {
        out = **w;
        return true;
    }
    std::string s;
    if (!GetAnsi(s))
        return false;
    out = Widen(s);
    return true;
}

bool OsdValue::Equals(const OsdValue &other) const noexcept
{
    const auto &a = m_v;
    const auto &b = other.m_v;
    // An empty value equals only another empty one, not 0 or a text of length 0.
    if (a.index() == 0 || b.index() == 0)
        return a.index() == b.index();

    const bool aText = a.index() >= 4, bText = b.index() >= 4;
    // Text is not parsed for the comparison, so the text "1" and the integer 1 differ.
    if (aText != bText)
        return false;
    if (aText) {
        auto as = std::get_if<AnsiBody>(&a);
        auto bs = std::get_if<AnsiBody>(&b);
        if (as && bs)
            return **as == **bs;
        auto aw = std::get_if<WideBody>(&a);
        auto bw = std::get_if<WideBody>(&b);
        if (aw && bw)
            return **aw == **bw;
        // One of each: compare the 8-bit characters with the wide units.
        const std::string &n = as ? **as : **bs;
        const std::u16string &w = aw ? **aw : **bw;
        if (n.size() != w.size())
            return false;
        for (size_t i = 0; i < n.size(); ++i)
            if (static_cast<char16_t>(static_cast<unsigned char>(n[i])) != w[i])
                return false;
        return true;
    }

    // Numbers. Booleans count as the integers 0 and 1.
    auto asInt = [](const auto &v, int64_t &i) {
        if (auto p = std::get_if<bool>(&v)) {
            i = *p ? 1 : 0;
            return true;
        }
        if (auto p = std::get_if<int64_t>(&v)) {
            i = *p;
            return true;
        }
        return false;
    };
    int64_t ia = 0, ib = 0;
    const bool aInt = asInt(a, ia), bInt = asInt(b, ib);
    if (aInt && bInt)
        return ia == ib;
    // Two doubles compare by the usual rules: NaN differs even from itself, and 0.0 equals -0.0.
    if (!aInt && !bInt)
        return std::get<double>(a) == std::get<double>(b);
    // One side is a double and the other an integer or boolean; SameNumber always gets the double
    // first.
    return aInt ? SameNumber(std::get<double>(b), ia) : SameNumber(std::get<double>(a), ib);
}
