// Terminal drawings of module types in the test's registry: the key
// "...\Terminals\<type id>" with one text value per channel, removed again
// when the fixture goes. kVx3108Terminals is the drawing of the eight
// analog inputs of VX-3108 (type 0181): channels 0 and 2 share the common
// terminal 17, channels 0 and 1 the shield terminal 25, channel 7 names
// terminals 40 and 0 that the block does not have.
#ifndef VX_TESTS_UI_TERMINAL_FIXTURE_H
#define VX_TESTS_UI_TERMINAL_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

#include <platform/registry.h>

inline const std::vector<std::string> kVx3108Terminals = {
    "V:1 I:2 C:17 S-25", "V:3 I:4 C:18 S-25", "V:5 I:6 C:17",        "V:7 I:8 C:18",
    "V:9 I:10 C:19 P:31", "V:11 I:12 C:20 P:31", "+:13 -:14 E:21 W:22", "+:15 -:16 X:23 A:29 B:30 40 0",
};

class TerminalKey {
public:
    // texts: the values' texts; names: the values' names where given (to
    // leave one out), else "0", "1", ... by position.
    TerminalKey(unsigned typeId, const std::vector<std::string> &texts, std::vector<std::string> names = {})
    {
        char id[8];
        std::snprintf(id, sizeof id, "%.4X", typeId);
        m_path = std::string("SOFTWARE\\Korvalen\\Varnex\\2.0\\Terminals\\") + id;
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string name = i < names.size() ? names[i] : std::to_string(i);
            RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(texts[i].c_str()),
                           DWORD(texts[i].size() + 1));
        }
        RegCloseKey(key);
    }
    ~TerminalKey() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_path.c_str()); }
    TerminalKey(const TerminalKey &) = delete;
    TerminalKey &operator=(const TerminalKey &) = delete;

private:
    std::string m_path;
};

#endif
