// The names a shared object exports, as `nm -D --defined-only` lists them.
#ifndef VX_TEST_DYNAMIC_SYMBOLS_H
#define VX_TEST_DYNAMIC_SYMBOLS_H

#include <cstdio>
#include <set>
#include <string>

inline std::set<std::string> DynamicSymbols(const std::string &path)
{
    const std::string cmd = "nm -D --defined-only " + path;
    std::set<std::string> names;
    FILE *p = popen(cmd.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3)
            names.insert(name);
    }
    if (p)
        pclose(p);
    return names;
}

#endif
