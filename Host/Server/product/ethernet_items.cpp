/*
 * Reads and writes the channels of one item through subscriptions to named data items of a network
 * module. Construction parses the address into a channel mask and subscribes one cell per set bit;
 * notifications then fill the cells, and reads take their values from there without a request to
 * the module. Writes go through the subscription handles inside a begin and end pair on the
 * session client. Reads and writes first wait for first data, and they record in m_ioFailed
 * whether GetStatus may set the task's data status.
 */
#include "product/ethernet_items.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include <sirel/osrealt.h>

#include "core/status.h"
#include "core/task.h"
#include "core/timestamp.h"
#include "mis/hexcodec.h"
#include "product/ethernet_commmgr.h"
#include "product/item_types.h"
#include "strings/status_codes.h"

namespace {

// With the pause below, a read-back gives up after about five seconds.
constexpr int kReadBackTries = 50;
constexpr auto kReadBackPause = std::chrono::milliseconds(100);

// A value as an unsigned integer of type T: integers and doubles (truncated)
// saturate at the ends of T's range; NaN and anything else give 0.
template <class T> T SaturatedInteger(const OsdValue &value)
{
    constexpr auto hi = std::numeric_limits<T>::max();
    int64_t i = 0;
    // For a WORD, -5 gives 0 and 70000 gives 65535. The upper comparison is done in 64 bits, so
    // the value is not cut before it is tested.
    if (value.GetInteger(i))
        return i <= 0 ? T(0) : uint64_t(i) >= uint64_t(hi) ? hi : T(i);
    double d = 0;
    // The limits are tested before the cast, because converting a double outside the range of T is
    // undefined.
    if (value.GetDouble(d) && !std::isnan(d))
        return d <= 0 ? T(0) : d >= double(hi) ? hi : T(d);
    return T(0);
}

float AsFloat(const OsdValue &value)
{
    double d = 0;
    if (!value.GetDouble(d))
        return 0.0f;
    // A finite double beyond the float range is clamped, since its conversion would be undefined;
    // infinities and NaN have float forms and pass through.
    if (std::isfinite(d))
        d = std::clamp(d, double(-std::numeric_limits<float>::max()), double(std::numeric_limits<float>::max()));
    return float(d);
}

bool AsBool(const OsdValue &value)
{
    bool b = false;
    // A value that cannot be read as a bool counts as false.
    return value.GetBool(b) && b;
}

// Copies the value if it fits and moves the offset on either way, so a short buffer drops the
// tail. With 6 bytes and two floats, the first is stored and the second is left out.
template <class T> void Put(uint8_t *data, DWORD size, DWORD &offset, T v)
{
    if (offset + sizeof(T) <= size)
        std::memcpy(data + offset, &v, sizeof(T));
    offset += DWORD(sizeof(T));
}

// Counterpart of Put for writes, but a value that does not fit is reported as empty and the offset
// stays. Copying bytes avoids any need for the buffer to be aligned.
template <class T> std::optional<T> Take(const uint8_t *data, DWORD size, DWORD &offset)
{
    if (offset + sizeof(T) > size)
        return std::nullopt;
    T v;
    std::memcpy(&v, data + offset, sizeof(T));
    offset += DWORD(sizeof(T));
    return v;
}

std::string WithoutSpaces(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// Gives a borrowed pointer, or null when there is no device, it is not a CVXDevice or it has no
// module; callers have to test it.
const CModule *ModuleOf(const std::shared_ptr<CDevice> &device)
{
    auto *vx = dynamic_cast<CVXDevice *>(device.get());
    return vx ? vx->Module().get() : nullptr;
}

} // namespace

// ---- construction --------------------------------------------------------------

CVXEthernetIOPoint::CVXEthernetIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record,
                                       DWORD extra)
    : CVXIOPoint(std::move(device), std::move(name), record, extra)
{
    Subscribe();
}

CVXEthernetIOPoint::CVXEthernetIOPoint(const std::string &commName, const std::string &deviceName,
                                       std::string address, DWORD count, DWORD itemType)
    : CVXIOPoint(commName, deviceName, std::move(address), count, itemType)
{
    Subscribe();
}

CVXEthernetIOPoint::~CVXEthernetIOPoint() { Unsubscribe(); }

