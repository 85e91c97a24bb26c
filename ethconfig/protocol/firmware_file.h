// Firmware image files: the version their name carries and their content.
#ifndef VX_ETHCONFIG_FIRMWARE_FILE_H
#define VX_ETHCONFIG_FIRMWARE_FILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxecfg {

// The last four characters of the file's name without its extension, as a
// hexadecimal number; 0 unless they are four hexadecimal digits.
uint16_t FirmwareVersionFromName(std::string_view path);

enum class ImageLoad { kLoaded, kNotAvailable, kNoMemory };
// The whole file. An empty file, one that is not a regular file and one too
// long for the transfer header's 32-bit length are not available.
ImageLoad LoadFirmwareImage(const std::string &path, std::vector<uint8_t> &image);

} // namespace vxecfg

#endif
