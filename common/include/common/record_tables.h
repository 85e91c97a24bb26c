// The element tables of configuration records: for each record kind the
// names and VARTYPEs of the elements its template holds, and for the device
// and item records the elements their builders append behind the template.
// Appended elements are addressed from the end of a record (element n-k),
// because a record rebuilt on the same array carries its earlier tails too.
#ifndef VX_COMMON_RECORD_TABLES_H
#define VX_COMMON_RECORD_TABLES_H

#include <span>
#include <string_view>

#include <platform/oleauto.h>

struct RecordElementInfo {
    std::string_view name;
    VARTYPE vt;
};

// Kinds 0..8; 2 to 5 are the ones in use.
constexpr int kRecordKindCount = 9;
constexpr int kSerialCommRecord = 2;
constexpr int kEthernetCommRecord = 3;
constexpr int kDeviceRecord = 4;
constexpr int kItemRecord = 5;

// The template elements of a kind, in element order; empty outside 0..8.
std::span<const RecordElementInfo> RecordTemplateElements(int kind);
// The elements a builder appends (device: n-10 .. n-1, item: n-1), in
// element order; empty for the other kinds.
std::span<const RecordElementInfo> RecordTailElements(int kind);

// Element indexes of the serial comm resource record.
enum SerialCommElement : LONG {
    kSerialVersion = 0,
    kSerialTimeOut = 1,
    kSerialType = 2,
    kSerialParity = 3,
    kSerialDataBits = 4,
    kSerialStopBits = 5,
    kSerialReadInterval = 6,
    kSerialPort = 7,
    kSerialBaudRate = 8,
    kSerialElementCount = 9,
};

// Element indexes of the Ethernet comm resource record.
enum EthernetCommElement : LONG {
    kEthernetVersion = 0,
    kEthernetTimeOut = 1,
    kEthernetType = 2,
    kEthernetHost = 3,
    kEthernetReadInterval = 4,
    kEthernetElementCount = 5,
};

// Every comm resource record names its kind in the same element.
constexpr LONG kCommType = kSerialType;
static_assert(LONG(kSerialType) == LONG(kEthernetType));

// Template element indexes of the device record.
enum DeviceElement : LONG {
    kDeviceVersion = 0,
    kDeviceCanAddIOPoints = 1,
    kDeviceAdviseRate = 2,
    kDeviceTimeOut = 3,
    kDeviceRetryCount = 4,
    kDeviceAddress = 5,
    kDeviceType = 6,
    kDeviceCommResource = 7,
    kDeviceTemplateCount = 8,
};

// Appended device elements as k of element n-k.
enum DeviceTailElement : LONG {
    kDeviceTailCount = 10,
    kDeviceDeadbandConfiguration = 10,
    kDeviceChannelTypeList = 9,
    kDeviceWatchdogSettings = 8,
    kDeviceConfigurationTable = 7,
    kDeviceModuleTypeId = 6,
    kDeviceWatchdogDelay = 5,
    kDeviceWatchdogMode = 4,
    kDeviceStartupConfig = 3,
    kDevicePowerupWatchdogDelay = 2,
    kDevicePowerupSettings = 1,
};

// Template element indexes of the item record.
enum ItemElement : LONG {
    kItemVersion = 0,
    kItemAccessRights = 1,
    kItemOnDataChange = 2,
    kItemClientDataType = 3,
    kItemCanonicalDataType = 4,
    kItemAdviseRate = 5,
    kItemCount = 6,
    kItemAddress = 7,
    kItemDevice = 8,
    kItemUnit = 9,
    kItemMaxRange = 10,
    kItemMinRange = 11,
    kItemMaxLength = 12,
    kItemTemplateCount = 13,
};

// Appended item element as k of element n-k.
enum ItemTailElement : LONG {
    kItemTailCount = 1,
    kItemType = 1,
};

// The fewest elements a device or item record holds: its template and one
// appended tail.
constexpr LONG kDeviceRecordMinCount = LONG(kDeviceTemplateCount) + LONG(kDeviceTailCount);
constexpr LONG kItemRecordMinCount = LONG(kItemTemplateCount) + LONG(kItemTailCount);

#endif