// Mask 0x000C gives 2. The -1 for an empty mask does not reach callers that run after
// ParseAddress, which refuses such a mask.
int CVXEthernetIOPoint::LowestChannel() const { return m_mask ? std::countr_zero(unsigned(m_mask)) : -1; }

std::string CVXEthernetIOPoint::KindText() const
{
    const CModule *module = ModuleOf(m_device);
    if (!module)
        ThrowStatus(HS_GENERAL_ERROR);
    const std::string &model = module->GetName();
    // Drops the three-character prefix, then cuts at the first dash or digit: "VX-QB-30" becomes
    // "QB-30" and then "QB".
    std::string kind = model.size() > 3 ? model.substr(3) : std::string();
    // Empty for model names such as "VX-3108".
    return kind.substr(0, kind.find_first_of("-0123456789"));
}

std::string CVXEthernetIOPoint::ChannelPath(unsigned channel) const
{
    // A named item has a single path and ignores the channel. After the marker, "^" puts the rest
    // below the device and kind; without it the rest is the whole path, so "$Abc" gives "Abc".
    if (m_named) {
        if (m_address.size() >= 2 && m_address[1] == '^')
            return m_deviceAddress + KindText() + "\\" + m_address.substr(2);
        return m_address.substr(1);
    }
    char nn[8];
    // Channel 3 becomes "03"; the remainder keeps the number to two digits.
    std::snprintf(nn, sizeof nn, "%02u", channel % 100);
    return m_deviceAddress + KindText() + "\\" + nn;
}

// "Commands\<register>" or "Attributes\<attribute>" of the item's lowest
// channel's type, the one whose index is the lowest set bit of the selector.
std::string CVXEthernetIOPoint::CommandSuffix() const
{
    const CModule *module = ModuleOf(m_device);
    // The selector is the last four digits, while the channel mask of these item types sits in the
    // first four.
    const auto selector = m_address.size() >= 4
                              ? ParseHexNumber(std::string_view(m_address).substr(m_address.size() - 4))
                              : std::nullopt;
    if (!module || !selector || *selector == 0)
        ThrowStatus(HS_GENERAL_ERROR);
    // Selector 0004 gives index 2. The zero test above matters, since a selector without bits
    // would give 32.
    const LONG index = std::countr_zero(unsigned(*selector));
    // The name found for the lowest channel is used for every channel in the mask, so channels
    // that share an item need the same register or attribute name.
    const CChannel *channel = module->FindChannel(module->GetPointType(LowestChannel()));
    if (!channel)
        ThrowStatus(HS_GENERAL_ERROR);
    std::string name;
    if (m_itemType == VX_CHANNEL_COMMAND) {
        for (const auto &[id, reg] : channel->CommandRegs())
            if (reg.GetIndex() == index)
                name = reg.GetName();
    } else {
        for (const auto &[id, attr] : channel->Attributes())
            if (attr.GetIndex() == index)
                name = attr.GetName();
    }
    // The item path uses the name without its spaces. An index that matched nothing leaves the
    // name empty and is refused next.
    name = WithoutSpaces(name);
    if (name.empty())
        ThrowStatus(HS_GENERAL_ERROR);
    return std::string(m_itemType == VX_CHANNEL_COMMAND ? "Commands\\" : "Attributes\\") + name;
}

