/*
 * Reads a firmware version out of a file name and loads the file's bytes into memory; the two
 * functions are independent.
 */
#include "firmware_file.h"

#include <platform/hex.h>
#include <platform/unique_fd.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace vxecfg {

uint16_t FirmwareVersionFromName(std::string_view path)
{
    // Without a slash, npos + 1 wraps to 0 and the whole path is kept; without a dot the next line
    // keeps the whole name.
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.rfind('.'));
    if (name.size() < 4)
        return 0;
    unsigned version = 0;
    for (char c : name.substr(name.size() - 4)) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return 0;
        // Each digit moves the earlier ones up four bits, so "/tmp/unit0123.vxf" gives 0x0123.
        version = version << 4 | unsigned(digit);
    }
    return uint16_t(version);
}

ImageLoad LoadFirmwareImage(const std::string &path, std::vector<uint8_t> &image)
{
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st{};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull)
        return ImageLoad::kNotAvailable;
    try {
        image.resize(size_t(st.st_size));
    } catch (const std::bad_alloc &) {
        return ImageLoad::kNoMemory;
    }
    size_t done = 0;
    // A read may return fewer bytes than asked for, so it is repeated from where the last one
    // ended until the size found by fstat is reached.
    while (done < image.size()) {
        const ssize_t n = ::read(fd.Get(), image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) { // the file shrank or cannot be read
            image.clear();
            return ImageLoad::kNotAvailable;
        }
        done += size_t(n);
    }
    return ImageLoad::kLoaded;
}

} // namespace vxecfg
