/*
 * Configures serial modules by sending one-letter commands through a temporary device that lives
 * for a single operation. RawCommand joins the expected reply, the command letter and any data;
 * reads hand the reply to a setting holder and store the outcome in the caller's record, while
 * writes expect an acknowledgement. Settings that are written under two letters stop at the first
 * failure, so the second command goes out only after the first succeeded. Nearly all operations
 * run inside CatchAll, which makes a status of whatever the temporary device throws.
 */
#include "configurators/serial_configurator.h"

#include <algorithm>
#include <optional>

#include <platform/hex.h>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "configurators/serial_exchange.h"
#include "mis/modulemap.h"
#include "mis/settings_attrib.h"
#include "mis/settings_deadband.h"
#include "mis/settings_puvalues.h"
#include "mis/settings_watchdog.h"
#include "strings/status_codes.h"

namespace {

// Replies read up to their terminator get the largest buffer a raw read fills.
constexpr size_t kTextReplySize = 4096;
// Module id and firmware revision: 4 characters in a buffer with room to spare.
constexpr size_t kWordReplySize = 14;
// Attributes and points the 16-bit masks of a configuration request can name.
constexpr int kMaxChannels = 16;
// The power-up reply: one value field per channel record, the first at 38.
constexpr size_t kPowerupFirstField = 38;
constexpr size_t kPowerupFieldStep = 30;
// Delays travel in 10 ms units as four hex digits.
constexpr DWORD kMaxDelayUnits = 0xFFFF;

// These stand where RawCommand takes the expected reply. Writes use the first; reads whose reply
// length is not known beforehand use the second, and the other reads give a ReplyLength.
constexpr const char *kAcknowledged = "0000";
constexpr const char *kToTerminator = "????";

std::optional<WORD> HexField(std::string_view reply, size_t at)
{
    // Checked before substr, which throws for a start beyond the end of the text.
    if (reply.size() < at + 4)
        return std::nullopt;
    const std::optional<DWORD> value = ParseHexNumber(reply.substr(at, 4));
    if (!value)
        return std::nullopt;
    return WORD(*value);
}

// 5000 ms becomes 500 units, "01F4". Division rounds down, so 1 to 9 ms travel as 0, and anything
// from 655350 ms up is held at FFFF.
std::string DelayData(DWORD delayMs) { return Hex4(std::min(delayMs / 10, kMaxDelayUnits)); }

// Points of these kinds carry one bit each; a point of any other kind carries a whole value.
bool IsDiscreteKind(WORD kind) { return kind == 0 || kind == 1; }

// Points the holders and the 16-bit masks can name.
int PointsOf(const CModule &module) { return std::min<int>(module.GetPointCount(), kMaxChannels); }

// Fills values from a power-up reply: a discrete channel's width of points
// shares one field as bits, any other point has a field of its own.
bool ParsePowerupFields(const CModule &module, std::string_view reply, CVXPUValues &values)
{
    const int points = PointsOf(module);
    size_t field = 0;
    // The field number grows once per turn, the point number by the points the field covers.
    // Fields lie at 38, 68, 98 and so on.
    for (int p = 0; p < points; ++field) {
        const std::optional<WORD> value = HexField(reply, kPowerupFirstField + field * kPowerupFieldStep);
        if (!value)
            return false;
        const WORD kind = module.GetPointKind(p);
        if (!IsDiscreteKind(kind)) {
            values.SetValue(p++, *value);
            continue;
        }
        const CChannel *channel = module.FindChannel(module.GetPointType(p));
        // A channel that is unknown or has no width counts as one point, or the loop would not
        // move on.
        const int width = channel && channel->GetWidth() > 0 ? channel->GetWidth() : 1;
        // Bit 0 belongs to the field's first point: a value of 0005 over a width of 8 sets points
        // 0 and 2 and clears the other six. A width reaching past the last point is cut there.
        for (int j = 0; j < width && p < points; ++j, ++p)
            values.SetValue(p, (*value >> j) & 1u ? 1 : 0);
    }
    return true;
}

} // namespace

// The address argument is the finished command text from RawCommand. Used by the operations that
// need one command and nothing from the reply but its status.
DWORD CVXSerialConfigurator::SendCommand(SAFEARRAY **record, const std::string &address)
{
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***command***# device", CopyDeviceRecord(record), "***command***#");
        return device.Write(address);
    });
}