// Derives the mask and the flags that the other methods depend on from the item type and the
// address. It throws when the address is too short, is not hex where a mask is expected, or
// selects no channel.
void CVXEthernetIOPoint::ParseAddress()
{
    const char first = m_address.empty() ? '\0' : m_address[0];
    // All three markers name an item directly. "!" adds a read-back after each write, "*" adds the
    // read-back and treats the value as text, and "$" adds neither.
    m_named = first == '!' || first == '$' || first == '*';
    m_text = first == '*';
    m_readBack = first == '!' || first == '*';

    if (m_itemType == VX_REALTIME_POINT || m_named) {
        // A named address needs at least one character after its marker.
        if (m_address.size() < (m_named ? 2u : 1u))
            ThrowStatus(HS_GENERAL_ERROR);
        // Such items have one value, kept in cell and handle 0.
        m_mask = 1;
    } else if (m_itemType <= VX_COUNT_OUTPUT || m_itemType == VX_CONFIGURATOR_DATA_ITEM) {
        const auto mask = m_address.size() >= 4
                              ? ParseHexNumber(std::string_view(m_address).substr(m_address.size() - 4))
                              : std::nullopt;
        if (!mask)
            ThrowStatus(HS_GENERAL_ERROR);
        m_mask = WORD(*mask);
    } else if (m_itemType == VX_CHANNEL_COMMAND || m_itemType == VX_CHANNEL_ATTRIBUTE) {
        // Address "00030004" selects channels 0 and 1 here, and CommandSuffix later takes 0004 as
        // the selector.
        const auto mask =
            m_address.size() >= 4 ? ParseHexNumber(std::string_view(m_address).substr(0, 4)) : std::nullopt;
        if (!mask)
            ThrowStatus(HS_GENERAL_ERROR);
        m_mask = WORD(*mask);
    } else {
        ThrowStatus(HS_GENERAL_ERROR);
    }
    if (m_mask == 0)
        ThrowStatus(HS_GENERAL_ERROR);
    // The count of set bits decides between the single-channel and the word layout of discrete
    // data.
    m_ethChannelCount = DWORD(std::popcount(unsigned(m_mask)));
    m_channelCount = WORD(m_ethChannelCount);
}

// Links the cells to the module's data items. Handles and cells are cleared before anything can
// throw or notify, then the address is parsed, because the mask decides which cells get a
// subscription.
void CVXEthernetIOPoint::Subscribe()
{
    m_handles.fill(nullptr);
    for (auto &cell : m_cells)
        cell.Reset();
    ParseAddress();

    m_resource = std::dynamic_pointer_cast<CCommEthernetMgr>(m_device ? m_device->CommMgr() : nullptr);
    // A borrowed pointer into the resource, usable for as long as m_resource is held.
    m_receiver = m_resource ? m_resource->Receiver() : nullptr;
    if (!m_resource || !m_receiver)
        ThrowStatus(HS_GENERAL_ERROR);
    m_firstDataWaitMs = m_resource->FirstDataWaitMs();

    try {
        // An unnamed realtime point takes its address as the path under GL; other items go under
        // the module's own branch.
        if (m_itemType == VX_REALTIME_POINT && !m_named) {
            if (!m_resource->SubscribeGLItem(m_address, &m_handles[0], &m_cells[0]))
                ThrowStatus(HS_GENERAL_ERROR);
        } else {
            std::string suffix;
            if (m_itemType == VX_CHANNEL_COMMAND || m_itemType == VX_CHANNEL_ATTRIBUTE)
                suffix = "\\" + CommandSuffix();
            for (unsigned c = 0; c < kChannels; ++c)
                if ((m_mask >> c) & 1u)
                    if (!m_resource->SubscribeModuleItem(ChannelPath(c) + suffix, &m_handles[c], &m_cells[c]))
                        ThrowStatus(HS_GENERAL_ERROR);
        }
        // Collected in a second pass, so WaitFirstData waits for exactly the cells that were
        // subscribed. The cells are members and outlive these pointers.
        for (unsigned c = 0; c < kChannels; ++c)
            if ((m_mask >> c) & 1u)
                m_events.push_back(&m_cells[c].FirstDataEvent());
        // Named items must prove at construction that their name delivers data. This uses up the
        // one long wait, so later calls only test the events.
        if (m_named && WaitFirstData(nullptr) != 0)
            ThrowStatus(HS_TIMEOUT);
    } catch (...) {
        // The destructor does not run for an object whose construction fails.
        Unsubscribe();
        throw;
    }
}

// Can run more than once: each handle is swapped for null before its release, so a repeated call
// finds nothing to release.
void CVXEthernetIOPoint::Unsubscribe()
{
    m_events.clear();
    // The last release of a handle ends its notifications before it returns.
    for (auto &h : m_handles)
        if (ISirelItem *p = std::exchange(h, nullptr))
            p->Release();
}

// ---- first data ------------------------------------------------------------------

