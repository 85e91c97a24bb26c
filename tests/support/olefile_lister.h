// Lists a compound file with python3-olefile, an independent reader: one
// line per element in path order, "<path> storage" or "<path> stream <hex>".
#ifndef VX_TEST_OLEFILE_LISTER_H
#define VX_TEST_OLEFILE_LISTER_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

constexpr const char *kOlefileLister = R"PY(
import sys
try:
    import olefile
except ImportError:
    sys.exit(77)
def show(name):
    return ''.join(c if 32 <= ord(c) < 127 else '\\u%04x' % ord(c) for c in name)
ole = olefile.OleFileIO(sys.argv[1])
for entry in sorted(ole.listdir(streams=True, storages=True)):
    path = '/'.join(show(n) for n in entry)
    if ole.get_type(entry) == olefile.STGTY_STREAM:
        print(path, 'stream', ole.openstream(entry).read().hex())
    else:
        print(path, 'storage')
)PY";

// Exit status of the lister (77: olefile missing, -1: no python) and its output.
inline int ListWithOlefile(const std::filesystem::path &scriptDir, const std::string &file, std::string *output)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        return -1;
    const std::filesystem::path script = scriptDir / "list_ole.py";
    std::ofstream(script) << kOlefileLister;
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output->append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

#endif
