#include "simfault.h"

namespace vxsim {

bool Fault::Matches(unsigned frameAddress, std::string_view frameCommand) const
{
    if (address >= 0 && unsigned(address) != frameAddress)
        return false;
    // Only the identify reply carries a module id to falsify.
    if (kind == FaultKind::WrongModuleId && !frameCommand.starts_with("!A"))
        return false;
    return frameCommand.starts_with(command);
}

} // namespace vxsim
