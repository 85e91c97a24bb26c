// Turns a module information text into a simulator module description.
#include "mis_desc.h"

#include "mis/module.h"

#include <fstream>
#include <algorithm>

namespace vxethsim {

// Turns a module information text into the description the item table is built from: CModule
// parses the text, and its channels, attributes, command registers and points are copied over.
// Line ends and spaces at the end are cut first, so the kept misText is the trimmed text. The file
// variant only loads the bytes and hands them on, so both give nullopt for a text the parser
// refuses.
std::optional<ModuleDesc> DescFromMisText(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    CModule module;
    if (module.Open(text, MIS_SOURCE_TEXT) != 0)
        return std::nullopt;
    (void)module.Close(text, MIS_SOURCE_TEXT);

    ModuleDesc desc;
    desc.typeId = static_cast<WORD>(module.GetTypeId());
    desc.name = module.GetName();
    desc.network = module.IsNetworkModule();
    desc.misText = std::string(text);
    for (const auto &[type, channel] : module.Channels()) {
        ChannelTypeDesc c;
        c.type = type;
        c.kind = channel.GetKind();
        c.count = channel.GetCount();
        c.width = channel.GetWidth();
        c.defaultRange = channel.GetDefaultRangeId();
        for (const auto &[id, attribute] : channel.Attributes())
            c.attributes.push_back({id, attribute.GetName(), attribute.GetDefault()});
        for (const auto &[id, reg] : channel.CommandRegs())
            c.commandRegisters.push_back({id, reg.GetName(), 0});
        desc.channelTypes.push_back(std::move(c));
    }
    // A larger point count is cut to kMaxPoints, while the channel types are kept whole.
    const unsigned points = std::min<unsigned>(module.GetPointCount(), kMaxPoints);
    for (unsigned i = 0; i < points; ++i)
        desc.points.push_back(module.GetPointType(static_cast<int>(i)));
    return desc;
}

std::optional<ModuleDesc> DescFromMisFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Module information texts are small; refuse anything that is not.
    std::string text;
    text.resize(1 << 20);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A full buffer means the file has at least 1,048,576 bytes and may go on, so it is refused; a
    // shorter file ends the read early, which is the normal case.
    if (in.gcount() >= static_cast<std::streamsize>(text.size()))
        return std::nullopt;
    text.resize(static_cast<size_t>(in.gcount()));
    return DescFromMisText(text);
}

} // namespace vxethsim
