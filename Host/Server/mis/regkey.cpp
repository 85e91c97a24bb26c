#include "mis/regkey.h"

#include <algorithm>

bool OpenListKey(CRegKey &key, std::string_view path)
{
    DWORD disposition = 0;
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegKeyPath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ, nullptr, key.Receive(), &disposition) == ERROR_SUCCESS &&
           disposition != REG_CREATED_NEW_KEY;
}

bool ForEachTextValue(HKEY key, const std::function<void(const char *name, std::string value)> &visit)
{
    DWORD values = 0;
    DWORD longest = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, &longest,
                         nullptr, nullptr) != ERROR_SUCCESS ||
        values == 0)
        return false;

    std::string data(size_t(longest) + 10, '\0');
    for (DWORD index = 0; index < values; ++index) {
        char name[257];
        DWORD nameLen = sizeof name;
        DWORD type = 0;
        DWORD cb = DWORD(data.size());
        if (RegEnumValueA(key, index, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE *>(data.data()),
                          &cb) != ERROR_SUCCESS)
            return false;
        if (type != REG_SZ)
            continue;
        std::string text(data.data(), std::min<size_t>(cb, data.size()));
        text.resize(std::min(text.find('\0'), text.size()));
        visit(name, std::move(text));
    }
    return true;
}

std::optional<std::string> ReadTextValue(std::string_view keyPath, const char *valueName)
{
    CRegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, RegKeyPath(keyPath).c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
        ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    // One more than the value's size, so that a NUL always ends it.
    std::string value(size_t(size) + 1, '\0');
    DWORD cb = size;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &cb) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    value.resize(value.find('\0'));
    if (key.Close() != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
