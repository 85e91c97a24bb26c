// Helpers of the channel setting texts: a bounds-checked cursor over a text
// of fixed-width hex fields, and the fixed-width hex formatting they are
// written back with (AppendHex, from the hex codec).
#ifndef VX_MIS_SETTINGS_TEXT_H
#define VX_MIS_SETTINGS_TEXT_H

#include <string>
#include <string_view>

#include <platform/wintypes.h>

#include "mis/hexcodec.h"

class CHexCursor {
public:
    explicit CHexCursor(std::string_view text) : m_text(text) {}

    // The next width hex digits (width 1 to 8) as a number; false, without
    // moving, when the text ends first or a character is not a hex digit.
    bool Take(size_t width, DWORD &value);
    size_t Remaining() const { return m_text.size() - m_pos; }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

#endif
