/*
 * Wraps registry access for listing a key's text values and reading single ones, folding error
 * codes into a bool or an empty optional.
 */
#include "mis/regkey.h"

bool OpenListKey(CRegKey &key, std::string_view path)
{
    bool created = false;
    return key.Create(HKEY_LOCAL_MACHINE, RegKeyPath(path).c_str(), KEY_READ, &created) == ERROR_SUCCESS &&
           !created;
}

bool ForEachTextValue(const CRegKey &key, const std::function<void(const char *name, std::string value)> &visit)
{
    bool any = false;
    const LONG rc = key.ForEachValue([&](const RegistryValue &value) {
        // Set before the type test, so a key holding only non-text values still gives true without
        // a visit.
        any = true;
        if (value.type == REG_SZ)
            visit(value.name.c_str(), value.text);
    });
    return rc == ERROR_SUCCESS && any;
}

std::optional<std::string> ReadTextValue(std::string_view keyPath, const char *valueName)
{
    CRegKey key;
    std::string value;
    if (key.Open(HKEY_LOCAL_MACHINE, RegKeyPath(keyPath).c_str(), KEY_QUERY_VALUE) != ERROR_SUCCESS ||
        key.QueryText(valueName, value) != ERROR_SUCCESS || key.Close() != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}
