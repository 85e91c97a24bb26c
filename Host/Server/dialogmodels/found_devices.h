// The found tree of Find Devices: the modules one network module lists,
// each a device with its settings read from the hardware and an item per
// point, built under comm resource 0 of the tree. Module types the module
// map lacks are read from the module itself, entered in the map and saved as
// module information files.
#ifndef VX_DIALOGMODELS_FOUND_DEVICES_H
#define VX_DIALOGMODELS_FOUND_DEVICES_H

#include <string>
#include <string_view>
#include <vector>

#include <common/dnh.h>
#include <common/record_ptr.h>
#include <platform/wintypes.h>

#include "configurators/configurator.h"

class CModule;

namespace vx::ui {

// The highest device addresses the device layer takes: serial addresses and
// Ethernet module positions.
inline constexpr int kMaxSerialDeviceAddress = 249;
inline constexpr int kMaxEthernetPosition = 15;

// One occupied position of a module list.
struct FoundPosition {
    int address = 0; // serial: network address + position; Ethernet: the position
    WORD typeId = 0;
};

// The occupied positions of a module list reply: two hex digits N, then N
// four-digit module type ids (FFFF: empty); anything after them is ignored.
// 33160 for a count or id that is not hexadecimal, a reply shorter than its
// count says, or an occupied position above the device layer's bound.
DWORD ParseModuleList(std::string_view reply, int networkAddress, bool ethernet, std::vector<FoundPosition> &out);

// What the devices of one search share.
struct FoundTreeSink {
    CDNH &tree;                  // attached, with comm resource 0 set
    CVXConfigurator &configurator;
    std::string commName;        // the dialog's name: the devices' Comm Resource
    bool ethernet = false;
};

// Adds the modules of one network module's list to the tree, at device
// indexes from deviceCount on (advanced per device). 0, the list's 33160, the
// status of a failed read of a module's settings or module information, or
// 32839 when a module's type is still unknown after reading it.
DWORD AddFoundModules(FoundTreeSink &sink, std::string_view reply, int networkAddress, int &deviceCount);

// Reads the module information of the module at address, enters it in the
// module map and saves it as a module information file (registered under
// "MIS Files"); channelTypeList gets the module's channel-type list. The
// status of parsing or saving.
DWORD LoadUnknownModule(int address, CVXConfigurator &configurator, std::string &channelTypeList);

// The record of item "Channel %d" of point p of module on device (its name),
// with the range the device's configuration table sets for the point (the
// channel's default range when it sets none the channel has).
RecordPtr BuildChannelItemRecord(const CModule &module, int point, std::string_view configurationTable,
                                 std::string_view device);
// The record of item "All" of a module whose points share one kind; empty
// when they do not or the module has no point. Failures to build throw.
RecordPtr BuildAllItemRecord(const CModule &module, std::string_view device);

} // namespace vx::ui

#endif
