// What the Ethernet module simulator knows of a module: enough of its module
// description to serve its data items. Descriptions are made in code (below)
// or read from module information texts (mis_desc.h), so the simulator does
// not depend on where they come from.
#ifndef VX_ETHSIM_MODULE_DESC_H
#define VX_ETHSIM_MODULE_DESC_H

#include <platform/wintypes.h>

#include <string>
#include <vector>

namespace vxethsim {

inline constexpr unsigned kMaxPoints = 16;

// An attribute or a command register: its id, its name and (attributes) its
// default value.
struct NamedEntry {
    WORD id = 0;
    std::string name;
    DWORD defaultValue = 0;
};

struct ChannelTypeDesc {
    WORD type = 0;
    WORD kind = 0; // 0 discrete input ... 5 count output
    WORD count = 0;
    WORD width = 0;
    WORD defaultRange = 0;
    std::vector<NamedEntry> attributes;       // ascending id
    std::vector<NamedEntry> commandRegisters; // ascending id

    // Points that one channel record of this type adds to a module.
    unsigned PointCount() const { return kind <= 1 ? unsigned(width) * count : count; }
};

struct ModuleDesc {
    WORD typeId = 0;
    std::string name;
    bool network = false;
    std::vector<ChannelTypeDesc> channelTypes; // one per channel type
    std::vector<WORD> points;                  // channel type of each point, at most kMaxPoints
    std::string misText;                       // served as Control\MIS<position>; may be empty

    // Appends a channel record: its type (replacing one of the same type) and
    // its points (those beyond kMaxPoints are dropped).
    void AddChannel(const ChannelTypeDesc &channel);
    const ChannelTypeDesc *FindChannel(WORD type) const;
    // The kind text of item paths: the model name without its first 3
    // characters, cut before the first of "-0123456789" ("VX-AI8" gives "AI").
    std::string Kind() const;
};

// The Ethernet network module itself (VX-2400, type id 0x0140, no points).
ModuleDesc NetworkModuleDesc();

} // namespace vxethsim

#endif
