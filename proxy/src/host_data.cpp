/*
 * Copies data into and out of the host's resizable blocks, which hold a four-byte count followed
 * by the contents. Filling resizes the handle, copies the contents and sets the count last; a
 * failed resize returns early with the host's error. Reading accepts null handles as empty.
 */
#include "host_data.h"

#include <limits>

#include "host_link.h"

namespace {
// What the host answers for a handle it does not know.
constexpr int32_t kNoHandle = 1;
} // namespace

int32_t FillHostArray(HostArrayHandle h, const void *elements, int32_t count, size_t elementSize)
{
    if (!h)
        return kNoHandle;
    const size_t bytes = size_t(count) * elementSize;
    if (int32_t err = HostResizeHandle(reinterpret_cast<void **>(h), int32_t(bytes + 4)))
        return err;
    // The block is reached through the handle again because resizing may have moved it. An empty
    // array may come with a null elements pointer, so nothing is copied then.
    if (bytes)
        std::memcpy(reinterpret_cast<uint8_t *>(*h) + offsetof(HostArray, elements), elements, bytes);
    (*h)->count = count;
    return 0;
}

int32_t FillHostString(HostStringHandle h, std::string_view text)
{
    if (!h)
        return kNoHandle;
    if (int32_t err = HostResizeHandle(reinterpret_cast<void **>(h), int32_t(text.size() + 4)))
        return err;
    if (!text.empty())
        std::memcpy(reinterpret_cast<char *>(*h) + offsetof(HostString, text), text.data(), text.size());
    (*h)->length = int32_t(text.size());
    return 0;
}

std::string_view HostText(HostStringHandle h)
{
    if (!h || !*h || (*h)->length <= 0)
        return {};
    // The view points into the host's block and holds only until that handle is resized or freed.
    return {reinterpret_cast<const char *>(*h) + offsetof(HostString, text), size_t((*h)->length)};
}

std::optional<CHostStringArray> CHostStringArray::From(HostNameTableHandle h)
{
    CHostStringArray names;
    if (!h || !*h)
        return names;
    const int32_t rows = (*h)->rows, columns = (*h)->columns;
    if (rows < 0 || columns < 0)
        return std::nullopt;
    // Dividing avoids an overflowing product: with 32 columns, at most 67108863 rows pass. Zero
    // columns skip the division.
    if (columns && size_t(rows) > std::numeric_limits<int32_t>::max() / size_t(columns))
        return std::nullopt;
    const char *bytes = reinterpret_cast<const char *>(*h) + offsetof(HostNameTable, bytes);
    names.m_rows.reserve(size_t(rows));
    for (int32_t r = 0; r < rows; ++r) {
        std::string_view row(bytes + size_t(r) * size_t(columns), size_t(columns));
        // A row without a zero byte is taken whole, since find then returns npos.
        names.m_rows.emplace_back(row.substr(0, row.find('\0')));
    }
    return names;
}
