// The device dialog's hardware buttons and the name keyword: Reset,
// Snapshot, Channel Configuration (after the module id check and the
// device-versus-file comparison) and the firmware line of "LANTERNS".
#include "dialogmodels/device_dialog.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_tables.h>

#include "core/status.h"
#include "dialogmodels/channel_run.h"
#include "dialogmodels/device_actions.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"
#include "ui/edit_numbers.h"

namespace vx::ui {
namespace {

// Temporary records: Reset and Snapshot give the module no time-out of their
// own, the reads of Channel Configuration and the keyword 100 ms.
constexpr LONG kCommandTimeOutMs = 0;
constexpr LONG kReadTimeOutMs = 100;
constexpr char kFirmwareKeyword[] = "LANTERNS";

// The address as typed; nothing for a text that is not a whole decimal number.
std::optional<long long> TypedAddress(std::string_view text) { return ParseBareInteger(text); }

// Channel Configuration's address rule, which coerces nothing: below 250, a
// network module's ending in 0 and an I/O module's not.
bool AddressFitsKind(std::optional<long long> address, bool network)
{
    return address && *address >= 0 && *address < 250 && ((*address % 10 == 0) == network);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// A temporary record for operations that may replace the array they are
// given; destroyed as it then stands.
class CTempRecord {
public:
    explicit CTempRecord(RecordPtr record) : m_record(record.release()) {}
    ~CTempRecord() { (void)DestroyRecord(m_record); }
    CTempRecord(const CTempRecord &) = delete;
    CTempRecord &operator=(const CTempRecord &) = delete;
    SAFEARRAY **Slot() { return &m_record; }
    SAFEARRAY *Get() const { return m_record; }

private:
    SAFEARRAY *m_record;
};

// A handler's failure is shown, never thrown at the window.
template <class Work> void Guarded(CVxDialogModel &model, Work &&work) noexcept
{
    try {
        work();
    } catch (...) {
        model.ShowFailure(std::current_exception());
    }
}

} // namespace

ConfiguratorMaker CDeviceDialog::HardwareConfigurator() const
{
    return m_hardwareConfigurator ? m_hardwareConfigurator : ResourceConfigurator(m_configuratorName);
}

DWORD CDeviceDialog::CheckModuleId(CVXConfigurator &configurator, SAFEARRAY **record)
{
    return vx::ui::CheckModuleId(configurator, record, m_moduleTypeId, m_channelTypeList,
                                 int(TypedAddress(m_address).value_or(0)));
}

DWORD CDeviceDialog::CompareWithDevice(SAFEARRAY **record)
{
    const ModulePtr module = HeldModule();
    if (!module)
        return HS_GENERAL_ERROR;
    return vx::ui::CompareWithDevice(record, *module, m_configuratorName, HardwareConfigurator(), Dialogs());
}

void CDeviceDialog::OnReset()
{
    Guarded(*this, [&] {
        WaitCursor wait(UI());
        if (!UpdateData(true))
            return;
        const std::unique_ptr<CVXConfigurator> configurator = MakeConfiguratorOrSay(UI(), HardwareConfigurator());
        if (!configurator)
            return;
        CTempRecord record(BuildTemporaryRecord(m_recordVersion, kCommandTimeOutMs));
        ResetModule(UI(), *configurator, record.Slot(), IsNetworkModule(), m_factory);
    });
}

void CDeviceDialog::OnSnapshot()
{
    Guarded(*this, [&] {
        if (!UpdateData(true) || !AskSnapshot(UI()))
            return;
        const std::unique_ptr<CVXConfigurator> configurator = MakeConfiguratorOrSay(UI(), HardwareConfigurator());
        if (!configurator)
            return;
        CTempRecord record(BuildTemporaryRecord(1, kCommandTimeOutMs));
        SnapshotModule(UI(), *configurator, record.Slot());
    });
}

void CDeviceDialog::OnNameChange()
{
    Guarded(*this, [&] {
        if (!IsNetworkModule())
            return;
        if (Upper(Name()) != kFirmwareKeyword) {
            HideFirmwareLine();
            return;
        }
        if (!UpdateData(true))
            return;
        const std::unique_ptr<CVXConfigurator> configurator = MakeConfiguratorOrSay(UI(), HardwareConfigurator());
        if (!configurator) {
            HideFirmwareLine();
            return;
        }
        CTempRecord record(BuildTemporaryRecord(1, kReadTimeOutMs));
        ShowFirmwareLine("Firmware '" + ReadFirmwareText(*configurator, record.Slot()) + "'");
    });
}

void CDeviceDialog::OnChannelConfiguration()
{
    Guarded(*this, [&] {
        if (!UpdateData(true))
            return;
        // The slots the user chose may differ from the file's (33158 here):
        // whether they are the module's is the module id check's to say.
        DWORD resolved = 0;
        const ModulePtr module = ResolveModule(resolved);
        if (!module)
            ThrowStatus(HS_GENERAL_ERROR);
        const bool network = module->IsNetworkModule();
        if (!AddressFitsKind(TypedAddress(m_address), network)) {
            Message(network ? IDS_NETWORK_ADDRESS_RULE : IDS_IO_ADDRESS_RULE, IDS_CAPTION_ERROR,
                    MessageIcon::Exclamation);
            m_focusRequest = IDC_DEV_ADDRESS;
            return;
        }

        CTempRecord record(BuildTemporaryRecord(1, kReadTimeOutMs));
        const auto refuse = [&](DWORD status) {
            if (status == VX_MODULE_TYPE_MISMATCH)
                Message(IDS_MODULE_TYPE_MISMATCH, IDS_CAPTION_ERROR, MessageIcon::Exclamation);
            else
                ShowModuleFailure(UI(), status);
        };
        bool offline = false;
        {
            const std::unique_ptr<CVXConfigurator> configurator =
                MakeConfiguratorOrSay(UI(), HardwareConfigurator());
            if (!configurator)
                return;
            const DWORD checked = CheckModuleId(*configurator, record.Slot());
            if (checked == HS_TIMEOUT)
                offline = true;
            else if (checked) {
                refuse(checked);
                return;
            }
        }
        if (!offline) {
            const DWORD compared = CompareWithDevice(record.Slot());
            if (compared == HS_CANCELLED)
                return;
            if (compared == HS_TIMEOUT)
                offline = true;
            else if (compared) {
                refuse(compared);
                return;
            }
        }

        if (CRecordReader(record.Get()).TextFromEnd(kDeviceConfigurationTable).value_or("").empty()) {
            // Into the temporary record only; the held table stays as it was.
            const std::string held = m_configurationTable;
            BuildDefaultConfigurationTable(*module, record.Get());
            m_configurationTable = held;
        }
        const ChannelDialogRequest request{m_configuratorName, Name(), record.Slot(), m_itemTree, offline};
        if (!RunChannelDialog(Dialogs(), request))
            return;
        // They reach the device record only through OK.
        const DeviceSettingTexts edited = DeviceSettingTexts::Of(record.Get());
        m_configurationTable = edited.configurationTable;
        m_watchdogSettings = edited.watchdog;
        m_powerupSettings = edited.powerup;
        m_deadbandSettings = edited.deadband;
    });
}

} // namespace vx::ui
