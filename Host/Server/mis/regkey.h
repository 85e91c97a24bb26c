// The walks over the server's own registry keys that the module information
// uses, on the platform's self-closing key.
#ifndef VX_MIS_REGKEY_H
#define VX_MIS_REGKEY_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <platform/registry_key.h>

// Key paths of the string table end with a backslash, which the store reads
// as an empty last component.
inline std::string RegKeyPath(std::string_view path)
{
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

// Opens the local machine's key at path for reading into key, creating it
// when missing. False when it cannot be opened or was only now created (a new
// key lists nothing); key holds it either way once it was opened.
bool OpenListKey(CRegKey &key, std::string_view path);

// Calls visit with every text value of key in index order: the value's name
// and its text up to the first NUL; other types are passed over. False when
// the key's information cannot be read, it has no values, or a value cannot
// be read (the walk stops there).
bool ForEachTextValue(const CRegKey &key, const std::function<void(const char *name, std::string value)> &visit);

// The text of the local machine's value valueName under keyPath, up to its
// first NUL; nothing when the key cannot be opened or closed, or the value is
// missing or not text.
std::optional<std::string> ReadTextValue(std::string_view keyPath, const char *valueName);

#endif
