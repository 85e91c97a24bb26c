#include "mis/settings_text.h"

#include "mis/hexcodec.h"

bool CHexCursor::Take(size_t width, DWORD &value)
{
    if (Remaining() < width)
        return false;
    // Widths outside 1 to 8 are refused there too.
    const std::optional<DWORD> v = ParseHexNumber(m_text.substr(m_pos, width));
    if (!v)
        return false;
    m_pos += width;
    value = *v;
    return true;
}
