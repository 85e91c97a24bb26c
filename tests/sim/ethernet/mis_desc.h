// Module descriptions for the simulator from module information texts, read
// with the server's own reader.
#ifndef VX_ETHSIM_MIS_DESC_H
#define VX_ETHSIM_MIS_DESC_H

#include "module_desc.h"

#include <optional>
#include <string>
#include <string_view>

namespace vxethsim {

// The description of a module information text (which it also keeps as the
// text to serve); nullopt when the text cannot be read.
std::optional<ModuleDesc> DescFromMisText(std::string_view text);
// The same from a file.
std::optional<ModuleDesc> DescFromMisFile(const std::string &path);

} // namespace vxethsim

#endif
