// Module descriptions made in code.
#include "module_desc.h"

#include <algorithm>

namespace vxethsim {

// Replacing in place keeps channelTypes at one entry for a type, which is why FindChannel can stop
// at its first match.
void ModuleDesc::AddChannel(const ChannelTypeDesc &channel)
{
    auto same = std::find_if(channelTypes.begin(), channelTypes.end(),
                             [&](const ChannelTypeDesc &c) { return c.type == channel.type; });
    if (same != channelTypes.end())
        *same = channel;
    else
        channelTypes.push_back(channel);
    // A module holding 14 points takes 2 from a record of 8, and the other 6 are dropped.
    for (unsigned i = 0; i < channel.PointCount() && points.size() < kMaxPoints; ++i)
        points.push_back(channel.type);
}

// The pointer leads into channelTypes, so a later AddChannel can invalidate it.
const ChannelTypeDesc *ModuleDesc::FindChannel(WORD type) const
{
    for (const auto &c : channelTypes)
        if (c.type == type)
            return &c;
    return nullptr;
}

std::string ModuleDesc::Kind() const
{
    // On a name under 3 characters substr(3) would throw.
    if (name.size() <= 3)
        return {};
    std::string kind = name.substr(3);
    return kind.substr(0, kind.find_first_of("-0123456789"));
}

ModuleDesc NetworkModuleDesc()
{
    ModuleDesc m;
    m.typeId = 0x0140;
    m.name = "VX-2400";
    m.network = true;
    return m;
}

} // namespace vxethsim
