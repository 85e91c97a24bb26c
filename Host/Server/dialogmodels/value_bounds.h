// The bounds of a channel attribute's or command register's value.
#ifndef VX_DIALOGMODELS_VALUE_BOUNDS_H
#define VX_DIALOGMODELS_VALUE_BOUNDS_H

#include <platform/wintypes.h>

namespace vx::ui {

// Unsigned 32-bit bounds of a register's or attribute's value; 0 to 255
// when the value comes from a list of commands or settings.
struct ValueBounds {
    DWORD low = 0;
    DWORD high = 255;
    bool operator==(const ValueBounds &) const = default;
};

} // namespace vx::ui

#endif
