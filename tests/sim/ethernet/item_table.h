// The named data items of one simulated Ethernet network module and of the
// I/O modules on it, keyed by their canonical names.
//
// Names are those that follow the host in an item name: "VX\..." for the
// module's data items, "GL\..." for its real-time data points. Items of the
// I/O module at position p (1 to 15) start with the device text: p in
// hexadecimal (any case, leading zeros allowed) followed by the module's kind
// text (ModuleDesc::Kind); the canonical form has p in upper case without
// leading zeros. Per I/O module:
//   VX\<dev>\<nn>                         point nn ("%02d"): a boolean (discrete),
//                                         double (analog) or integer (count);
//                                         outputs can be written
//   VX\<dev>\<nn>\Attributes\<name>       integer, the attribute's default at first
//   VX\<dev>\<nn>\Commands\<name>         integer, 0 at first
//                                         (names with their spaces removed)
//   VX\<dev>\ConfigurationTable           text: per group of points (as wide as
//                                         the width of its first point's channel
//                                         type) the default range id and the
//                                         attribute defaults, "%02X" each
//   VX\<dev>\WatchdogEnable               integer
//   VX\<dev>\WatchdogSettings             text: "%04X" mask, then "%04X" per point
//   VX\<dev>\PowerupSettings              text: "%04X" per point
//   VX\<dev>\DeadbandConfiguration        text: "%04X" per point
// Of the network module:
//   VX\Control\AllMIDs                    text "%02X" count of positions, then
//                                         "%04X" type id per position from 0
//                                         (the network module), FFFF for an empty one
//   VX\Control\MIS<p>                     the module information text of position p
//   VX\Control\Version                    text, the firmware revision
//   VX\Control\WatchdogTimeout, VX\Control\StartInFactoryConfig,
//   VX\Control\Reset, VX\Control\ResetMod<p>, VX\Control\Snapshot,
//   VX\Control\Persist<p>                 integers (the last four are commands)
// Real-time data points "GL\<name>" exist once they were set.
// The read-only items are the inputs, AllMIDs, MIS<p> and Version.
#ifndef VX_ETHSIM_ITEM_TABLE_H
#define VX_ETHSIM_ITEM_TABLE_H

#include "module_desc.h"

#include <sirel/osdynam.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vxethsim {

enum class WriteFault {
    None,
    Refuse, // the module refuses the write
    NoEcho, // the module takes the write in but neither applies nor echoes it
};

struct DataItem {
    enum class Form { Any, Bool, Double, Integer, Text, HexText };

    OsdValue value;
    DWORD status = 0;
    uint64_t time = 0; // FILETIME of the last change
    Form form = Form::Any;
    bool writable = false;
    size_t hexLength = 0; // HexText: the exact length, or 0 for any multiple of 4 from 4
    // Faults.
    bool hidden = false;      // answers as an unknown name
    bool noFirstData = false; // confirmed, but no value until it changes
    WriteFault writeFault = WriteFault::None;

    // The value stored for a written one, or false when it does not fit.
    bool Coerce(const OsdValue &in, OsdValue &out) const;
};

class ItemTable {
public:
    // Makes the items of the network module and of the I/O modules (by
    // position). The values and faults of module items from before are
    // dropped; real-time data points stay.
    void Build(const ModuleDesc &network, const std::map<unsigned, ModuleDesc> &modules,
               const std::string &version, uint64_t now);

    // The canonical name of a name, or nullopt when it cannot name an item.
    std::optional<std::string> Canonical(std::string_view name) const;
    std::optional<std::string> Canonical(std::u16string_view name) const;

    DataItem *Find(const std::string &canonical);
    const DataItem *Find(const std::string &canonical) const;
    // A real-time data point, made when missing.
    DataItem &DataPoint(const std::string &canonical);

    size_t Size() const { return m_items.size(); }

    // The canonical name of point p of the module at position (for tests).
    static std::string PointName(unsigned position, const ModuleDesc &module, unsigned point);
    static std::string DeviceText(unsigned position, const ModuleDesc &module);

private:
    void AddModuleItems(unsigned position, const ModuleDesc &module, uint64_t now);

    std::map<std::string, DataItem> m_items;
    std::map<unsigned, std::string> m_kinds; // position -> kind text
};

// The current time as a FILETIME count.
uint64_t FileTimeNow();

} // namespace vxethsim

#endif
