// Reading and filling the hosts' arrays, strings and name tables.
#ifndef VX_PROXY_HOST_DATA_H
#define VX_PROXY_HOST_DATA_H

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <proxy/host_shapes.h>

// Elements of a host array (a null handle or block has none).
inline int32_t HostCount(HostArrayHandle h) { return h && *h && (*h)->count > 0 ? (*h)->count : 0; }

template <class T> T HostElement(HostArrayHandle h, int32_t i)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const uint8_t *>(*h) + offsetof(HostArray, elements) + size_t(i) * sizeof(T),
                sizeof(T));
    return value;
}

template <class T> void SetHostElement(HostArray *block, size_t i, T value)
{
    std::memcpy(reinterpret_cast<uint8_t *>(block) + offsetof(HostArray, elements) + i * sizeof(T), &value, sizeof(T));
}

// Resizes the handle to count elements of elementSize bytes and copies them
// in; 0 or the host's resize error.
int32_t FillHostArray(HostArrayHandle h, const void *elements, int32_t count, size_t elementSize);
// Resizes the handle to the text's length + 4 and copies it in.
int32_t FillHostString(HostStringHandle h, std::string_view text);

// Bytes of a host string (empty for a null handle).
std::string_view HostText(HostStringHandle h);

// A name table as texts: each row's bytes cut at the first zero byte.
// Nothing when its dimensions are negative or overflow.
class CHostStringArray {
public:
    static std::optional<CHostStringArray> From(HostNameTableHandle h);
    size_t size() const { return m_rows.size(); }
    const std::string &operator[](size_t i) const { return m_rows[i]; }

private:
    std::vector<std::string> m_rows;
};

#endif
