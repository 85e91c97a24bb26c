// A module configurator: the settings a module keeps in its own memory
// (attributes and ranges, watchdog, power-up values, deadband, factory flag)
// and what finding devices needs (module list, module information), for one
// communication resource. Dialogs make one per operation and delete it.
//
// Every operation answers a status; this base answers 32800 from all of them.
// Record arguments are the caller's device record variable; reads store their
// results in its appended elements, in the text forms of the setting holders.
#ifndef VX_CONFIGURATORS_CONFIGURATOR_H
#define VX_CONFIGURATORS_CONFIGURATOR_H

#include <span>
#include <string>
#include <string_view>

#include <hsqapi.h>

class CVXWatchdog;
class CVXPUValues;
class CVXDeadband;

class CVXConfigurator {
public:
    // Asks GetHandle for the named resource and throws its status (32830 for a
    // name that is not registered): no configurator exists then.
    explicit CVXConfigurator(std::string commName);
    // Leaves the communication resource alone.
    virtual ~CVXConfigurator();
    CVXConfigurator(const CVXConfigurator &) = delete;
    CVXConfigurator &operator=(const CVXConfigurator &) = delete;

    HSHandle CommResource() const { return m_commResource; }
    const std::string &CommName() const { return m_commName; }

    virtual DWORD ReadModuleId(SAFEARRAY **record, std::string &text);
    virtual DWORD ReadModuleList(int networkAddress, std::string &text);
    virtual DWORD ReadModuleInfo(int moduleAddress, std::string &text);
    // count points; attributeCounts[p]: the attributes of point p's channel type.
    virtual DWORD ReadConfiguration(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record);
    virtual DWORD ReadWatchdog(int count, std::span<const WORD> attributeCounts, SAFEARRAY **record);
    virtual DWORD ReadFactoryFlag(SAFEARRAY **record);
    virtual DWORD ReadPowerupValues(SAFEARRAY **record);
    virtual DWORD ReadDeadband(SAFEARRAY **record);
    virtual DWORD ReadFirmwareRevision(SAFEARRAY **record, std::string &text);
    virtual DWORD WriteConfiguration(std::string_view table, SAFEARRAY **record);
    virtual DWORD WriteWatchdog(const CVXWatchdog *watchdog, SAFEARRAY **record, DWORD reserved);
    virtual DWORD SetWatchdogDelay(DWORD delayMs, SAFEARRAY **record);
    virtual DWORD SetModuleWatchdog(DWORD delayMs, SAFEARRAY **record);
    virtual DWORD SetPowerupWatchdogDelay(DWORD delayMs, SAFEARRAY **record);
    // factory: the module starts in its factory configuration.
    virtual DWORD SetFactoryFlag(BOOL factory, SAFEARRAY **record);
    virtual DWORD WritePowerupValues(const CVXPUValues *values, SAFEARRAY **record);
    virtual DWORD WriteDeadband(const CVXDeadband *deadband, SAFEARRAY **record);
    virtual DWORD Reset(SAFEARRAY **record);
    virtual DWORD Snapshot(SAFEARRAY **record);
    virtual DWORD Persist(SAFEARRAY **record);

private:
    std::string m_commName;
    HSHandle m_commResource = 0;
};

#endif
