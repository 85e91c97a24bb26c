/*
 * Maps each byte to the UTF-16 unit of the same value and back, so 0xE9 becomes U+00E9; a unit
 * above 0xFF makes the narrowing fail.
 */
#include <common/text_convert.h>

std::u16string ToWide(std::string_view text)
{
    std::u16string wide(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = char16_t(static_cast<unsigned char>(text[i]));
    return wide;
}

HRESULT ToNarrow(std::u16string_view text, std::string *out)
{
    // Emptied first and set at the end, so a refusal leaves it empty.
    out->clear();
    std::string narrow(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] > 0xFF)
            return kNoUnicodeTranslation;
        narrow[i] = char(static_cast<unsigned char>(text[i]));
    }
    *out = std::move(narrow);
    return S_OK;
}

std::u16string_view WideBstrText(BSTR text)
{
    if (!text)
        return {};
    return std::u16string_view(text, SysStringLen(text));
}
