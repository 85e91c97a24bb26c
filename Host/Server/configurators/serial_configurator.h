// The configurator of serial network modules and their I/O modules: every
// operation is a raw command item read or written on a temporary device made
// from the caller's device record.
#ifndef VX_CONFIGURATORS_SERIAL_CONFIGURATOR_H
#define VX_CONFIGURATORS_SERIAL_CONFIGURATOR_H

#include <string>

#include "configurators/configurator.h"

class CVXSerialConfigurator : public CVXConfigurator {
public:
    using CVXConfigurator::CVXConfigurator;

    DWORD ReadModuleId(SAFEARRAY **record, std::string &text) override;
    // A temporary object that cannot be added is thrown as its status.
    DWORD ReadModuleList(int networkAddress, std::string &text) override;
    DWORD ReadModuleInfo(int moduleAddress, std::string &text) override;
    // At most 16 points of at most 16 attributes each are asked for; a reply
    // the attribute holder refuses gives 33152 and leaves the record alone.
    DWORD ReadConfiguration(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record) override;
    DWORD ReadWatchdog(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record) override;
    DWORD ReadFactoryFlag(SAFEARRAY **record) override;
    DWORD ReadPowerupValues(SAFEARRAY **record) override;
    DWORD ReadDeadband(SAFEARRAY **record) override;
    DWORD ReadFirmwareRevision(SAFEARRAY **record, std::string &text) override;
    // Only a table the attribute holder reads (hex digits, whole fields) is sent.
    DWORD WriteConfiguration(std::string_view table, SAFEARRAY **record) override;
    DWORD WriteWatchdog(const CVXWatchdog *watchdog, SAFEARRAY **record, DWORD reserved) override;
    // Delays go in 10 ms units, at most 0xFFFF of them.
    DWORD SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record) override;
    DWORD SetModuleWatchdog(DWORD delayMs, SAFEARRAY **record) override;
    DWORD SetPowerupWatchdogDelay(DWORD delayMs, SAFEARRAY **record) override;
    DWORD SetFactoryFlag(BOOL factory, SAFEARRAY **record) override;
    DWORD WritePowerupValues(const CVXPUValues *values, SAFEARRAY **record) override;
    // Serial modules take no deadband: 32800.
    DWORD WriteDeadband(const CVXDeadband *deadband, SAFEARRAY **record) override;
    DWORD Reset(SAFEARRAY **record) override;
    DWORD Snapshot(SAFEARRAY **record) override;
    // Serial modules keep what they are sent: 0, nothing sent.
    DWORD Persist(SAFEARRAY **record) override;

    // Writes one command address on a temporary device made from the record:
    // its acknowledgement, or the first failure.
    DWORD SendCommand(SAFEARRAY **record, const std::string &address);
};

#endif
