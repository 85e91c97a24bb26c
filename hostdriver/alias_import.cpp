/*
 * Imports aliases for a block's members from a data store. CImport walks the storages HSQ, Varnex,
 * resource, device and item, follows just the resources on the block's own port, and registers
 * "device.item" with the host for items that map to a member name. Records that are too short
 * raise the import alarm and are passed over, while a failed read or registration ends the import;
 * aliases registered before that stay. On the way each device's watchdog mode sets its sendQ
 * entry.
 */
#include "alias_import.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include <common/datastore.h>
#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "alarms.h"
#include "block_state.h"
#include "contract.h"
#include "members.h"
#include "osworks.h"
#include "parameters.h"

namespace varnx {
namespace {

enum class Kind { None, Analog, Discrete };

// Just the first two letters decide, so whatever follows them in the module type is ignored.
Kind KindOf(std::string_view kind)
{
    for (const char *p : {"AI", "AO", "TC", "RT"})
        if (kind.starts_with(p))
            return Kind::Analog;
    for (const char *p : {"DI", "DO", "RL"})
        if (kind.starts_with(p))
            return Kind::Discrete;
    return Kind::None;
}

// A decimal 0..255 and nothing else.
std::optional<unsigned> DeviceNumber(const std::string &text)
{
    unsigned value = 0;
    const char *end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    // The end test refuses trailing characters such as "12 " or "0x1F"; leading zeros pass, so
    // "007" is 7.
    if (text.empty() || ec != std::errc{} || p != end || value > 255)
        return std::nullopt;
    return value;
}

// The names of a storage's storages, as 8-bit text (the low byte of each
// UTF-16 unit).
bool StorageNames(CDataStore &store, IStorage *parent, std::vector<std::string> &out)
{
    RecordPtr names;
    if (store.ListNames(parent, names.put(), STGTY_STORAGE) != 0 || !names)
        return false;
    LONG lower = 0, upper = -1;
    if (SafeArrayGetLBound(names.get(), 1, &lower) != 0 || SafeArrayGetUBound(names.get(), 1, &upper) != 0)
        return false;
    for (LONG i = lower; i <= upper; ++i) {
        BSTR name = nullptr;
        if (SafeArrayGetElement(names.get(), &i, &name) != 0)
            return false;
        std::string narrow;
        // Uses the stored length rather than a terminator, and reads a null BSTR as an empty name.
        // Dropping the high byte means U+0141 comes out as 'A' (0x41).
        for (char16_t c : std::u16string_view(name ? name : u"", name ? SysStringLen(name) : 0))
            narrow += char(c & 0xFF);
        // SafeArrayGetElement hands out a copy of the string, which the caller has to free.
        SysFreeString(name);
        out.push_back(std::move(narrow));
    }
    return true;
}

// Releases a record the host has not taken over. It also runs on half-built records, where a text
// or the scaling may be null, and frees the parts before the record that points to them.
void FreeAlias(AliasRecord *record)
{
    const Services &h = Host();
    h.freeAliasTexts(record);
    if (record->scaling)
        h.free(record->scaling);
    h.free(record);
}

// Kept means the host now holds the record. With Refused and Failed no record is left behind, but
// Refused lets the import go on while Failed ends it.
enum class Registered { Kept, Refused, Failed };

Registered RegisterAlias(BlockState &state, std::string alias, const std::string &member, bool analog,
                         double minimum, double maximum)
{
    if (member.empty() || alias.empty())
        return Registered::Failed;
    // An alias equal to its own member is registered as empty text; one that reads as a different
    // member name is a failure.
    if (alias == member)
        alias.clear();
    else if (ParseMemberName(alias.c_str()))
        return Registered::Failed;
    alias = SanitizeAlias(std::move(alias));

    const Services &h = Host();
    auto *record = static_cast<AliasRecord *>(h.allocZeroed(1, sizeof(AliasRecord)));
    if (!record)
        return Registered::Failed;
    record->alias = h.strdup(alias.c_str());
    record->member = h.strdup(member.c_str());
    if (analog) {
        record->scaling = static_cast<ScalingRecord *>(h.allocZeroed(1, sizeof(ScalingRecord)));
        if (record->scaling) {
            ScalingRecord &s = *record->scaling;
            s.minimum = minimum;
            s.maximum = maximum;
            s.rawMinimum = 0.0;
            s.rawMaximum = 65535.0;
            record->flags |= kAliasScaled;
            // Equal limits leave slope and offset at zero and the slope flag unset. Limits of -10
            // and 10 give a slope of 20/65535 and an offset of -10, so raw 0 maps to -10 and raw
            // 65535 to 10.
            if (maximum != minimum) {
                s.slope = (maximum - minimum) / 65535.0;
                s.offset = minimum;
                record->flags |= kAliasSlopeValid;
            }
        }
    }
    // The allocations are checked together here, so that one FreeAlias covers whichever of them
    // succeeded.
    if (!record->alias || !record->member || (analog && !record->scaling)) {
        FreeAlias(record);
        return Registered::Failed;
    }
    const int32_t result = h.registerAlias(state.block, record, analog ? 0x3C0 : 0);
    // From here the host holds the record, so it must not be freed on this path.
    if (result == 1 || result == 2)
        return Registered::Kept;
    FreeAlias(record);
    return (result == -1 || result == -5) ? Registered::Refused : Registered::Failed;
}

class CImport {
public:
    CImport(BlockState &state) : m_state(state), m_port(ReadPort(state.block)) {}