DWORD CVXEthernetIOPoint::WaitFirstData(CTask *task)
{
    // The exchange hands the configured wait to the first caller only. Later calls wait 0 ms and
    // so just test the events, which keeps a dead item from delaying every read.
    const DWORD wait = m_firstDataWaitMs.exchange(0);
    // The wait is for all channels together; one silent channel is enough for VX_NO_FIRST_DATA.
    if (m_events.empty() || WaitForMultiple(std::span<CEvent *const>(m_events), true, wait) == WAIT_TIMEOUT)
        return VX_NO_FIRST_DATA;
    // Without a task there is nowhere to record a data status, so the qualities are not looked at.
    if (!task)
        return 0;
    DWORD result = 0;
    // The loop does not stop at a broken channel. When several are broken the return code is the
    // same, and the task keeps the data status of the highest one.
    for (unsigned c = 0; c < kChannels; ++c) {
        if (!((m_mask >> c) & 1u))
            continue;
        const DWORD quality = m_cells[c].GetQuality();
        if (quality == CELL_QUALITY_NONE || m_cells[c].GetValue().IsEmpty()) {
            task->SetDataStatus(DATA_NONE);
            result = VX_CONNECTION_BROKEN;
        } else if (quality == CELL_QUALITY_BAD) {
            task->SetDataStatus(DATA_BAD);
            result = VX_CONNECTION_BROKEN;
        }
    }
    return result;
}

// ---- read ------------------------------------------------------------------

DWORD CVXEthernetIOPoint::ReadData(CCommMgr &, CTask &task)
{
    // Assumed failed until the end, so each early return leaves the mark set and GetStatus does
    // not overwrite the data status.
    m_ioFailed = true;
    TaskSlot &slot = task.WriteSlot();
    if (!slot.data)
        return HS_UNKNOWN_ERROR;
    // Cleared first, so bytes that no channel fills read as 0.
    std::memset(slot.data, 0, slot.size);
    if (DWORD st = WaitFirstData(&task); st != 0)
        return st;

    // The result carries one time for all channels, the latest that any of them reported.
    uint64_t newest = 0;
    for (unsigned c = 0; c < kChannels; ++c)
        if ((m_mask >> c) & 1u)
            newest = std::max(newest, m_cells[c].GetTime());
    {
        std::lock_guard lock(task.ObjectLock());
        if (newest != 0) {
            SetTimeStampAbsolute(slot.result, IntToFileTime(int64_t(newest)));
        } else {
            // No module time: the result keeps the counter time of the read.
            slot.result.isAbsolute = 0;
            Stamp(slot.result);
        }
    }

    if (m_text) {
        std::string text;
        if (!m_cells[0].GetValue().GetAnsi(text))
            return HS_UNKNOWN_ERROR;
        if (slot.size > 0) {
            // One byte is kept for the terminator: "hello" in a slot of 4 bytes becomes "hel" and
            // a 0.
            const size_t n = std::min<size_t>(text.size(), slot.size - 1);
            std::memcpy(slot.data, text.data(), n);
            slot.data[n] = 0;
        }
        m_ioFailed = false;
        return 0;
    }

    DWORD offset = 0;
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT: {
        WORD word = 0;
        // Several channels keep their own bit positions, while a single one moves to bit 0. If all
        // channels are on, mask 0x0006 gives 0x0006 but mask 0x0004 gives 1.
        if (m_ethChannelCount != 1) {
            for (unsigned c = 0; c < kChannels; ++c)
                if (((m_mask >> c) & 1u) && AsBool(m_cells[c].GetValue()))
                    word = WORD(word | (1u << c));
        } else {
            word = AsBool(m_cells[LowestChannel()].GetValue()) ? 1 : 0;
        }
        Put<WORD>(slot.data, slot.size, offset, word);
        break;
    }
    case VX_ANALOG_INPUT:
    case VX_ANALOG_OUTPUT:
    case VX_REALTIME_POINT:
    case VX_COUNT_INPUT:
    case VX_COUNT_OUTPUT:
    case VX_CHANNEL_ATTRIBUTE:
    case VX_CONFIGURATOR_DATA_ITEM:
        // Values are packed in channel order without gaps. For floats and mask 0x0005, channel 0
        // lies at offset 0 and channel 2 at offset 4.
        for (unsigned c = 0; c < kChannels; ++c) {
            if (!((m_mask >> c) & 1u))
                continue;
            const OsdValue v = m_cells[c].GetValue();
            if (m_itemType == VX_COUNT_INPUT || m_itemType == VX_COUNT_OUTPUT)
                Put<WORD>(slot.data, slot.size, offset, SaturatedInteger<WORD>(v));
            else if (m_itemType == VX_CHANNEL_ATTRIBUTE || m_itemType == VX_CONFIGURATOR_DATA_ITEM)
                Put<DWORD>(slot.data, slot.size, offset, SaturatedInteger<DWORD>(v));
            else
                Put<float>(slot.data, slot.size, offset, AsFloat(v));
        }
        break;
    case VX_CHANNEL_COMMAND:
        return HS_ITEM_WRITE_ONLY;
    default:
        return HS_UNKNOWN_ERROR;
    }
    m_ioFailed = false;
    return 0;
}

