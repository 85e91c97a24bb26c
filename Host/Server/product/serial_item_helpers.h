// Small helpers that the serial item files share: hexadecimal text of a mask,
// its set bits and the frame address of an item's device.
#ifndef VX_PRODUCT_SERIAL_ITEM_HELPERS_H
#define VX_PRODUCT_SERIAL_ITEM_HELPERS_H

#include <cstdio>
#include <string>

#include "product/serial_items.h"

namespace vxserial {

inline std::string Hex4(unsigned v)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%.4X", v & 0xFFFFu);
    return buf;
}

// The i-th lowest set bit of mask, or -1.
inline int NthLowestBit(WORD mask, DWORD i)
{
    for (int b = 0; b < 16; ++b)
        if ((mask >> b) & 1u) {
            if (i == 0)
                return b;
            --i;
        }
    return -1;
}

// The frame address of the item's device (0 to 249, checked on creation).
inline BYTE FrameAddressOf(const CDevice *device)
{
    return BYTE(static_cast<const CVXSerialDevice *>(device)->AddressNumber());
}

} // namespace vxserial

#endif