    bool Run(const char *path)
    {
        if (m_store.Open(path, 0, CDataStore::kReadMode, CDataStore::kOpenExisting) != 0)
            return false;
        StgRef<IStorage> hsq, varnex;
        if (m_store.ReadRecord(nullptr, "HSQ", nullptr, &hsq) != 0 ||
            m_store.ReadRecord(hsq.get(), "Varnex", nullptr, &varnex) != 0)
            return false;
        std::vector<std::string> resources;
        if (!StorageNames(m_store, varnex.get(), resources))
            return false;
        for (const auto &name : resources)
            if (!Resource(varnex.get(), name))
                return false;
        return true;
    }

    ~CImport() { m_store.Close(); }

private:
    bool Resource(IStorage *parent, const std::string &name)
    {
        RecordPtr record;
        StgRef<IStorage> storage;
        if (m_store.ReadRecord(parent, name.c_str(), record.put(), &storage) != 0)
            return false;
        CRecordReader r(record.get());
        // A resource with a short record or on another port is no error: it is skipped and the
        // import goes on with the next.
        if (r.Count() < 8 || r.Text(kSerialPort) != m_port)
            return true;
        std::vector<std::string> devices;
        if (!StorageNames(m_store, storage.get(), devices))
            return false;
        for (const auto &device : devices)
            if (!Device(storage.get(), device))
                return false;
        return true;
    }

    bool Device(IStorage *parent, const std::string &name)
    {
        RecordPtr record;
        StgRef<IStorage> storage;
        if (m_store.ReadRecord(parent, name.c_str(), record.put(), &storage) != 0)
            return false;
        CRecordReader r(record.get());
        const auto address = r.Text(kDeviceAddress);
        const auto type = r.Text(kDeviceType);
        if (!address || !type || r.Count() < kDeviceRecordMinCount) {
            // A record shorter than what is read: reported and passed over.
            RaiseCommAlarm(m_state, kAlarmImport, "");
            return true;
        }
        const auto device = DeviceNumber(*address);
        // The address is checked to be 0 to 255 before it serves as index. With any other address
        // sendQ stays as it is, and the items yield no member name later.
        if (device)
            m_state.sendQ[*device] = r.IntegerFromEnd(kDeviceWatchdogMode) == 2 ? 1 : 0;
        std::vector<std::string> items;
        if (!StorageNames(m_store, storage.get(), items))
            return false;
        for (const auto &item : items)
            if (!Item(storage.get(), name, item, *type, *address))
                return false;
        return true;
    }

