// The configurator of Ethernet network modules and their I/O modules: every
// operation reads or writes named data items of the network module (control
// items) or of the I/O module at the device's address ("^" names), each
// through a temporary device and item made for the one exchange.
#ifndef VX_CONFIGURATORS_ETHERNET_CONFIGURATOR_H
#define VX_CONFIGURATORS_ETHERNET_CONFIGURATOR_H

#include <string>
#include <string_view>

#include "configurators/configurator.h"

class CVXEthernetConfigurator : public CVXConfigurator {
public:
    using CVXConfigurator::CVXConfigurator;

    // The id at the device's position (its Address read as hexadecimal) in
    // the module list; 32828 for a list too short for it, 32800 for an
    // Address that is no hexadecimal number.
    DWORD ReadModuleId(SAFEARRAY **record, std::string &text) override;
    DWORD ReadModuleList(int networkAddress, std::string &text) override;
    DWORD ReadModuleInfo(int moduleAddress, std::string &text) override;
    // The table's groups: a discrete channel's width of points, one point of
    // any other kind; a text too short for them gives 33152.
    DWORD ReadConfiguration(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record) override;
    // count 0: the network module's time-out; else the I/O module's enable
    // flag and settings (the record's delay stays).
    DWORD ReadWatchdog(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record) override;
    DWORD ReadFactoryFlag(SAFEARRAY **record) override;
    // Per-point fields, point 0 first, as the writes send them; a text too
    // short for the module's points gives 33152.
    DWORD ReadPowerupValues(SAFEARRAY **record) override;
    DWORD ReadDeadband(SAFEARRAY **record) override;
    // The text is "Err" unless the revision is read.
    DWORD ReadFirmwareRevision(SAFEARRAY **record, std::string &text) override;
    DWORD WriteConfiguration(std::string_view table, SAFEARRAY **record) override;
    // A holder without settings (shorter than its 10-character head): 32800,
    // nothing written.
    DWORD WriteWatchdog(const CVXWatchdog *watchdog, SAFEARRAY **record, DWORD reserved) override;
    DWORD WritePowerupValues(const CVXPUValues *values, SAFEARRAY **record) override;
    DWORD WriteDeadband(const CVXDeadband *deadband, SAFEARRAY **record) override;
    // The network module (Address "0") takes the time-out in ms, an I/O
    // module only whether its watchdog is on.
    DWORD SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record) override;
    // Ethernet modules have no separate module or power-up watchdog: 0.
    DWORD SetModuleWatchdog(DWORD delayMs, SAFEARRAY **record) override;
    DWORD SetPowerupWatchdogDelay(DWORD delayMs, SAFEARRAY **record) override;
    DWORD SetFactoryFlag(BOOL factory, SAFEARRAY **record) override;
    // Resetting the network module (position 0) resets it as a whole too.
    DWORD Reset(SAFEARRAY **record) override;
    DWORD Snapshot(SAFEARRAY **record) override;
    DWORD Persist(SAFEARRAY **record) override;

    // One exchange of a data item on a temporary device made from the
    // record: the first failing step's status or the exchange's.
    DWORD ReadNumberItem(SAFEARRAY **record, const std::string &name, DWORD *value);
    DWORD WriteNumberItem(SAFEARRAY **record, const std::string &name, DWORD value);
    DWORD ReadTextItem(SAFEARRAY **record, const std::string &name, std::string *text);
    DWORD WriteTextItem(SAFEARRAY **record, const std::string &name, std::string_view text);
};

#endif
