// The texts of the device and module status codes 32896 to 33792. Codes
// 33486 + n and 33586 + n name module-specific error n, whose text only the
// module information knows; the second form says that some channels are good.
#ifndef VX_SERIAL_ERROR_FORMAT_H
#define VX_SERIAL_ERROR_FORMAT_H

#include <hsqapi.h>

#include "strings/server_strings.h"

// Writes the text of code, cut to fit, with its terminating zero into text
// (VX_ERROR_TEXT_SIZE characters) and returns 0; a code without a text gives
// 32805 and writes nothing. ErrorMsg calls it inside its export frame, with
// the server-state lock held shared while the server runs, because the
// module-specific texts come from the module map.
DWORD FormatErrorMessage(DWORD code, char *text);

#endif
