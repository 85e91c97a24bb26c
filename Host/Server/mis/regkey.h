// An open registry key that closes itself.
#ifndef VX_MIS_REGKEY_H
#define VX_MIS_REGKEY_H

#include <string>
#include <string_view>
#include <utility>

#include <platform/registry.h>

class CRegKey {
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

    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }
    HKEY *Receive()
    {
        Close();
        return &m_key;
    }
    // ERROR_SUCCESS also when nothing is open.
    LONG Close() { return m_key ? RegCloseKey(std::exchange(m_key, nullptr)) : ERROR_SUCCESS; }

private:
    HKEY m_key = nullptr;
};

// Key paths of the string table end with a backslash, which the store reads
// as an empty last component.
inline std::string RegKeyPath(std::string_view path)
{
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return std::string(path);
}

#endif