DWORD CVXSerialConfigurator::ReadModuleId(SAFEARRAY **record, std::string &text)
{
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***midd***#", CopyDeviceRecord(record), "***midio***#");
        std::string reply;
        const DWORD st = device.Read(RawCommand(ReplyLength(4), 'A'), kWordReplySize, false, reply);
        // The text changes only on success. Taking the first four characters drops anything beyond
        // the id and accepts a shorter reply as it is.
        if (st == 0)
            text = reply.substr(0, 4);
        return st;
    });
}

DWORD CVXSerialConfigurator::ReadFirmwareRevision(SAFEARRAY **record, std::string &text)
{
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***midd***#", CopyDeviceRecord(record), "***midio***#");
        std::string reply;
        const DWORD st = device.Read(RawCommand(ReplyLength(4), 'e'), kWordReplySize, false, reply);
        // As with the module id, a failed read leaves the caller's text alone.
        if (st == 0)
            text = reply.substr(0, 4);
        return st;
    });
}

// Unlike the other exchanges this one has no CatchAll, so what the temporary device's constructor
// throws reaches the caller, while a failed Read is returned as a status.
DWORD CVXSerialConfigurator::ReadModuleList(int networkAddress, std::string &text)
{
    // The caller's guard shows a temporary object that could not be added;
    // the device is gone again before the status leaves.
    CTempSerialDevice device(CommResource(), "***mids device***#",
                             NewDeviceRecord(networkAddress, 1, 5000, CommName()), "***mids iopoint***#");
    std::string reply;
    const DWORD st = device.Read(RawCommand(kToTerminator, 'B'), kTextReplySize, true, reply);
    if (st == 0)
        text = reply;
    return st;
}

DWORD CVXSerialConfigurator::ReadModuleInfo(int moduleAddress, std::string &text)
{
    return CatchAll([&] {
        // The device record is made from the module's address, so no record is needed from the
        // caller.
        CTempSerialDevice device(CommResource(), "***MIS device***#", NewDeviceRecord(moduleAddress, 0, 0, "mis comm"),
                                 "***MIS iopoint***#");
        std::string reply;
        const DWORD st = device.Read(RawCommand(kToTerminator, 'C'), kTextReplySize, true, reply);
        if (st == 0)
            text = reply;
        return st;
    });
}

DWORD CVXSerialConfigurator::ReadConfiguration(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record)
{
    // The masks below have 16 bits, so more points than that cannot be asked for.
    const int points = std::clamp(count, 0, kMaxChannels);
    if (points == 0)
        return 0;
    // The request is a mask of points, then an attribute mask and a "1" for each point, highest
    // point first. Two points with 3 and 2 attributes give "0003", "00031", "00071".
    std::string request = Hex4((1u << points) - 1);
    size_t length = 0;
    for (int p = points - 1; p >= 0; --p) {
        // A point with no entry in attributeCounts asks for no attributes, giving mask 0000, and
        // its two range characters alone.
        const unsigned attributes =
            size_t(p) < attributeCounts.size() ? std::min<unsigned>(attributeCounts[size_t(p)], kMaxChannels) : 0;
        request += Hex4((1u << attributes) - 1);
        request += '1';
        // Two characters for each attribute and two for the range; the two points above make (4 +
        // 2) + (6 + 2) = 14.
        length += 2 * attributes + 2;
    }
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***attrib device***#", CopyDeviceRecord(record),
                                 "***attrib iopoint***#");
        std::string reply;
        if (const DWORD st = device.Read(RawCommand(ReplyLength(length), 'E', request), length + 10, false, reply))
            return st;
        CVXAttrib attrib;
        // The reply is cut to the length that was asked for, and is parsed along with the request,
        // whose masks tell which fields it holds.
        if (reply.size() < length || !attrib.ParseReply(request, std::string_view(reply).substr(0, length)))
            return VX_UNKNOWN_SERVER_ERROR;
        return PutTailText(record, kDeviceConfigurationTable, attrib.BuildText()) ? 0 : DWORD(HS_GENERAL_ERROR);
    });
}

DWORD CVXSerialConfigurator::ReadWatchdog(int, std::span<const WORD>, SAFEARRAY **record)
{
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***wdg device***#", CopyDeviceRecord(record), "***wdg iopoint***#");
        std::string reply;
        if (const DWORD st = device.Read(RawCommand(kToTerminator, 'U'), kTextReplySize, true, reply))
            return st;
        CVXWatchdog watchdog;
        // Parsed before anything is stored, so a malformed reply does not get into the record.
        if (!watchdog.ParseText(reply))
            return VX_UNKNOWN_SERVER_ERROR;
        // Checked once here, because the results of the three stores below are not looked at.
        if (!HasDeviceTail(record))
            return DWORD(HS_GENERAL_ERROR);
        PutTailText(record, kDeviceWatchdogSettings, reply);
        PutTailInteger(record, kDeviceWatchdogMode, VT_I2, watchdog.IsEnabled() ? 1 : 0);
        // The module counts in units of 10 ms, the record in ms: 500 becomes 5000.
        PutTailInteger(record, kDeviceWatchdogDelay, VT_I4, long(watchdog.GetDelay()) * 10);
        return DWORD(0);
    });
}

