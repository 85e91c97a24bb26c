// Serial items: identification of the module behind a device (its type id,
// the ranges of its channels for scaling) and the watchdog armed on first use.
#include "product/serial_items.h"

#include "core/registries.h"
#include "core/status.h"
#include "mis/hexcodec.h"
#include "mis/settings_attrib.h"
#include "product/serial_item_helpers.h"
#include "serial/serial_wire.h"

using vxserial::Hex4;

// Compares the four hexadecimal digits of the reply with the configured module type. Digits that
// do not parse count as a mismatch.
DWORD CVXSerialIOPoint::CheckModuleId(CSerialWire &wire, CVXSerialDevice &device)
{
    if (DWORD st = wire.Send(BuildFrame(BYTE(device.AddressNumber()), 'A')); st != 0)
        return st;
    CWireReply reply;
    if (DWORD st = wire.ReadReply(0, 4, reply); st != 0)
        return st;
    const auto id = ParseHexNumber(reply.data);
    return id && *id == device.ModuleTypeId() ? 0 : VX_MODULE_IDENTIFY_ERROR;
}

// Fills the device's scaling table, which DecodeValues and EncodeValues use for analog values.
// Without points or a module there is nothing to scale, and that is a success.
DWORD CVXSerialIOPoint::ReadChannelRanges(CSerialWire &wire, CVXSerialDevice &device)
{
    // The channel mask has 16 bits. Four points give the mask "000F", followed by four "00001"
    // groups.
    const int n = std::min<int>(device.PointCount(), 16);
    if (n == 0 || !device.Module())
        return 0;
    // Every point: attribute mask 0000 and range flag 1.
    std::string request = Hex4((1u << n) - 1);
    for (int p = 0; p < n; ++p)
        request += "00001";
    if (DWORD st = wire.Send(BuildFrame(BYTE(device.AddressNumber()), 'E', request)); st != 0)
        return st;
    CWireReply reply;
    // Two characters come back per point, as no attribute bytes were requested.
    if (DWORD st = wire.ReadReply(0, size_t(2 * n), reply); st != 0)
        return st;
    CVXAttrib attrib;
    if (!attrib.ParseReply(request, reply.data))
        return VX_BAD_CHECKSUM; // a reply that does not parse counts as damaged
    const CModule &module = *device.Module();
    for (int p = n - 1; p >= 0; --p) {
        const CChannel *channel = module.FindChannel(module.GetPointType(p));
        const CRange *range = channel ? channel->FindRange(attrib.GetRange(p)) : nullptr;
        // A point whose range the module description does not know keeps its previous scaling
        // entry.
        if (!range)
            continue;
        device.Scaling()[size_t(p)] = {range->GetEncoding() > 3 ? 1u : 0u, range->GetMin(), range->GetMax(),
                                       range->GetEncoding()};
    }
    return 0;
}

DWORD CVXSerialIOPoint::ArmWatchdogOnUse(CSerialWire &wire, CVXSerialDevice &device)
{
    // Copy what the search needs while the registry lock is held.
    const int networkAddress = device.AddressNumber() - device.AddressNumber() % 10;
    bool found = false;
    bool foundSerial = false;
    DWORD networkDelayMs = 0;
    DeviceRegistry().ForEachDeviceOf(device.CommMgr().get(), [&](const std::shared_ptr<CDevice> &d) {
        if (found || d->Address() != std::to_string(networkAddress))
            return;
        found = true;
        if (auto *serial = dynamic_cast<CVXSerialDevice *>(d.get())) {
            foundSerial = true;
            networkDelayMs = serial->WatchdogDelayMs();
        }
    });
    auto exchange = [&wire](const std::string &frame) -> DWORD {
        if (DWORD st = wire.Send(frame); st != 0)
            return st;
        return wire.ReadAckAndTerminator();
    };
    const bool onUse = device.WatchdogMode() == 2;
    if (onUse) {
        if (DWORD st = exchange(BuildFrame(BYTE(device.AddressNumber()), 'Q', "0014")); st != 0)
            return st;
    }
    // Having no device at the network address is no error. The device's own watchdog command has
    // gone out by then.
    if (!found)
        return 0;
    if (!foundSerial)
        return HS_UNKNOWN_ERROR;
    // The delay is sent in units of 10 ms: 5000 ms becomes 500, or "01F4". The cap is needed
    // because Hex4 keeps just the low 16 bits, so a longer delay would wrap to a short one.
    if (onUse)
        return exchange(BuildFrame(BYTE(networkAddress), 'Q', Hex4(std::min<DWORD>(networkDelayMs / 10, 0xFFFF))));
    return 0;
}

// Runs the steps in order and stops at the first failure. The type is checked first because the
// ranges are looked up in that module's description. Clearing the pending flag is left to ReadData
// and WriteData.
DWORD CVXSerialIOPoint::Identify(CSerialWire &wire, CTask &task, CVXSerialDevice &device)
{
    wire.Purge();
    // Raw items talk to the device without a type check or scaling.
    if (m_raw)
        return 0;
    DWORD st = CheckModuleId(wire, device);
    if (st == 0)
        st = ReadChannelRanges(wire, device);
    if (st == 0)
        st = ArmWatchdogOnUse(wire, device);
    if (st != 0) {
        task.SetDataStatus(DATA_BAD);
        return st;
    }
    // Drops leftover input so that the data command's reply is not mixed with it.
    wire.Purge();
    return 0;
}
