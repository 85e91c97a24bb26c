/*
 * Fetches a code's text through ErrorMsg and answers an empty string on a nonzero result or an
 * exception.
 */
#include "ui/status_text.h"

#include <hsqapi.h>

#include "strings/server_strings.h"

namespace vx::ui {

std::string StatusText(DWORD code) noexcept
{
    try {
        char text[VX_ERROR_TEXT_SIZE] = {};
        if (ErrorMsg(code, text) != 0)
            return {};
        return text;
    } catch (...) {
        return {};
    }
}

} // namespace vx::ui
