// An open registry key that closes itself, and the reads callers of the
// registry store need: one text or number value, and every value in index
// order. Sizes are asked for and buffers grown here, so that no caller
// repeats the size-then-read dance of RegQueryValueExA.
#ifndef VX_PLATFORM_REGISTRY_KEY_H
#define VX_PLATFORM_REGISTRY_KEY_H

#include <functional>
#include <string>
#include <utility>

#include "platform/registry.h"

// One value as read. REG_SZ: text holds the data up to its first zero byte;
// REG_DWORD: number.
struct RegistryValue {
    std::string name;  // "" is the key's default value
    DWORD type = 0;
    std::string text;
    DWORD number = 0;
};

class VX_EXPORT CRegKey {
public:
    CRegKey() = default;
    explicit CRegKey(HKEY key) : m_key(key) {}
    ~CRegKey() { Close(); }
    CRegKey(CRegKey &&other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    CRegKey &operator=(CRegKey &&other) noexcept
    {
        if (this != &other) {
            Close();
            m_key = std::exchange(other.m_key, nullptr);
        }
        return *this;
    }
    CRegKey(const CRegKey &) = delete;
    CRegKey &operator=(const CRegKey &) = delete;

    // Opens the existing key subKey below parent (RegOpenKeyExA), closing
    // what was open before; the call's status.
    LONG Open(HKEY parent, const char *subKey, REGSAM access);
    // Opens subKey, creating it and every missing key on the way
    // (RegCreateKeyExA); *created (if given) tells whether the key is new.
    LONG Create(HKEY parent, const char *subKey, REGSAM access, bool *created = nullptr);

    [[nodiscard]] HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    // For a call that opens a key into this object; closes what was open.
    HKEY *Receive()
    {
        Close();
        return &m_key;
    }
    // ERROR_SUCCESS also when nothing is open.
    LONG Close() { return m_key ? RegCloseKey(std::exchange(m_key, nullptr)) : ERROR_SUCCESS; }

    // The value name (nullptr or "": the default value) into value.
    // ERROR_FILE_NOT_FOUND when it is missing; the store's status otherwise.
    LONG QueryValue(const char *name, RegistryValue &value) const;
    // As QueryValue, for a value of the one type; ERROR_UNSUPPORTED_TYPE
    // when the value has another type.
    LONG QueryText(const char *name, std::string &text) const;
    LONG QueryNumber(const char *name, DWORD &number) const;

    // Calls visit with every value in index order (the file's order).
    // ERROR_SUCCESS after the last one; a failing read stops the walk with
    // its status.
    LONG ForEachValue(const std::function<void(const RegistryValue &)> &visit) const;

private:
    HKEY m_key = nullptr;
};

#endif
