#include "mis/settings_text.h"

#include "mis/hexcodec.h"

bool CHexCursor::Take(size_t width, DWORD &value)
{
    if (width == 0 || width > 8 || Remaining() < width)
        return false;
    DWORD v = 0;
    for (size_t i = 0; i < width; ++i) {
        int d = HexDigitValue(m_text[m_pos + i]);
        if (d < 0)
            return false;
        v = (v << 4) | DWORD(d);
    }
    m_pos += width;
    value = v;
    return true;
}

void AppendHex(std::string &out, DWORD value, unsigned width)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned i = width; i-- > 0;)
        out.push_back(kDigits[(value >> (4 * i)) & 0xF]);
}
