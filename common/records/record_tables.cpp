/*
 * Describes the elements of each record kind by name and VARTYPE, in record order. The templates
 * lie in one flat table that a parallel list of counts cuts into kinds, while the extra elements
 * of device and item records have tables of their own. The lookups return spans over these
 * constants, so they stay valid for the whole run and need no freeing.
 */
#include <common/record_tables.h>

#include <array>

namespace {

// All nine kinds one after another, kind 0 first: 48 elements.
constexpr std::array<RecordElementInfo, 48> kTemplateElements{{
    // kind 0
    {"Version", VT_I2},
    // kind 1
    {"Version", VT_I2},
    {"Time Out(msec)", VT_I4},
    {"Type", VT_BSTR},
    // kind 2: serial comm resource
    {"Version", VT_I2},
    {"Time Out(msec)", VT_I4},
    {"Type", VT_BSTR},
    {"Parity", VT_I4},
    {"Data bits", VT_I4},
    {"Stop bits", VT_I4},
    {"Read Interval(msec)", VT_I4},
    {"Port", VT_BSTR},
    {"Baud Rate", VT_BSTR},
    // kind 3: Ethernet comm resource
    {"Version", VT_I2},
    {"Time Out(msec)", VT_I4},
    {"Type", VT_BSTR},
    {"Host", VT_BSTR},
    {"Read Interval(msec)", VT_I4},
    // kind 4: device
    {"Version", VT_I2},
    {"Can Add IO Points", VT_BOOL},
    {"Advise Rate(msec)", VT_R8},
    {"Time Out(msec)", VT_I4},
    {"Retry Count", VT_I2},
    {"Address", VT_BSTR},
    {"Type", VT_BSTR},
    {"Comm Resource", VT_BSTR},
    // kind 5: item
    {"Version", VT_I2},
    {"Access Rights", VT_UI1},
    {"On Data Change", VT_BOOL},
    {"Client Data Type", VT_I2},
    {"Canonical Data Type", VT_I2},
    {"Advise Rate(msec)", VT_R8},
    {"Count", VT_I4},
    {"Address", VT_BSTR},
    {"Device", VT_BSTR},
    {"Unit", VT_BSTR},
    {"Max Range", VT_R8},
    {"Min Range", VT_R8},
    {"Max Length", VT_I4},
    // kind 6
    {"Version", VT_I2},
    // kind 7
    {"Version", VT_I2},
    {"Update Rate", VT_UI4},
    {"Revised Update Rate", VT_UI4},
    {"Percent Deadband", VT_R4},
    // kind 8
    {"Version", VT_I2},
    {"Client Data Type", VT_I2},
    {"Access Path", VT_BSTR},
    {"Item ID", VT_BSTR},
}};

// One count for each kind, in the same order as the groups above. Adding an element means changing
// the table's size, the group and its count together; a wrong count shifts the start of each later
// kind.
constexpr std::array<size_t, kRecordKindCount> kTemplateCounts{
    1, 3, kSerialElementCount, kEthernetElementCount, kDeviceTemplateCount, kItemTemplateCount, 1, 4, 4};

constexpr std::array<RecordElementInfo, kDeviceTailCount> kDeviceTail{{
    {"Deadband Configuration", VT_BSTR},
    {"Channel Type List", VT_BSTR},
    {"Watchdog Settings", VT_BSTR},
    {"Configuration Table", VT_BSTR},
    {"Module Type Id", VT_I4},
    {"Watchdog Delay(msec)", VT_I4},
    {"Watchdog Mode", VT_I2},
    {"Startup Config", VT_I2},
    {"Powerup Watchdog Delay(msec)", VT_I4},
    {"Powerup Settings", VT_BSTR},
}};

// A tail's array size comes from its constant. Too many rows do not compile, but too few would
// leave blank rows at the end without an error.
constexpr std::array<RecordElementInfo, kItemTailCount> kItemTail{{
    {"Item Type", VT_I2},
}};

// Compares the sum alone: 1+3+9+5+8+13+1+4+4 = 48. Moving an element from one kind to another
// keeps the sum, so both counts must then be adjusted by hand.
constexpr bool CountsMatch()
{
    size_t total = 0;
    for (size_t n : kTemplateCounts)
        total += n;
    return total == kTemplateElements.size();
}
static_assert(CountsMatch());

} // namespace

std::span<const RecordElementInfo> RecordTemplateElements(int kind)
{
    if (kind < 0 || kind >= kRecordKindCount)
        return {};
    size_t first = 0;
    // The start is the sum of the counts before it: kind 3 skips 1 + 3 + 9 elements and begins at
    // index 13.
    for (int k = 0; k < kind; ++k)
        first += kTemplateCounts[size_t(k)];
    return std::span(kTemplateElements).subspan(first, kTemplateCounts[size_t(kind)]);
}

std::span<const RecordElementInfo> RecordTailElements(int kind)
{
    switch (kind) {
    case kDeviceRecord:
        return kDeviceTail;
    case kItemRecord:
        return kItemTail;
    // Other kinds, unknown ones included, have no tail, and callers get an empty span.
    default:
        return {};
    }
}
