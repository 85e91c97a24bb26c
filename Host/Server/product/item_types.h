// Item types of the module family and what each fixes: access and the
// canonical VARTYPE.
#ifndef VX_PRODUCT_ITEM_TYPES_H
#define VX_PRODUCT_ITEM_TYPES_H

#include <hsqapi.h>

enum VXItemType : WORD {
    VX_DISCRETE_INPUT = 0,
    VX_DISCRETE_OUTPUT = 1,
    VX_ANALOG_INPUT = 2,
    VX_ANALOG_OUTPUT = 3,
    VX_COUNT_INPUT = 4,
    VX_COUNT_OUTPUT = 5,
    VX_CHANNEL_COMMAND = 6,
    VX_CHANNEL_ATTRIBUTE = 7,
    VX_REALTIME_POINT = 9,
    VX_CONFIGURATOR_DATA_ITEM = 101,
    VX_CONFIGURATOR_RAW_ITEM = 0xFFFF,
};

enum : WORD { VX_ACCESS_READ = 0, VX_ACCESS_WRITE = 1, VX_ACCESS_READ_WRITE = 2 };

struct VXItemTypeTraits {
    WORD access;
    VARTYPE vt;
};

// Types 0 to 7 fix access and VARTYPE; any other type is read/write and
// takes the type number itself as its VARTYPE.
inline VXItemTypeTraits ItemTypeTraits(DWORD itemType)
{
    switch (itemType) {
    case VX_DISCRETE_INPUT:
    case VX_COUNT_INPUT:
        return {VX_ACCESS_READ, VT_UI2};
    case VX_DISCRETE_OUTPUT:
    case VX_COUNT_OUTPUT:
        return {VX_ACCESS_READ_WRITE, VT_UI2};
    case VX_ANALOG_INPUT:
        return {VX_ACCESS_READ, VT_R4};
    case VX_ANALOG_OUTPUT:
        return {VX_ACCESS_READ_WRITE, VT_R4};
    case VX_CHANNEL_COMMAND:
        return {VX_ACCESS_WRITE, VT_UI4};
    case VX_CHANNEL_ATTRIBUTE:
        return {VX_ACCESS_READ_WRITE, VT_UI4};
    default:
        return {VX_ACCESS_READ_WRITE, VARTYPE(itemType)};
    }
}

inline bool IsChannelItemType(DWORD itemType) { return itemType <= VX_CHANNEL_ATTRIBUTE; }

#endif