DWORD CVXSerialConfigurator::ReadFactoryFlag(SAFEARRAY **record)
{
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***pow device***#", CopyDeviceRecord(record), "***pow iopoint***#");
        std::string reply;
        if (const DWORD st = device.Read(RawCommand(ReplyLength(1), 'Y'), kWordReplySize, true, reply))
            return st;
        // Only 0 and 1 are configurations; any other digit reads as 0.
        const long startup = !reply.empty() && reply[0] == '1' ? 1 : 0;
        return PutTailInteger(record, kDeviceStartupConfig, VT_I2, startup) ? 0 : DWORD(HS_GENERAL_ERROR);
    });
}

DWORD CVXSerialConfigurator::ReadPowerupValues(SAFEARRAY **record)
{
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***pow device***#", CopyDeviceRecord(record), "***pow iopoint***#");
        std::string reply;
        if (const DWORD st = device.Read(RawCommand(kToTerminator, 'm'), kTextReplySize, false, reply))
            return st;
        // The reply opens with the power-up watchdog delay in units of 10 ms; the values of the
        // points come further on.
        const std::optional<WORD> delay = HexField(reply, 0);
        if (!delay)
            return VX_UNKNOWN_SERVER_ERROR;
        // Stays without a value for a module that has no I/O, so that only the delay is stored and
        // the settings element keeps its content.
        std::optional<std::string> settings;
        if (module->IsIOModule()) {
            CVXPUValues values;
            values.Init(module.get());
            if (!ParsePowerupFields(*module, reply, values))
                return VX_UNKNOWN_SERVER_ERROR;
            settings = values.BuildElement();
        }
        // All parsing is done by now, so a bad reply leaves both elements unchanged.
        if (!HasDeviceTail(record))
            return DWORD(HS_GENERAL_ERROR);
        PutTailInteger(record, kDevicePowerupWatchdogDelay, VT_I4, long(*delay) * 10);
        if (settings)
            PutTailText(record, kDevicePowerupSettings, *settings);
        return DWORD(0);
    });
}

DWORD CVXSerialConfigurator::ReadDeadband(SAFEARRAY **record)
{
    const ModulePtr module = ModuleOf(record);
    if (!module)
        return HS_GENERAL_ERROR;
    return CatchAll([&] {
        CVXDeadband deadband;
        deadband.Init(module.get(), "");
        return PutTailText(record, kDeviceDeadbandConfiguration, deadband.BuildText()) ? 0 : DWORD(HS_GENERAL_ERROR);
    });
}

DWORD CVXSerialConfigurator::WriteConfiguration(std::string_view table, SAFEARRAY **record)
{
    // A table from a file reaches the wire only in the form the module reads.
    CVXAttrib check;
    // Parsing serves purely as a check; the caller's own text is what is sent.
    if (!check.ParseText(table))
        return HS_GENERAL_ERROR;
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***dwa***#", CopyDeviceRecord(record), "***ipwa***#");
        // The same table goes out under both letters, and "f" follows only once "D" has succeeded.
        if (const DWORD st = device.Write(RawCommand(kAcknowledged, 'D', table)))
            return st;
        return device.Write(RawCommand(kAcknowledged, 'f', table));
    });
}

