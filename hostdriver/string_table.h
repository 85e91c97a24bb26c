// The plug-in's string table, which the host reads through the look-up
// export in place of a resource section.
#ifndef VX_HOSTDRIVER_STRINGS_H
#define VX_HOSTDRIVER_STRINGS_H

#include <platform/strtable.h>

namespace varnx {

enum StringId : UINT {
    kStrCategory = 10000,
    kStrDescription = 10100,
};

const CStringTable &Strings();

} // namespace varnx

#endif