// ---- write -----------------------------------------------------------------

DWORD CVXEthernetIOPoint::WriteChannels(CTask &, const uint8_t *data, DWORD size, OsdValue &written)
{
    // Every number is sent as a double. The last one sent stays in written for the read-back, and
    // a channel without a handle counts as a failed write.
    auto writeOne = [&](unsigned c, double v) {
        written = OsdValue(v);
        return m_handles[c] && SUCCEEDED(m_handles[c]->Write(written));
    };
    DWORD offset = 0;
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_ANALOG_INPUT:
    case VX_COUNT_INPUT:
        return HS_ITEM_READ_ONLY;
    case VX_DISCRETE_OUTPUT: {
        // Taken before the write begins, so a slot that is too short fails without opening one.
        const auto word = Take<WORD>(data, size, offset);
        if (!word)
            return HS_UNKNOWN_ERROR;
        m_receiver->BeginWrite();
        bool ok = true;
        // Mirrors the layout of ReadData: bits at channel positions for several channels, and any
        // nonzero word means on for a single one.
        if (m_ethChannelCount != 1) {
            for (unsigned c = 0; c < kChannels && ok; ++c)
                if ((m_mask >> c) & 1u)
                    ok = writeOne(c, ((*word >> c) & 1u) ? 1.0 : 0.0);
        } else {
            ok = writeOne(unsigned(LowestChannel()), *word != 0 ? 1.0 : 0.0);
        }
        if (!ok) {
            // Once a write has begun it has to be ended on the failure path as well.
            m_receiver->EndWriteAlternate();
            return HS_UNKNOWN_ERROR;
        }
        return m_receiver->EndWrite() ? 0 : DWORD(HS_UNKNOWN_ERROR);
    }
    case VX_COUNT_OUTPUT:
    case VX_CHANNEL_COMMAND:
    case VX_CHANNEL_ATTRIBUTE:
    case VX_CONFIGURATOR_DATA_ITEM:
    case VX_ANALOG_OUTPUT:
    case VX_REALTIME_POINT: {
        m_receiver->BeginWrite();
        bool ok = true;
        // Stops at the first failure; channels before it have already been passed to Write.
        for (unsigned c = 0; c < kChannels && ok; ++c) {
            if (!((m_mask >> c) & 1u))
                continue;
            std::optional<double> v;
            if (m_itemType == VX_COUNT_OUTPUT) {
                if (auto w = Take<WORD>(data, size, offset))
                    v = double(*w);
            } else if (m_itemType == VX_ANALOG_OUTPUT || m_itemType == VX_REALTIME_POINT) {
                if (auto f = Take<float>(data, size, offset))
                    v = double(*f);
            } else if (auto d = Take<DWORD>(data, size, offset)) {
                v = double(*d);
            }
            // An empty value means the slot ended before this channel, which counts as a failure.
            ok = v && writeOne(c, *v);
        }
        // Runs after a failed channel too, so the begun write is closed before the result is
        // formed.
        const bool closed = m_receiver->EndWriteAlternate();
        return ok && closed ? 0 : DWORD(HS_UNKNOWN_ERROR);
    }
    default:
        return HS_UNKNOWN_ERROR;
    }
}

// Polls the cell until a notification brings the written value. Looking at cell 0 is enough,
// because only named items ask for a read-back and they have just that cell.
DWORD CVXEthernetIOPoint::ReadBack(const OsdValue &written)
{
    for (int i = 0; i < kReadBackTries; ++i) {
        if (m_cells[0].GetValue() == written)
            return 0;
        std::this_thread::sleep_for(kReadBackPause);
    }
    return VX_WRITE_NOT_CHANGED;
}