DWORD CVXSerialConfigurator::WriteWatchdog(const CVXWatchdog *watchdog, SAFEARRAY **record, DWORD)
{
    const ModulePtr module = ModuleOf(record);
    if (!module || !watchdog)
        return HS_GENERAL_ERROR;
    const int points = PointsOf(*module);
    unsigned outputs = 0;
    for (int p = 0; p < points; ++p) {
        const WORD kind = module->GetPointKind(p);
        if (kind > 5)
            return VX_UNKNOWN_SERVER_ERROR; // checked before anything is sent
        // Odd kinds are outputs. With points 0 to 3 of kind 0 and 4 to 7 of kind 1 the mask is
        // 00F0.
        if (kind % 2 == 1)
            outputs |= 1u << p;
    }
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***dwdg***#", CopyDeviceRecord(record), "***ipwdg***#");
        const std::string enable = watchdog->FormatEnableMask();
        // The last four characters of the enable text are used; a shorter text is taken whole, as
        // the test keeps the unsigned subtraction from wrapping.
        const std::string data = Hex4(outputs) + enable.substr(enable.size() >= 4 ? enable.size() - 4 : 0);
        if (const DWORD st = device.Write(RawCommand(kAcknowledged, 'T', data)))
            return st;
        if (const DWORD st = device.Write(RawCommand(kAcknowledged, 'k', data)))
            return st;
        // Walks through runs of neighbouring points of the same kind. Kinds 1,1,1,1,3,3 make two
        // runs: points 0 to 3 go out with "R" and "i", points 4 and 5 with "S" and "j".
        for (int first = 0; first < points;) {
            const WORD kind = module->GetPointKind(first);
            int last = first;
            while (last + 1 < points && module->GetPointKind(last + 1) == kind)
                ++last;
            std::string values;
            // Stays 0 for the input kinds 0, 2 and 4, whose runs are passed over without a
            // command.
            char set = 0, store = 0;
            if (kind == 1) {
                values = watchdog->FormatNonZero(first, last);
                set = 'R';
                store = 'i';
            } else if (kind == 3 || kind == 5) {
                values = watchdog->FormatValues(first, last);
                set = 'S';
                store = 'j';
            }
            if (set) {
                // A failure ends the operation here; runs already sent are not taken back.
                if (const DWORD st = device.Write(RawCommand(kAcknowledged, set, values)))
                    return st;
                if (const DWORD st = device.Write(RawCommand(kAcknowledged, store, values)))
                    return st;
            }
            first = last + 1;
        }
        return DWORD(0);
    });
}

DWORD CVXSerialConfigurator::SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record)
{
    // The three delay operations differ in nothing but the command letter; each converts ms to
    // units through DelayData.
    return SendCommand(record, RawCommand(kAcknowledged, 'Q', DelayData(delayMs)));
}

DWORD CVXSerialConfigurator::SetModuleWatchdog(DWORD delayMs, SAFEARRAY **record)
{
    return SendCommand(record, RawCommand(kAcknowledged, 'l', DelayData(delayMs)));
}

DWORD CVXSerialConfigurator::SetPowerupWatchdogDelay(DWORD delayMs, SAFEARRAY **record)
{
    return SendCommand(record, RawCommand(kAcknowledged, 'V', DelayData(delayMs)));
}

DWORD CVXSerialConfigurator::SetFactoryFlag(BOOL factory, SAFEARRAY **record)
{
    // The digit is the reverse of the flag: "0" asks for the factory configuration, in line with
    // ReadFactoryFlag, which stores 1 for the other one.
    return SendCommand(record, RawCommand(kAcknowledged, 'X', factory ? "0" : "1"));
}

DWORD CVXSerialConfigurator::WritePowerupValues(const CVXPUValues *values, SAFEARRAY **record)
{
    if (!values)
        return HS_GENERAL_ERROR;
    // An empty part (no points) is as much nothing to write as a zero mask.
    const auto wanted = [](const std::string &part) { return !part.empty() && !part.starts_with("0000"); };
    // Both texts are built before the temporary device is made, and each starts with a four-digit
    // mask of the points it covers.
    const std::string analog = values->BuildAnalog();
    const std::string discrete = values->BuildDiscrete();
    return CatchAll([&] {
        CTempSerialDevice device(CommResource(), "***dpuv***#", CopyDeviceRecord(record), "***ipuv***#");
        // The analog part goes first, and if it fails the discrete part is not sent. With neither
        // wanted the answer is 0 and no command goes out.
        if (wanted(analog))
            if (const DWORD st = device.Write(RawCommand(kAcknowledged, 'g', analog)))
                return st;
        if (wanted(discrete))
            return device.Write(RawCommand(kAcknowledged, 'h', discrete));
        return DWORD(0);
    });
}

DWORD CVXSerialConfigurator::WriteDeadband(const CVXDeadband *, SAFEARRAY **) { return HS_GENERAL_ERROR; }

DWORD CVXSerialConfigurator::Reset(SAFEARRAY **record) { return SendCommand(record, RawCommand(kAcknowledged, 'Z')); }

DWORD CVXSerialConfigurator::Snapshot(SAFEARRAY **record)
{
    return SendCommand(record, RawCommand(kAcknowledged, 'W'));
}

DWORD CVXSerialConfigurator::Persist(SAFEARRAY **) { return 0; }
