// The registry calls: handles onto keys of the three hives, each call served
// from the hive's file as it is now. All calls run under one process-wide
// lock.
#include "platform/registry.h"

#include "hivefile.h"
#include "regtree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

using namespace vx::reg;

namespace {

// Status codes of the platform's exports for failures that are not the
// registry's own.
constexpr LONG kStatusOutOfMemory = 32835;
constexpr LONG kStatusUnexpected = 32839;

// Open strips these bits from the access it stores, so both views reach the same keys and later
// access checks do not see them.
constexpr REGSAM kViewFlags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

using KeyPath = std::vector<std::string>;

// Paths match when they have the same depth and each pair of names passes NamesEqual, which stands
// in for a plain string comparison.
bool PathsEqual(const KeyPath &a, const KeyPath &b)
{
    // Keeps b[i] in range below, and keeps a key apart from its parent: {"A"} is not {"A", "B"}.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!NamesEqual(a[i], b[i]))
            return false;
    return true;
}

// What an open handle stands for. It keeps names and no RegKey pointer, because a refresh may
// replace the hive's whole tree and would leave such a pointer dangling. Each call walks the path
// again.
struct OpenKey {
    Hive hive;
    KeyPath path;  // names as stored, below the hive root
    REGSAM access;
    // Set by MarkDeleted and not cleared afterwards, so the handle stays dead even if a key of the
    // same name is created later.
    bool deleted = false;
};

// What a handle names for the length of one call.
struct Target {
    Hive hive;
    // A copy, so it does not depend on the handle table's entry.
    KeyPath path;
    REGSAM access;
};

// Splits a sub-key path into its names. NULL and "" are no names; one
// trailing backslash is allowed; empty or over-long names are refused.
LONG SplitSubKey(const char *subKey, size_t baseDepth, KeyPath &out)
{
    out.clear();
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::string_view rest(subKey);
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    const std::vector<std::string_view> names = SplitKeyPath(rest);
    // The depth limit counts from the hive root, so the depth of the handle's own key is added to
    // the names given here. Nothing is stored in out until all names have passed.
    if (baseDepth + names.size() > kMaxKeyDepth || !std::all_of(names.begin(), names.end(), IsValidKeyName))
        return ERROR_INVALID_PARAMETER;
    // The views point into the caller's string; this copies them into strings of their own.
    out.assign(names.begin(), names.end());
    return ERROR_SUCCESS;
}

// Follows path one child at a time. An empty path gives root itself, and the first missing name
// gives nullptr. The result points into the tree and lasts no longer than the tree does.
const RegKey *Walk(const RegKey &root, const KeyPath &path)
{
    const RegKey *key = &root;
    for (const auto &name : path) {
        key = key->Child(name);
        if (!key)
            return nullptr;
    }
    return key;
}

RegKey *Walk(RegKey &root, const KeyPath &path)
{
    // The cast only takes back the const added for the call; root came in as mutable.
    return const_cast<RegKey *>(Walk(static_cast<const RegKey &>(root), path));
}

// Copies name and its zero into buf of *cch characters; *cch becomes the
// length without the zero.
LONG CopyName(const std::string &name, char *buf, DWORD *cch)
{
    // A name of 5 characters needs *cch of at least 6. On failure buf and *cch stay as they were,
    // so the caller does not learn the size needed.
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// The data of v into data/*cbData with the Win32 size rules.
LONG CopyData(const RegValue &v, BYTE *data, DWORD *cbData)
{
    const DWORD needed = v.DataSize();
    // Without a buffer this is a size query: it succeeds and reports the size through cbData. With
    // a buffer cbData must not be null, which the callers check first.
    if (data) {
        // Nothing is copied into a buffer that is too small; the caller gets the size to retry
        // with.
        if (*cbData < needed) {
            *cbData = needed;
            return ERROR_MORE_DATA;
        }
        if (v.type == REG_DWORD)
            std::memcpy(data, &v.number, sizeof v.number);
        else
            std::memcpy(data, v.text.c_str(), v.text.size() + 1);
    }
    if (cbData)
        *cbData = needed;
    return ERROR_SUCCESS;
}

// The process's registry state: the three hive files and the table of open handles. Its methods do
// not lock by themselves; a caller holds lock for the whole call, including its use of any key
// pointer taken from a hive's tree.
class CRegistry {
public:
    std::mutex lock;

    // The enum value is the array index, so the order of Hive and the initialiser of m_hives must
    // agree.
    CHiveFile &HiveOf(Hive hive) { return m_hives[static_cast<size_t>(hive)]; }

    // Turns a handle into hive, path and access, without looking at the file. Success therefore
    // does not mean that the key still exists; CurrentKey or the walk inside an Update finds that
    // out.
    LONG Resolve(HKEY h, Target &out) const
    {
        // The predefined handles have no table entry: they stand for the hive roots with full
        // access and cannot be marked deleted.
        if (h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE) {
            out.hive = h == HKEY_CLASSES_ROOT   ? Hive::ClassesRoot
                       : h == HKEY_CURRENT_USER ? Hive::CurrentUser
                                                : Hive::LocalMachine;
            out.path.clear();
            out.access = KEY_ALL_ACCESS;
            return ERROR_SUCCESS;
        }
        // A handle is a number used as a map key and is not dereferenced, so an arbitrary value is
        // merely not found.
        auto it = m_handles.find(reinterpret_cast<uintptr_t>(h));
        if (it == m_handles.end())
            return ERROR_INVALID_HANDLE;
        if (it->second.deleted)
            return ERROR_KEY_DELETED;
        out.hive = it->second.hive;
        out.path = it->second.path;
        out.access = it->second.access;
        return ERROR_SUCCESS;
    }

    // Issues a handle for a key the caller has already found or created. Nothing is checked here,
    // and the access asked for takes effect in later calls on the handle.
    HKEY Open(Hive hive, KeyPath path, REGSAM access)
    {
        // Numbers are never reused, so a closed handle stays invalid; the
        // predefined handles' range is skipped.
        if (m_next >= 0x80000000u && m_next <= 0x800000FFu)
            m_next = 0x80000100u;
        const uintptr_t id = m_next++;
        m_handles.emplace(id, OpenKey{hive, std::move(path), access & ~kViewFlags});
        return reinterpret_cast<HKEY>(id);
    }

    // Closing a predefined handle succeeds and does nothing. The deleted mark is not consulted, so
    // a handle to a deleted key can still be closed; closing it twice gives ERROR_INVALID_HANDLE.
    LONG Close(HKEY h)
    {
        if (h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE)
            return ERROR_SUCCESS;
        return m_handles.erase(reinterpret_cast<uintptr_t>(h)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    // Marks the handles that name exactly this key. Those below it need no mark, because
    // RegDeleteKeyA refuses a key that still has children.
    void MarkDeleted(Hive hive, const KeyPath &path)
    {
        for (auto &[id, key] : m_handles)
            if (key.hive == hive && PathsEqual(key.path, path))
                key.deleted = true;
    }

private:
    std::array<CHiveFile, 3> m_hives{CHiveFile(Hive::ClassesRoot), CHiveFile(Hive::CurrentUser),
                                     CHiveFile(Hive::LocalMachine)};
    std::map<uintptr_t, OpenKey> m_handles;
    // Starts at 1, so that a null HKEY does not match an issued handle.
    uintptr_t m_next = 1;
};

// Never destroyed: objects with static storage may still close keys while
// the process exits.
CRegistry &Registry()
{
    // The language runs this initialiser once even when threads race to it. If the allocation
    // throws, the caller's Guarded turns that into a status and the next call tries again.
    static CRegistry *const registry = std::make_unique<CRegistry>().release();
    return *registry;
}

// Keeps C++ exceptions from leaving the C functions. Unwinding f releases its lock_guard before
// the status is returned.
template <class F> LONG Guarded(F &&f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc &) {
        return kStatusOutOfMemory;
    } catch (...) {
        return kStatusUnexpected;
    }
}

// Brings t's hive up to date; key is t's key as the file holds it now.
LONG CurrentKey(CRegistry &reg, const Target &t, const RegKey *&key)
{
    // The refresh must come before the walk, since it may replace the tree. The key found is valid
    // until the hive's next Refresh or Update.
    if (LONG rc = reg.HiveOf(t.hive).Refresh(); rc != ERROR_SUCCESS)
        return rc;
    key = Walk(reg.HiveOf(t.hive).Root(), t.path);
    // The handle is not marked, yet its key is gone: another process or an edit of the file
    // removed it.
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Resolves h, checks its access and brings its hive up to date; key is the
// handle's key.
LONG ReadTarget(CRegistry &reg, HKEY h, REGSAM need, Target &t, const RegKey *&key)
{
    if (LONG rc = reg.Resolve(h, t); rc != ERROR_SUCCESS)
        return rc;
    // All bits of need must be present. Checking them here refuses a call before its hive file is
    // opened.
    if ((t.access & need) != need)
        return ERROR_ACCESS_DENIED;
    return CurrentKey(reg, t, key);
}

// Resolves h and splits the sub-key path below it into names: the start of
// every call that names a key by handle and path.
LONG ResolveSubKey(const CRegistry &reg, HKEY h, const char *subKey, Target &t, KeyPath &names)
{
    if (LONG rc = reg.Resolve(h, t); rc != ERROR_SUCCESS)
        return rc;
    return SplitSubKey(subKey, t.path.size(), names);
}

} // namespace

extern "C" {

// Opens the key or creates it with any missing parents. A first pass looks with a shared lock at
// most; only when a name is missing does a second pass run under the exclusive one. The unnamed
// parameters are ignored.
LONG RegCreateKeyExA(HKEY hKey, const char *subKey, DWORD, char *, DWORD, REGSAM samDesired, void *,
                     HKEY *result, DWORD *disposition)
{
    return Guarded([&]() -> LONG {
        // Without a place for the handle there is nothing to do. The handle is cleared next, so
        // the failures after this point leave it null.
        if (!result)
            return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        KeyPath names;
        if (LONG rc = ResolveSubKey(reg, hKey, subKey, t, names); rc != ERROR_SUCCESS)
            return rc;

        KeyPath full = t.path;
        bool created = false;
        // Opening an existing key needs no write lock: look first.
        const RegKey *key = nullptr;
        if (LONG rc = CurrentKey(reg, t, key); rc != ERROR_SUCCESS)
            return rc;
        // Once a name is missing, key stays null for the rest. When all are found, full holds the
        // names as the tree spells them, which may differ from the caller's.
        for (const auto &name : names) {
            key = key ? key->Child(name) : nullptr;
            full.push_back(key ? key->Name() : name);
        }
        if (!key) {
            // Creating needs this right on the parent handle; opening a key that exists does not.
            if (!(t.access & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            // Drops the names gathered by the first pass; the update gathers them again from the
            // tree it works on.
            full = t.path;
            const LONG rc = reg.HiveOf(t.hive).Update([&](RegKey &root, bool &changed) -> LONG {
                // Update may have loaded a newer tree, so the walk starts again at the root and
                // the pointer from the first pass is not used.
                RegKey *k = Walk(root, t.path);
                if (!k)
                    return ERROR_KEY_DELETED;
                for (const auto &name : names) {
                    bool made = false;
                    k = &k->AddChild(name, &made);
                    full.push_back(k->Name());
                    // One new key anywhere on the path is enough to write the file, while created
                    // keeps the result for the last name. For A\B\C with only A present, made is
                    // false, true, true, so both end true. If another process has made all three
                    // meanwhile, both stay false and nothing is written.
                    changed = changed || made;
                    created = made;
                }
                return ERROR_SUCCESS;
            });
            // No handle is issued for a key that did not reach the file.
            if (rc != ERROR_SUCCESS)
                return rc;
        }
        *result = reg.Open(t.hive, std::move(full), samDesired);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKeyExA(HKEY hKey, const char *subKey, DWORD, REGSAM samDesired, HKEY *result)
{
    return Guarded([&]() -> LONG {
        if (!result)
            return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        KeyPath names;
        if (LONG rc = ResolveSubKey(reg, hKey, subKey, t, names); rc != ERROR_SUCCESS)
            return rc;
        const RegKey *key = nullptr;
        if (LONG rc = CurrentKey(reg, t, key); rc != ERROR_SUCCESS)
            return rc;
        KeyPath full = t.path;
        // With no names the loop is skipped and the result is a second handle to the same key. A
        // missing name gives ERROR_FILE_NOT_FOUND, whereas the handle's own key missing gave
        // ERROR_KEY_DELETED above.
        for (const auto &name : names) {
            key = key->Child(name);
            if (!key)
                return ERROR_FILE_NOT_FOUND;
            full.push_back(key->Name());
        }
        *result = reg.Open(t.hive, std::move(full), samDesired);
        return ERROR_SUCCESS;
    });
}

LONG RegCloseKey(HKEY hKey)
{
    return Guarded([&]() -> LONG {
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        return reg.Close(hKey);
    });
}

LONG RegQueryValueExA(HKEY hKey, const char *valueName, DWORD *, DWORD *type, BYTE *data, DWORD *cbData)
{
    return Guarded([&]() -> LONG {
        if (data && !cbData)
            return ERROR_INVALID_PARAMETER;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        const RegKey *key = nullptr;
        if (LONG rc = ReadTarget(reg, hKey, KEY_QUERY_VALUE, t, key); rc != ERROR_SUCCESS)
            return rc;
        // A null name and "" both mean the value with the empty name.
        const RegValue *v = key->FindValue(valueName ? valueName : "");
        if (!v)
            return ERROR_FILE_NOT_FOUND;
        // Set before the data is copied, so the type is known even when the call ends with
        // ERROR_MORE_DATA.
        if (type)
            *type = v->type;
        return CopyData(*v, data, cbData);
    });
}

// Builds and checks the whole value before taking the lock, so bad input costs no file access.
// Only REG_SZ and REG_DWORD are accepted.
LONG RegSetValueExA(HKEY hKey, const char *valueName, DWORD, DWORD type, const BYTE *data, DWORD cbData)
{
    return Guarded([&]() -> LONG {
        RegValue value;
        value.name = valueName ? valueName : "";
        if (!IsValidValueName(value.name))
            return ERROR_INVALID_PARAMETER;
        value.type = type;
        if (type == REG_SZ) {
            // Null data with size 0 is accepted and stores an empty string.
            if (!data && cbData != 0)
                return ERROR_INVALID_PARAMETER;
            const auto *text = reinterpret_cast<const char *>(data);
            const std::string_view bytes = data ? std::string_view(text, cbData) : std::string_view();
            // The text ends at the first zero byte, or at cbData if there is none: "ab" with size
            // 2 and "ab" plus its zero with size 3 both store "ab". Bytes after that zero are
            // dropped.
            value.text = std::string(bytes.substr(0, bytes.find('\0')));
            if (HasForbiddenControl(value.text))
                return ERROR_INVALID_PARAMETER;
        } else if (type == REG_DWORD) {
            if (!data || cbData != sizeof(DWORD))
                return ERROR_INVALID_PARAMETER;
            // memcpy, because the caller's bytes need not be aligned for a DWORD.
            std::memcpy(&value.number, data, sizeof(DWORD));
        } else {
            return ERROR_INVALID_PARAMETER;
        }

        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        if (LONG rc = reg.Resolve(hKey, t); rc != ERROR_SUCCESS)
            return rc;
        if (!(t.access & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        return reg.HiveOf(t.hive).Update([&](RegKey &root, bool &changed) -> LONG {
            RegKey *key = Walk(root, t.path);
            if (!key)
                return ERROR_KEY_DELETED;
            const RegValue *old = key->FindValue(value.name);
            // Setting a value to what it already holds leaves changed false, and Update then skips
            // the rewrite.
            changed = !old || old->type != value.type || old->text != value.text || old->number != value.number;
            if (changed)
                key->SetValue(std::move(value));
            return ERROR_SUCCESS;
        });
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD index, char *valueName, DWORD *cchValueName, DWORD *, DWORD *type,
                   BYTE *data, DWORD *cbData)
{
    return Guarded([&]() -> LONG {
        if (!valueName || !cchValueName || (data && !cbData))
            return ERROR_INVALID_PARAMETER;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        const RegKey *key = nullptr;
        if (LONG rc = ReadTarget(reg, hKey, KEY_QUERY_VALUE, t, key); rc != ERROR_SUCCESS)
            return rc;
        // The index is a position in the list as the file stands now, so a value added or removed
        // between two calls can shift the rest.
        if (index >= key->Values().size())
            return ERROR_NO_MORE_ITEMS;
        const RegValue &v = key->Values()[index];
        // The name goes first: if it does not fit, type and data are left alone. If only the data
        // does not fit, *cchValueName already holds the name's length and must be set back to the
        // buffer size before a retry.
        if (LONG rc = CopyName(v.name, valueName, cchValueName); rc != ERROR_SUCCESS)
            return rc;
        if (type)
            *type = v.type;
        return CopyData(v, data, cbData);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD index, char *name, DWORD *cchName, DWORD *, char *cls, DWORD *cchClass,
                   FILETIME *lastWriteTime)
{
    return Guarded([&]() -> LONG {
        if (!name || !cchName)
            return ERROR_INVALID_PARAMETER;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        const RegKey *key = nullptr;
        if (LONG rc = ReadTarget(reg, hKey, KEY_ENUMERATE_SUB_KEYS, t, key); rc != ERROR_SUCCESS)
            return rc;
        const RegKey *child = key->ChildAt(index);
        if (!child)
            return ERROR_NO_MORE_ITEMS;
        if (LONG rc = CopyName(child->Name(), name, cchName); rc != ERROR_SUCCESS)
            return rc;
        // Keys have no class here, so an empty one is reported; likewise the write time is
        // reported as zero.
        if (cls && cchClass && *cchClass > 0)
            cls[0] = '\0';
        if (cchClass)
            *cchClass = 0;
        if (lastWriteTime)
            *lastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegQueryInfoKeyA(HKEY hKey, char *cls, DWORD *cchClass, DWORD *, DWORD *subKeys, DWORD *maxSubKeyLen,
                      DWORD *maxClassLen, DWORD *values, DWORD *maxValueNameLen, DWORD *maxValueLen,
                      DWORD *cbSecurityDescriptor, FILETIME *lastWriteTime)
{
    return Guarded([&]() -> LONG {
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        const RegKey *key = nullptr;
        if (LONG rc = ReadTarget(reg, hKey, KEY_QUERY_VALUE, t, key); rc != ERROR_SUCCESS)
            return rc;
        // Name lengths leave out the ending zero, so a buffer for them needs one character more. A
        // key without children or values reports zeros.
        size_t maxChild = 0;
        key->ForEachChild([&](const RegKey &c) { maxChild = std::max(maxChild, c.Name().size()); });
        size_t maxName = 0;
        DWORD maxData = 0;
        for (const RegValue &v : key->Values()) {
            maxName = std::max(maxName, v.name.size());
            maxData = std::max(maxData, v.DataSize());
        }
        if (cls && cchClass && *cchClass > 0)
            cls[0] = '\0';
        if (cchClass)
            *cchClass = 0;
        if (subKeys)
            *subKeys = static_cast<DWORD>(key->ChildCount());
        if (maxSubKeyLen)
            *maxSubKeyLen = static_cast<DWORD>(maxChild);
        if (maxClassLen)
            *maxClassLen = 0;
        if (values)
            *values = static_cast<DWORD>(key->Values().size());
        if (maxValueNameLen)
            *maxValueNameLen = static_cast<DWORD>(maxName);
        if (maxValueLen)
            *maxValueLen = maxData;
        if (cbSecurityDescriptor)
            *cbSecurityDescriptor = 0;
        if (lastWriteTime)
            *lastWriteTime = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, const char *valueName)
{
    return Guarded([&]() -> LONG {
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        if (LONG rc = reg.Resolve(hKey, t); rc != ERROR_SUCCESS)
            return rc;
        if (!(t.access & KEY_SET_VALUE))
            return ERROR_ACCESS_DENIED;
        const std::string name = valueName ? valueName : "";
        return reg.HiveOf(t.hive).Update([&](RegKey &root, bool &changed) -> LONG {
            RegKey *key = Walk(root, t.path);
            if (!key)
                return ERROR_KEY_DELETED;
            // A value that is not there makes the change fail with the tree untouched, as Update
            // requires.
            changed = key->RemoveValue(name);
            return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
        });
    });
}

// Deletes one key that has no children, along with its values. An empty subKey is allowed and
// names the handle's own key, while null is refused.
LONG RegDeleteKeyA(HKEY hKey, const char *subKey)
{
    return Guarded([&]() -> LONG {
        if (!subKey)
            return ERROR_INVALID_PARAMETER;
        CRegistry &reg = Registry();
        std::lock_guard guard(reg.lock);
        Target t;
        KeyPath names;
        if (LONG rc = ResolveSubKey(reg, hKey, subKey, t, names); rc != ERROR_SUCCESS)
            return rc;
        KeyPath full = t.path;
        full.insert(full.end(), names.begin(), names.end());
        if (full.empty())
            return ERROR_ACCESS_DENIED;  // a hive root
        const LONG rc = reg.HiveOf(t.hive).Update([&](RegKey &root, bool &changed) -> LONG {
            // Tells a handle whose key is gone from a sub-key that was not found.
            if (!Walk(root, t.path))
                return ERROR_KEY_DELETED;
            // For {"A", "B"} the parent is {"A"}; for {"A"} it is the empty path, the root. The
            // check for an empty path above keeps end() - 1 valid.
            RegKey *parent = Walk(root, KeyPath(full.begin(), full.end() - 1));
            const RegKey *victim = parent ? parent->Child(full.back()) : nullptr;
            if (!victim)
                return ERROR_FILE_NOT_FOUND;
            if (victim->ChildCount() != 0)
                return ERROR_ACCESS_DENIED;
            // victim dangles from here on.
            parent->RemoveChild(full.back());
            changed = true;
            return ERROR_SUCCESS;
        });
        // Handles are marked after the file has been written; if that failed, the key still exists
        // and they stay usable.
        if (rc == ERROR_SUCCESS)
            reg.MarkDeleted(t.hive, full);
        return rc;
    });
}

} // extern "C"
