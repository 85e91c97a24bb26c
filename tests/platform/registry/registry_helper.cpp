// Registry calls from a separate process, for the tests:
//   platform_registry_helper set <key> <name> <text>   (below HKEY_CURRENT_USER)
//   platform_registry_helper get <key> <name>          (prints the text)
//   platform_registry_helper fill <key> <prefix> <n>   (sets <prefix>0 .. <prefix>n-1)
// The store folder comes from VARNEX_REGISTRY_DIR. Exit status 0 on success.
#include "platform/registry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int SetText(HKEY key, const std::string &name, const std::string &text)
{
    const LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
    if (rc != ERROR_SUCCESS)
        std::fprintf(stderr, "RegSetValueExA(%s): %d\n", name.c_str(), static_cast<int>(rc));
    return rc == ERROR_SUCCESS ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const std::string cmd = argv[1];
    HKEY key = nullptr;
    if (cmd == "get") {
        if (RegOpenKeyExA(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) != ERROR_SUCCESS)
            return 1;
        char buf[512];
        DWORD size = sizeof buf;
        DWORD type = 0;
        const LONG rc = RegQueryValueExA(key, argv[3], nullptr, &type, reinterpret_cast<BYTE *>(buf), &size);
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ)
            return 1;
        std::fputs(buf, stdout);
        return 0;
    }
    if (RegCreateKeyExA(HKEY_CURRENT_USER, argv[2], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 1;
    int status = 2;
    if (cmd == "set" && argc == 5) {
        status = SetText(key, argv[3], argv[4]);
    } else if (cmd == "fill" && argc == 5) {
        status = 0;
        const int n = std::atoi(argv[4]);
        for (int i = 0; i < n && status == 0; ++i)
            status = SetText(key, argv[3] + std::to_string(i), "x");
    }
    RegCloseKey(key);
    return status;
}
