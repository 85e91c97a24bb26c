// Failures inside the server are thrown as a status code and caught at the
// export boundary, where they become the export's result.
#ifndef VX_CORE_STATUS_H
#define VX_CORE_STATUS_H

#include <hsqapi.h>

struct CHSStatusError {
    DWORD code;
};

[[noreturn]] inline void ThrowStatus(DWORD code) { throw CHSStatusError{code}; }

#endif
