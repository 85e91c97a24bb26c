/*
 * Gives each operation of a module configurator a default that does no work and answers
 * HS_GENERAL_ERROR, so a derived class overrides just what its kind of module supports and a plain
 * base object refuses every request. The constructor is the one part that does something: it
 * resolves the resource name to a handle, which CommResource() then hands to the derived classes
 * for their exchanges. The defaults leave records and texts as the caller passed them.
 */
#include "configurators/configurator.h"

#include <utility>

#include "core/status.h"

CVXConfigurator::CVXConfigurator(std::string commName) : m_commName(std::move(commName))
{
    // The name has already been moved into the member, so the lookup must use m_commName, not the
    // parameter. Any status but 0 is thrown.
    if (const DWORD st = GetHandle(m_commName.c_str(), nullptr, nullptr, &m_commResource))
        ThrowStatus(st);
}

CVXConfigurator::~CVXConfigurator() = default;

DWORD CVXConfigurator::ReadModuleId(SAFEARRAY **, std::string &) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadModuleList(int, std::string &) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadModuleInfo(int, std::string &) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadConfiguration(int, std::span<const WORD>, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadWatchdog(int, std::span<const WORD>, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadFactoryFlag(SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadPowerupValues(SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadDeadband(SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::ReadFirmwareRevision(SAFEARRAY **, std::string &) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::WriteConfiguration(std::string_view, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::WriteWatchdog(const CVXWatchdog *, SAFEARRAY **, DWORD) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::SetWatchdogDelay(DWORD, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::SetModuleWatchdog(DWORD, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::SetPowerupWatchdogDelay(DWORD, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::SetFactoryFlag(BOOL, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::WritePowerupValues(const CVXPUValues *, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::WriteDeadband(const CVXDeadband *, SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::Reset(SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::Snapshot(SAFEARRAY **) { return HS_GENERAL_ERROR; }
DWORD CVXConfigurator::Persist(SAFEARRAY **) { return HS_GENERAL_ERROR; }
