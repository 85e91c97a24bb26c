/*
 * Carries out the commands of one simulated module and builds its replies. Execute finds the
 * letter in a table, checks that the command suits this type of module, and runs the handler on a
 * cursor over the command's data. Handlers read their fields, call End to refuse leftovers, check
 * channels and values, and only then change m_state. A failed check throws CommandError, which
 * Execute turns into an error reply, so a refused command leaves the state as it was.
 */
#include "simmodule.h"

#include <array>
#include <utility>
#include <vector>

#include "mis/channel.h"
#include "mis/module.h"
#include "simframe.h"
#include "simnetwork.h"

namespace vxsim {

namespace {

// The firmware revision every simulated module reports.
constexpr std::string_view kFirmwareRevision = "0100";

// Where the power-up value fields of the "m" reply stand: the first at this
// character, each next one kPowerupFieldStep characters further.
constexpr size_t kPowerupFirstField = 38;
constexpr size_t kPowerupFieldStep = 30;

// Channels of mask from 15 down to 0: the order of every per-channel list.
std::vector<unsigned> HighestFirst(unsigned mask)
{
    std::vector<unsigned> channels;
    // Mask 0x0105 gives 8, 2, 0.
    for (int c = int(kMaxPoints) - 1; c >= 0; --c)
        if (mask & (1u << c))
            channels.push_back(unsigned(c));
    return channels;
}

// Ends the running handler from any depth; Execute catches the exception and replies with code.
void Require(bool condition, uint8_t code)
{
    if (!condition)
        throw CommandError{code};
}

} // namespace

// The position never passes the end of the data, so the subtraction cannot wrap. It moves on only
// after a good number: on "000F00FF" two calls with width 4 give 0x000F and then 0x00FF.
unsigned CDataCursor::Hex(size_t width)
{
    Require(m_data.size() - m_pos >= width, kErrTooShort);
    const std::optional<DWORD> value = ParseHexNumber(m_data.substr(m_pos, width));
    Require(value.has_value(), kErrIllegalDigit);
    m_pos += width;
    return *value;
}

char CDataCursor::Char()
{
    Require(m_pos < m_data.size(), kErrTooShort);
    return m_data[m_pos++];
}

// Data longer than the command calls for is an error too. Handlers that change state call this
// before they do so.
void CDataCursor::End() const
{
    Require(m_pos == m_data.size(), kErrInvalidCommand);
}

// Which modules take a command: Io is refused by a network module, Network by an I/O module.
enum class Who { Io, Network, Any };

struct CSimModule::Command {
    char letter;
    Who who;
    Handler handler;
};

// Letters are case-sensitive: 'M' writes discrete outputs while 'm' reads power-up values. The
// table is static, so the returned pointer stays valid; an unknown letter gives null.
const CSimModule::Command *CSimModule::FindCommand(char letter)
{
    static const Command table[] = {
        // What the server's items send.
        {'A', Who::Any, &CSimModule::Identify},
        {'K', Who::Io, &CSimModule::ReadDiscrete},
        {'G', Who::Io, &CSimModule::ReadValues},
        {'E', Who::Io, &CSimModule::ReadAttributes},
        {'M', Who::Io, &CSimModule::WriteDiscrete},
        {'I', Who::Io, &CSimModule::WriteValues},
        {'n', Who::Io, &CSimModule::ChannelCommands},
        {'D', Who::Io, &CSimModule::WriteAttributes},
        {'O', Who::Io, &CSimModule::ReadBadChannelCodes},
        {'Q', Who::Any, &CSimModule::SetWatchdogDelay},
        // What the module configurator sends.
        {'f', Who::Io, &CSimModule::WriteAttributes},
        {'l', Who::Any, &CSimModule::SetModuleWatchdog},
        {'V', Who::Any, &CSimModule::SetPowerupWatchdog},
        {'U', Who::Any, &CSimModule::ReadWatchdog},
        {'T', Who::Io, &CSimModule::WatchdogEnable},
        {'k', Who::Io, &CSimModule::WatchdogEnable},
        {'R', Who::Io, &CSimModule::WatchdogDiscrete},
        {'i', Who::Io, &CSimModule::WatchdogDiscrete},
        {'S', Who::Io, &CSimModule::WatchdogValues},
        {'j', Who::Io, &CSimModule::WatchdogValues},
        {'g', Who::Io, &CSimModule::PowerupAnalog},
        {'h', Who::Io, &CSimModule::PowerupDiscrete},
        {'m', Who::Any, &CSimModule::ReadPowerupValues},
        {'X', Who::Any, &CSimModule::SetFactoryFlag},
        {'Y', Who::Any, &CSimModule::ReadFactoryFlag},
        {'e', Who::Any, &CSimModule::ReadFirmwareRevision},
        {'B', Who::Network, &CSimModule::ReadModuleList},
        {'C', Who::Any, &CSimModule::ReadModuleInfo},
        {'Z', Who::Any, &CSimModule::Reset},
        {'W', Who::Any, &CSimModule::Snapshot},
    };
    for (const Command &command : table)
        if (command.letter == letter)
            return &command;
    return nullptr;
}

CSimModule::CSimModule(unsigned address, std::shared_ptr<const CModule> description, std::string misText,
                       bool cleared)
    : m_description(std::move(description)), m_misText(std::move(misText))
{
    m_state.address = address;
    m_state.typeId = m_description->GetTypeId();
    m_state.network = m_description->IsNetworkModule();
    // Capped because points index the fixed per-point arrays. It has to be set before the loop,
    // since ChannelOf gives null for any point at or above it.
    m_state.pointCount = std::min<unsigned>(m_description->GetPointCount(), kMaxPoints);
    m_state.cleared = cleared;
    for (unsigned p = 0; p < m_state.pointCount; ++p) {
        m_state.kinds[p] = m_description->GetPointKind(int(p));
        const CChannel *channel = ChannelOf(p);
        if (!channel)
            continue;
        m_state.ranges[p] = uint8_t(channel->GetDefaultRangeId());
        // Commands pick attributes by a 16-bit mask, so only ids 0 to 15 can be addressed and
        // stored.
        for (const auto &[id, attribute] : channel->Attributes())
            if (id < 16)
                m_state.attributes[p][id] = uint8_t(attribute.GetDefault());
    }
}

CSimModule::~CSimModule() = default;

// Discrete outputs go to their power-up state as single bits, analog outputs as whole values;
// points of other kinds keep what they had. With powerup[3] nonzero, bit 0x0008 of discrete is
// set.
void CSimModule::PowerDown()
{
    m_state.cleared = false;
    for (unsigned p = 0; p < m_state.pointCount; ++p) {
        if (m_state.IsKind(p, {kDiscreteOut})) {
            const uint16_t bit = uint16_t(1u << p);
            m_state.discrete = uint16_t(m_state.powerup[p] ? m_state.discrete | bit : m_state.discrete & ~bit);
        } else if (m_state.IsKind(p, {kAnalogOut})) {
            m_state.values[p] = m_state.powerup[p];
        }
    }
}

SimReply CSimModule::Execute(char letter, std::string_view data, CSimNetwork &network)
{
    // An unknown letter and a known one sent to the wrong type of module get different error
    // codes. Both are settled before any data is read, so bad data cannot hide them.
    const Command *command = FindCommand(letter);
    if (!command)
        return SimReply::Error(kErrInvalidCommand);
    if ((command->who == Who::Io && m_state.network) || (command->who == Who::Network && !m_state.network))
        return SimReply::Error(kErrUnsupported);
    CDataCursor cursor(data);
    try {
        return (this->*command->handler)(cursor, network);
    } catch (const CommandError &e) {
        return SimReply::Error(e.code);
    }
}

// Several points may lie on one channel description. The result is null for a point the module
// does not have, so handlers that loop over a mask from the line must check it.
const CChannel *CSimModule::ChannelOf(unsigned point) const
{
    if (point >= m_state.pointCount)
        return nullptr;
    return m_description->FindChannel(m_description->GetPointType(int(point)));
}

void CSimModule::RequireChannels(unsigned mask, std::initializer_list<unsigned> kinds) const
{
    // Any requested bit outside the allowed points is an error: mask 0x0011 against points 0 to 3
    // leaves 0x0010. An empty mask passes.
    Require((mask & ~unsigned(m_state.PointMask(kinds))) == 0, kErrChannel);
}

std::string CSimModule::Status() const { return Hex(m_state.StatusWord(), 4); }

SimReply CSimModule::Identify(CDataCursor &data, CSimNetwork &)
{
    data.End();
    return SimReply::Data(Hex(m_state.typeId, 4));
}

SimReply CSimModule::ReadDiscrete(CDataCursor &data, CSimNetwork &)
{
    data.End();
    // A module without discrete points refuses the command rather than reporting zeros.
    const uint16_t mask = m_state.PointMask({kDiscreteIn, kDiscreteOut});
    Require(mask != 0, kErrUnsupported);
    return SimReply::Data(Status() + Hex(m_state.discrete & mask, 4));
}

// Mask 0005 returns the status, then channel 2, then channel 0, four characters each. An empty
// mask is refused here, whereas the write commands accept it and change nothing.
SimReply CSimModule::ReadValues(CDataCursor &data, CSimNetwork &)
{
    const unsigned mask = data.Hex(4);
    data.End();
    Require(mask != 0, kErrChannel);
    RequireChannels(mask, {kAnalogIn, kAnalogOut, kCountIn, kCountOut});
    std::string body = Status();
    for (unsigned c : HighestFirst(mask))
        body += (m_state.unreadable & (1u << c)) ? std::string("????") : Hex(m_state.values[c], 4);
    return SimReply::Data(std::move(body));
}

// Each requested channel brings its own attribute mask and a range flag. Data "000100061" asks for
// channel 0, attributes 2 and 1, then the range, and the reply has two digits for each, six in
// all. The request is read to its end first, so a malformed one is reported before an unknown
// channel or attribute.
SimReply CSimModule::ReadAttributes(CDataCursor &data, CSimNetwork &)
{
    struct Request {
        unsigned channel, attributes;
        bool range;
    };
    const unsigned mask = data.Hex(4);
    std::vector<Request> requests;
    for (unsigned c : HighestFirst(mask)) {
        const unsigned attributes = data.Hex(4);
        const char flag = data.Char();
        Require(flag == '0' || flag == '1', kErrIllegalDigit);
        requests.push_back({c, attributes, flag == '1'});
    }
    data.End();

    std::string body;
    for (const Request &r : requests) {
        const CChannel *channel = ChannelOf(r.channel);
        Require(channel != nullptr, kErrChannel);
        for (unsigned b : HighestFirst(r.attributes)) {
            Require(channel->FindAttribute(WORD(b)) != nullptr, kErrAttribute);
            body += Hex(m_state.attributes[r.channel][b], 2);
        }
        if (r.range)
            body += Hex(m_state.ranges[r.channel], 2);
    }
    return SimReply::Data(std::move(body));
}

SimReply CSimModule::WriteDiscrete(CDataCursor &data, CSimNetwork &)
{
    const unsigned mask = data.Hex(4);
    const unsigned states = data.Hex(4);
    data.End();
    RequireChannels(mask, {kDiscreteOut});
    // Outputs outside the mask keep their state: 0x00F0 with mask 0x0003 and states 0x0001 becomes
    // 0x00F1.
    m_state.discrete = uint16_t((m_state.discrete & ~mask) | (states & mask));
    return SimReply::Data(Status());
}

// Shared by the commands that carry one 4-digit value per channel, highest channel first:
// "000512345678" puts 0x1234 in channel 2 and 0x5678 in channel 0. The values are held back in
// writes until the whole command has been read and its channels checked, so target is never half
// changed.
void CSimModule::StoreValues(CDataCursor &data, std::initializer_list<unsigned> kinds,
                             std::array<uint16_t, kMaxPoints> &target)
{
    const unsigned mask = data.Hex(4);
    std::vector<std::pair<unsigned, unsigned>> writes;
    for (unsigned c : HighestFirst(mask))
        writes.emplace_back(c, data.Hex(4));
    data.End();
    RequireChannels(mask, kinds);
    for (auto [c, value] : writes)
        target[c] = uint16_t(value);
}

// Stores each selected point as a 1 or 0 of its own, because target has one element per point and
// also serves analog values. Mask 0003 with on 0002 sets point 1 to 1 and point 0 to 0.
void CSimModule::StoreDiscrete(CDataCursor &data, std::array<uint16_t, kMaxPoints> &target)
{
    const unsigned mask = data.Hex(4);
    const unsigned on = data.Hex(4);
    data.End();
    RequireChannels(mask, {kDiscreteOut});
    for (unsigned c : HighestFirst(mask))
        target[c] = (on & (1u << c)) ? 1 : 0;
}

SimReply CSimModule::WriteValues(CDataCursor &data, CSimNetwork &)
{
    StoreValues(data, {kAnalogOut, kCountOut}, m_state.values);
    return SimReply::Data(Status());
}

// Two levels of masks: channels, then registers for each channel, with a 2-digit value per
// register. Data "000200811020" writes 0x10 to register 7 and 0x20 to register 0 of channel 1. The
// first loop over writes checks them all, the second stores them, so one bad value stops the whole
// command.
SimReply CSimModule::ChannelCommands(CDataCursor &data, CSimNetwork &)
{
    struct Write {
        unsigned channel, reg, value;
    };
    const unsigned mask = data.Hex(4);
    std::vector<Write> writes;
    for (unsigned c : HighestFirst(mask)) {
        const unsigned registers = data.Hex(4);
        for (unsigned b : HighestFirst(registers))
            writes.push_back({c, b, data.Hex(2)});
    }
    data.End();
    for (const Write &w : writes) {
        const CChannel *channel = ChannelOf(w.channel);
        Require(channel != nullptr, kErrChannel);
        const CCommandReg *reg = channel->FindCommandReg(WORD(w.reg));
        Require(reg != nullptr, kErrChannel);
        // Bounds take precedence over the list of commands. A register with neither accepts any
        // byte.
        if (reg->HasBounds())
            Require(w.value >= reg->GetLowBound() && w.value <= reg->GetHighBound(), kErrLimits);
        else if (!reg->Commands().empty())
            Require(reg->FindCommand(WORD(w.value)) != nullptr, kErrLimits);
    }
    for (const Write &w : writes)
        m_state.commands[w.channel][w.reg] = uint8_t(w.value);
    return SimReply::Ack();
}

// Serves both 'D' and 'f'. For each channel come the attribute mask, the range flag, the attribute
// values and, if the flag is '1', the range: "0001000210A05" sets attribute 1 of channel 0 to 0x0A
// and its range to 0x05.
SimReply CSimModule::WriteAttributes(CDataCursor &data, CSimNetwork &)
{
    struct Write {
        unsigned channel;
        std::vector<std::pair<unsigned, unsigned>> values; // attribute id, value
        int range;                                          // -1: none
    };
    const unsigned mask = data.Hex(4);
    std::vector<Write> writes;
    for (unsigned c : HighestFirst(mask)) {
        Write w{c, {}, -1};
        const unsigned attributes = data.Hex(4);
        const char flag = data.Char();
        Require(flag == '0' || flag == '1', kErrIllegalDigit);
        for (unsigned b : HighestFirst(attributes))
            w.values.emplace_back(b, data.Hex(2));
        if (flag == '1')
            w.range = int(data.Hex(2));
        writes.push_back(std::move(w));
    }
    data.End();

    // Nothing changes unless every value is acceptable.
    for (const Write &w : writes) {
        const CChannel *channel = ChannelOf(w.channel);
        Require(channel != nullptr, kErrChannel);
        for (auto [id, value] : w.values) {
            const CAttribute *attribute = channel->FindAttribute(WORD(id));
            Require(attribute != nullptr, kErrAttribute);
            // Judged as in ChannelCommands: bounds first, then the listed settings, and with
            // neither any byte passes.
            if (attribute->HasBounds())
                Require(value >= attribute->GetLowBound() && value <= attribute->GetHighBound(), kErrLimits);
            else if (!attribute->Settings().empty())
                Require(attribute->FindSetting(WORD(value)) != nullptr, kErrLimits);
        }
        if (w.range >= 0)
            Require(channel->FindRange(WORD(w.range)) != nullptr, kErrRange);
    }
    for (const Write &w : writes) {
        for (auto [id, value] : w.values)
            m_state.attributes[w.channel][id] = uint8_t(value);
        if (w.range >= 0)
            m_state.ranges[w.channel] = uint8_t(w.range);
    }
    return SimReply::Ack();
}

SimReply CSimModule::ReadBadChannelCodes(CDataCursor &data, CSimNetwork &)
{
    // The request names the channels by its set bits. Word 0006 with digit 3 on channel 2 and
    // digit 1 on channel 1 gives "31"; word 0000 gives an empty body.
    const unsigned word = data.Hex(4);
    data.End();
    // One digit per set bit, the lowest channel's rightmost.
    std::string digits;
    for (unsigned c : HighestFirst(word))
        digits += vxsim::Hex(m_state.badDigits[c], 1);
    return SimReply::Data(std::move(digits));
}

SimReply CSimModule::SetWatchdogDelay(CDataCursor &data, CSimNetwork &)
{
    const unsigned delay = data.Hex(4);
    data.End();
    m_state.watchdog.delay = uint16_t(delay);
    // A delay of zero switches the watchdog off; there is no separate command field for it.
    m_state.watchdog.enabled = delay != 0;
    return SimReply::Ack();
}

SimReply CSimModule::SetModuleWatchdog(CDataCursor &data, CSimNetwork &)
{
    const unsigned delay = data.Hex(4);
    data.End();
    m_state.watchdog.moduleDelay = uint16_t(delay);
    return SimReply::Ack();
}

SimReply CSimModule::SetPowerupWatchdog(CDataCursor &data, CSimNetwork &)
{
    const unsigned delay = data.Hex(4);
    data.End();
    m_state.watchdog.powerupDelay = uint16_t(delay);
    return SimReply::Ack();
}

SimReply CSimModule::ReadWatchdog(CDataCursor &data, CSimNetwork &)
{
    data.End();
    const SimWatchdog &w = m_state.watchdog;
    // Fourteen characters come before the values: enabled flag, a fixed "00", delay, point count
    // and enable mask. With 4 points the body is 14 + 4 x 4 = 30 characters, the highest point's
    // value first.
    std::string body = Hex(w.enabled ? 1 : 0, 2) + "00" + Hex(w.delay, 4) + Hex(m_state.pointCount, 2) +
                       Hex(w.enableMask, 4);
    for (int c = int(m_state.pointCount) - 1; c >= 0; --c)
        body += Hex(w.values[unsigned(c)], 4);
    return SimReply::Data(std::move(body));
}

SimReply CSimModule::WatchdogEnable(CDataCursor &data, CSimNetwork &)
{
    const unsigned mask = data.Hex(4);
    const unsigned enable = data.Hex(4);
    data.End();
    RequireChannels(mask, {kDiscreteOut, kAnalogOut, kCountOut});
    // Only the channels in mask change; the others keep their enable bit.
    m_state.watchdog.enableMask = uint16_t((m_state.watchdog.enableMask & ~mask) | (enable & mask));
    return SimReply::Ack();
}

SimReply CSimModule::WatchdogDiscrete(CDataCursor &data, CSimNetwork &)
{
    // Discrete and other outputs share this array without clashing, since each point has a single
    // kind and the channel check admits only matching ones.
    StoreDiscrete(data, m_state.watchdog.values);
    return SimReply::Ack();
}

SimReply CSimModule::WatchdogValues(CDataCursor &data, CSimNetwork &)
{
    StoreValues(data, {kAnalogOut, kCountOut}, m_state.watchdog.values);
    return SimReply::Ack();
}

SimReply CSimModule::PowerupAnalog(CDataCursor &data, CSimNetwork &)
{
    StoreValues(data, {kAnalogOut}, m_state.powerup);
    return SimReply::Ack();
}

SimReply CSimModule::PowerupDiscrete(CDataCursor &data, CSimNetwork &)
{
    StoreDiscrete(data, m_state.powerup);
    return SimReply::Ack();
}

SimReply CSimModule::ReadPowerupValues(CDataCursor &data, CSimNetwork &)
{
    data.End();
    std::string body = Hex(m_state.watchdog.powerupDelay, 4);
    // A network module's reply ends after the delay.
    if (m_state.network)
        return SimReply::Data(std::move(body));
    // One field per channel in point order: a discrete channel's points share
    // one field as bits, any other channel has a field of its own.
    size_t field = 0;
    // The field number goes up by one per channel, while p moves on by the channel's points. At
    // least one point is taken each time, so the loop ends.
    for (unsigned p = 0; p < m_state.pointCount; ++field) {
        unsigned value = 0;
        unsigned points = 1;
        if (m_state.IsKind(p, {kDiscreteIn, kDiscreteOut})) {
            const CChannel *channel = ChannelOf(p);
            // A width of 4 with output points 1 and 3 on gives 0x000A. Inputs add no bits, and the
            // loop stops at the module's last point even if the channel is wider.
            points = channel && channel->GetWidth() > 0 ? channel->GetWidth() : 1;
            for (unsigned j = 0; j < points && p + j < m_state.pointCount; ++j)
                if (m_state.IsKind(p + j, {kDiscreteOut}) && m_state.powerup[p + j] != 0)
                    value |= 1u << j;
        } else if (m_state.IsKind(p, {kAnalogOut})) {
            value = m_state.powerup[p];
        }
        // Pads with '0' up to the field's place: 38 for the first, 68 for the second. A field ends
        // 4 characters after its start, well before the next, so resize never cuts anything off.
        body.resize(kPowerupFirstField + field * kPowerupFieldStep, '0');
        body += Hex(value, 4);
        p += points;
    }
    return SimReply::Data(std::move(body));
}

SimReply CSimModule::SetFactoryFlag(CDataCursor &data, CSimNetwork &)
{
    const char digit = data.Char();
    data.End();
    // Checked after End, so "1x" is refused for its length and "x" for its digit. The flag is kept
    // as a character and read back unchanged.
    Require(digit == '0' || digit == '1', kErrIllegalDigit);
    m_state.startupConfig = digit;
    return SimReply::Ack();
}

SimReply CSimModule::ReadFactoryFlag(CDataCursor &data, CSimNetwork &)
{
    data.End();
    return SimReply::Data(std::string(1, m_state.startupConfig));
}

SimReply CSimModule::ReadFirmwareRevision(CDataCursor &data, CSimNetwork &)
{
    data.End();
    return SimReply::Data(std::string(kFirmwareRevision));
}

SimReply CSimModule::ReadModuleList(CDataCursor &data, CSimNetwork &network)
{
    data.End();
    // The list spans the whole installation, so it comes from the network and not from this
    // module's state.
    return SimReply::Data(network.ModuleList());
}

SimReply CSimModule::ReadModuleInfo(CDataCursor &data, CSimNetwork &)
{
    data.End();
    return SimReply::Data(m_misText);
}

SimReply CSimModule::Reset(CDataCursor &data, CSimNetwork &network)
{
    data.End();
    // The module hands the reset to the network under its own address and changes nothing here
    // itself.
    network.Reset(m_state.address);
    return SimReply::Ack();
}

// Acknowledged without storing anything; only stray data makes it fail.
SimReply CSimModule::Snapshot(CDataCursor &data, CSimNetwork &)
{
    data.End();
    return SimReply::Ack();
}

} // namespace vxsim
