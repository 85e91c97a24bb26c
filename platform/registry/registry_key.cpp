// The self-closing key and its reads over the registry calls.
#include "platform/registry_key.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Another process may change a value between the size query and the read;
// a few rounds settle that.
constexpr int kReadRounds = 4;

// Resets both fields first, because ForEachValue passes the same value object again and again. A
// REG_DWORD of the wrong size leaves number at 0.
void TakeData(RegistryValue &value, DWORD type, const std::vector<BYTE> &data, DWORD size)
{
    value.type = type;
    value.text.clear();
    value.number = 0;
    size = std::min<DWORD>(size, static_cast<DWORD>(data.size()));
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        std::memcpy(&value.number, data.data(), sizeof(DWORD));
    } else if (type == REG_SZ) {
        const char *text = reinterpret_cast<const char *>(data.data());
        // Stops at the first zero or at size, so text without an ending zero is not read past its
        // end.
        value.text.assign(text, ::strnlen(text, size));
    }
}

// The one field of a value that must have the given type.
template <class T>
LONG QueryAs(const CRegKey &key, const char *name, DWORD type, T RegistryValue::*field, T &out)
{
    RegistryValue value;
    const LONG rc = key.QueryValue(name, value);
    if (rc != ERROR_SUCCESS)
        return rc;
    // out is left untouched on this and on the earlier failure.
    if (value.type != type)
        return ERROR_UNSUPPORTED_TYPE;
    out = std::move(value.*field);
    return ERROR_SUCCESS;
}

} // namespace

LONG CRegKey::Open(HKEY parent, const char *subKey, REGSAM access)
{
    return RegOpenKeyExA(parent, subKey, 0, access, Receive());
}

LONG CRegKey::Create(HKEY parent, const char *subKey, REGSAM access, bool *created)
{
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExA(parent, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                    Receive(), &disposition);
    // disposition means something only after success, so a failed call reports false.
    if (created)
        *created = rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return rc;
}

LONG CRegKey::QueryValue(const char *name, RegistryValue &value) const
{
    // Starts as ERROR_MORE_DATA to enter the loop; if the value outgrows the buffer in all rounds,
    // that is also the result.
    LONG rc = ERROR_MORE_DATA;
    for (int round = 0; round < kReadRounds && rc == ERROR_MORE_DATA; ++round) {
        DWORD type = 0;
        DWORD size = 0;
        rc = RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            return rc;
        // At least one byte, so that data.data() is not null, which would turn the read into
        // another size query.
        std::vector<BYTE> data(std::max<DWORD>(size, 1));
        size = static_cast<DWORD>(data.size());
        rc = RegQueryValueExA(m_key, name, nullptr, &type, data.data(), &size);
        if (rc == ERROR_SUCCESS) {
            value.name = name ? name : "";
            TakeData(value, type, data, size);
        }
    }
    return rc;
}

LONG CRegKey::QueryText(const char *name, std::string &text) const
{
    return QueryAs(*this, name, REG_SZ, &RegistryValue::text, text);
}

LONG CRegKey::QueryNumber(const char *name, DWORD &number) const
{
    return QueryAs(*this, name, REG_DWORD, &RegistryValue::number, number);
}

// Visits the values by index until the registry reports no more. No registry lock is held during
// visit, so it may make registry calls, but adding or removing values of this key can shift the
// indexes still to come.
LONG CRegKey::ForEachValue(const std::function<void(const RegistryValue &)> &visit) const
{
    std::vector<char> name;
    std::vector<BYTE> data;
    // Sizes the buffers for the longest name and data the key holds now.
    const auto fit = [&]() -> LONG {
        DWORD longestName = 0;
        DWORD longestData = 0;
        const LONG rc = RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         &longestName, &longestData, nullptr, nullptr);
        // Buffers only grow. A longest name of 7 characters needs 8 with its zero.
        name.resize(std::max<size_t>(name.size(), size_t(longestName) + 1));
        data.resize(std::max<size_t>(data.size(), std::max<size_t>(longestData, 1)));
        return rc;
    };
    if (LONG rc = fit(); rc != ERROR_SUCCESS)
        return rc;

    RegistryValue value;
    for (DWORD index = 0;; ++index) {
        LONG rc = ERROR_MORE_DATA;
        DWORD type = 0;
        DWORD size = 0;
        DWORD nameLen = 0;
        for (int round = 0; round < kReadRounds && rc == ERROR_MORE_DATA; ++round) {
            if (round > 0) {
                if (LONG info = fit(); info != ERROR_SUCCESS)
                    return info;
            }
            // Both sizes are set again for each attempt, since the call before may have
            // overwritten them.
            nameLen = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            rc = RegEnumValueA(m_key, index, name.data(), &nameLen, nullptr, &type, data.data(), &size);
        }
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        // Also reached when the entry still does not fit after the last round; the values before
        // it have been visited by then.
        if (rc != ERROR_SUCCESS)
            return rc;
        value.name.assign(name.data(), nameLen);
        TakeData(value, type, data, size);
        // The object is reused for the next value, so visit must copy what it wants to keep.
        visit(value);
    }
}
