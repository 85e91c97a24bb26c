// Where the path of the last imported configuration file is remembered.
#ifndef VX_HOSTDRIVER_PROFILE_H
#define VX_HOSTDRIVER_PROFILE_H

namespace varnx {

inline constexpr const char *kProfileSection = "HSQConfigFile";
inline constexpr const char *kProfileKey = "Path";

} // namespace varnx

#endif
