// Aliases for a block's members from the items of a configuration file.
#ifndef VX_HOSTDRIVER_ALIAS_IMPORT_H
#define VX_HOSTDRIVER_ALIAS_IMPORT_H

#include <optional>
#include <string>

namespace varnx {

struct BlockState;

// Registers an alias for every item under the resources on the block's port;
// false (with the communication alarm 6 raised) when the file, a list, a
// record or a registration fails. Aliases registered before stay.
bool ImportAliases(BlockState &state, const char *path);

// The member that reads or writes an item: from the module's Type (model
// name, its kind from the fourth character), the device Address and the
// item's channel mask (hexadecimal text). Nothing when the item gets none.
std::optional<std::string> ItemMemberName(const std::string &type, const std::string &deviceAddress,
                                          const std::string &mask);

// Characters other than letters, digits and "_" become "_" ("." is kept
// after the first character).
std::string SanitizeAlias(std::string text);

} // namespace varnx

#endif