    bool Item(IStorage *parent, const std::string &device, const std::string &name, const std::string &type,
              const std::string &address)
    {
        RecordPtr record;
        if (m_store.ReadRecord(parent, name.c_str(), record.put(), nullptr) != 0)
            return false;
        CRecordReader r(record.get());
        const auto mask = r.Text(kItemAddress);
        const auto maximum = r.Real(kItemMaxRange);
        const auto minimum = r.Real(kItemMinRange);
        const auto itemType = r.IntegerFromEnd(kItemType);
        if (!mask || !maximum || !minimum || !itemType || r.Count() < kItemRecordMinCount) {
            // Several bad records in a row show as one alarm, because Raise drops a repeat of the
            // same code and text.
            RaiseCommAlarm(m_state, kAlarmImport, "");
            return true;
        }
        // Command and attribute items have no member.
        if (*itemType < 0 || *itemType > 5)
            return true;
        const auto member = ItemMemberName(type, address, *mask);
        if (!member)
            return true;
        // substr(3) would throw on a type shorter than three characters; ItemMemberName has
        // already turned away those below five, so this has to stay after it.
        const bool analog = KindOf(std::string_view(type).substr(3)) == Kind::Analog;
        switch (RegisterAlias(m_state, device + "." + name, *member, analog, *minimum, *maximum)) {
        case Registered::Kept:
        // A refused alias does not stop the import; its record has been freed by RegisterAlias.
        case Registered::Refused:
            return true;
        case Registered::Failed:
            break;
        }
        return false;
    }

    BlockState &m_state;
    std::string m_port;
    CDataStore m_store;
};

} // namespace

// Builds the member name from the module type without its first three characters, the address and
// the hexadecimal channel mask. For type "VX-AI8" and address "5", mask "0004" gives "AI005.02",
// the single bit's number, and mask "000F" gives the group name "MAI005.000F". An unknown kind, a
// bad address or an empty mask gives no name.
std::optional<std::string> ItemMemberName(const std::string &type, const std::string &deviceAddress,
                                          const std::string &maskText)
{
    if (type.size() < 5)
        return std::nullopt;
    const std::string kind = type.substr(3);
    const Kind k = KindOf(kind);
    if (k == Kind::None)
        return std::nullopt;
    const auto device = DeviceNumber(deviceAddress);
    if (!device)
        return std::nullopt;
    unsigned long maskValue = 0;
    // Reads the leading hexadecimal digits and ignores what follows them. Bits above the low 16
    // are dropped next, so "10000" ends up as an empty mask.
    if (std::sscanf(maskText.c_str(), "%lX", &maskValue) != 1)
        return std::nullopt;
    const unsigned mask = unsigned(maskValue & 0xFFFF);
    const int bits = std::popcount(mask);
    if (bits == 0)
        return std::nullopt;

    char name[32];
    if (bits == 1) {
        // Single channels are named AI or DO whatever the module's own letters are, whereas group
        // names keep them: RL gives "DO" for one bit but "MRL" for several.
        std::string letters = kind.substr(0, 2);
        if (letters == "TC" || letters == "RT")
            letters = "AI";
        else if (letters == "RL")
            letters = "DO";
        std::snprintf(name, sizeof name, "%s%03u.%02d", letters.c_str(), *device, std::countr_zero(mask));
    } else {
        std::snprintf(name, sizeof name, "M%s%03u.%04X", kind.substr(0, 2).c_str(), *device, mask);
    }
    // The last word lies with ParseMemberName: a name it does not accept, for instance for a
    // channel out of its range, is not returned.
    if (!ParseMemberName(name))
        return std::nullopt;
    return std::string(name);
}

std::string SanitizeAlias(std::string text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Keeps ASCII letters, digits, underscores and dots after the first position; the c < 0x80
        // test keeps the locale from letting other bytes through. "Tank-1.AI" becomes "Tank_1.AI"
        // and ".x" becomes "_x", so the length never changes.
        const bool keep = (c < 0x80 && std::isalnum(c)) || c == '_' || (c == '.' && i > 0);
        if (!keep)
            text[i] = '_';
    }
    return text;
}

bool ImportAliases(BlockState &state, const char *path)
{
    bool ok = false;
    {
        // The inner scope closes the data store before a failure is reported.
        CImport import(state);
        ok = import.Run(path);
    }
    if (!ok)
        RaiseCommAlarm(state, kAlarmImport, "");
    return ok;
}

} // namespace varnx