DWORD CVXEthernetIOPoint::WriteData(CCommMgr &, CTask &task)
{
    // Set before the wait, so missing first data also counts as a failed write.
    m_ioFailed = true;
    if (DWORD st = WaitFirstData(&task); st != 0)
        return st;
    TaskSlot &slot = task.WriteSlot();
    if (!slot.data)
        return HS_UNKNOWN_ERROR;

    OsdValue written;
    if (m_text) {
        // The text ends at its terminator or at the end of the slot.
        const auto *text = reinterpret_cast<const char *>(slot.data);
        written = OsdValue::Ansi(std::string_view(text, strnlen(text, slot.size)));
        if (!m_handles[0])
            return VX_CONNECTION_BROKEN;
        m_receiver->BeginWrite();
        // The result is stored instead of returned at once, so that EndWrite follows whether or
        // not the write succeeded.
        const bool wrote = SUCCEEDED(m_handles[0]->Write(written));
        const bool closed = m_receiver->EndWrite();
        if (!wrote || !closed)
            return VX_CONNECTION_BROKEN;
    } else if (DWORD st = WriteChannels(task, slot.data, slot.size, written); st != 0) {
        return st;
    }
    // Without a read-back marker, a write that the session accepted is taken as done.
    const DWORD st = m_readBack ? ReadBack(written) : 0;
    m_ioFailed = st != 0;
    return st;
}

// ---- status ----------------------------------------------------------------

DWORD CVXEthernetIOPoint::GetStatus(CCommMgr &, CTask &task)
{
    DWORD r = 0;
    bool someGood = false;
    for (unsigned c = 0; c < kChannels; ++c) {
        if (!((m_mask >> c) & 1u))
            continue;
        const DWORD e = m_cells[c].GetError();
        if (e == 0)
            someGood = true;
        if (e != r)
            r = r != 0 ? VX_ALL_BAD_CHANNEL_STATUS : e;
    }
    // A failed read or write keeps the data status it left.
    const bool mark = !m_ioFailed.load();

    if (r == VX_ALL_SPECIFIC_ERROR_A || r == VX_ALL_SPECIFIC_ERROR_B) {
        const CModule *module = ModuleOf(m_device);
        const CChannel *channel = module ? module->FindChannel(module->GetPointType(LowestChannel())) : nullptr;
        // Error A uses the first message of the channel type and error B the second; a shorter
        // list falls through to the general codes.
        const size_t position = r == VX_ALL_SPECIFIC_ERROR_A ? 0 : 1;
        if (channel && position < channel->ErrorMessages().size()) {
            const WORD n = channel->ErrorMessages()[position].GetCode();
            // The message code is added to a base, so only one-byte codes are used: code 5 with no
            // good channel gives VX_MODULE_SPECIFIC_ALL + 5.
            if (n < 256) {
                if (mark)
                    task.SetDataStatus(DATA_BAD);
                return (someGood ? VX_MODULE_SPECIFIC_SOME : VX_MODULE_SPECIFIC_ALL) + n;
            }
        }
    }
    // With at least one good channel, the codes for all channels are replaced by their
    // counterparts for some. The range test relies on the numeric order of these codes; a code
    // outside it is returned as it is.
    if (someGood && r >= VX_ALL_SPECIFIC_ERROR_A && r <= VX_ALL_BAD_CHANNEL_STATUS) {
        switch (r) {
        case VX_ALL_SPECIFIC_ERROR_A: r = VX_SOME_SPECIFIC_ERROR_A; break;
        case VX_ALL_SPECIFIC_ERROR_B: r = VX_SOME_SPECIFIC_ERROR_B; break;
        case VX_ALL_UNCONFIGURED: r = VX_SOME_UNCONFIGURED; break;
        case VX_ALL_NOT_EXISTING: r = VX_SOME_NOT_EXISTING; break;
        case VX_ALL_BAD_CHANNEL_STATUS: r = VX_SOME_BAD_CHANNEL_STATUS; break;
        default: break;
        }
    }
    if (mark)
        task.SetDataStatus(r == 0 ? DATA_GOOD : DATA_BAD);
    return r;
}
