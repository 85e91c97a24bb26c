/*
 * Fills a list of the modules found by discovery, keeps the user's selection in step with it and
 * hands the chosen module back. Refresh rebuilds m_records and then m_rows, whose pointers lead
 * into m_records, so the two have to be cleared and refilled together. Select keeps m_selected and
 * m_deviceAddress in agreement. RunSelectDialog runs the dialog, and a null record makes it
 * browse-only, in which case OnOK returns false.
 */
#include <ethconfig/network_devices.h>

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>
#include <ethconfig/vx2400_properties.h>

#include <algorithm>
#include <cstdio>

namespace vxecfg {

namespace {

constexpr ControlTip kTips[] = {
    {kIdRefresh, kIdsTipRefresh}, {kIdDeviceProperties, kIdsTipProperties}, {kIdOk, kIdsTipOk},
    {kIdCancel, kIdsTipCancel},   {kIdListView, kIdsTipList},              {kIdDetailsView, kIdsTipDetails},
};

constexpr std::string_view kColumns[] = {"IP Address", "Serial", "Model", "Comment"};

// Drops the top byte, so rows sort by the low 24 bits: 0x41000010 sorts as 0x10.
uint32_t SerialNumber(const CEthernetCfg &r) { return r.serial & 0xFFFFFFu; }

} // namespace

CNetworkDevicesDialog::CNetworkDevicesDialog(CDialogContext &context, bool browseOnly)
    : CConfigDialogModel(kDevicesTemplate, context), m_browseOnly(browseOnly)
{
}

std::span<const ControlTip> CNetworkDevicesDialog::Tooltips() { return kTips; }
std::span<const std::string_view> CNetworkDevicesDialog::ColumnTitles() { return kColumns; }

std::string CNetworkDevicesDialog::CancelText() const
{
    return m_browseOnly ? std::string(EConfigText(kIdsQuit)) : "Cancel";
}

bool CNetworkDevicesDialog::OnInit(bool timerStarted)
{
    m_viewMode = kDetails;
    Select(std::nullopt);
    // With the timer running, the first discovery is left to OnTimer.
    if (!timerStarted)
        Refresh();
    return true;
}

void CNetworkDevicesDialog::OnTimer(UINT id)
{
    if (id == kRefreshTimer)
        Refresh();
}

void CNetworkDevicesDialog::Refresh()
{
    // A nested call would clear m_records while DiscoverModules is still filling it. The guard
    // below resets the flag on every way out, exceptions included.
    if (m_refreshing)
        return;
    m_refreshing = true;
    struct Guard {
        bool &flag;
        ~Guard() { flag = false; }
    } guard{m_refreshing};
    CWaitCursorScope cursor(Context().ui);
    ++m_generation;
    m_rows.clear();
    Select(std::nullopt);
    m_records.clear();
    CentreOverThis();
    Context().engine.DiscoverModules(m_records);
    // Taken by reference because the row keeps a pointer to the list element. The sort below moves
    // rows only, so these pointers stay valid.
    for (CEthernetCfg &r : m_records) {
        Row row{&r, {}};
        row.columns[0] = r.configured ? IpToText(r.ipAddress) : std::string(kUnconfigured);
        row.columns[1] = SerialNumberText(r.serial);
        row.columns[2] = std::string(kModelName);
        row.columns[3] = std::string(BoundedText(r.comment));
        m_rows.push_back(std::move(row));
    }
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row &a, const Row &b) {
        return SerialNumber(*a.record) < SerialNumber(*b.record);
    });
    ++m_generation;
    m_focusList = true;
}

void CNetworkDevicesDialog::Select(std::optional<size_t> row)
{
    // A row beyond the end becomes no selection instead of an invalid index.
    if (row && *row >= m_rows.size())
        row.reset();
    m_selected = row;
    m_deviceAddress = row ? m_rows[*row].columns[0].substr(0, kAddressLimit) : std::string();
}

void CNetworkDevicesDialog::DoubleClick()
{
    if (m_selected)
        DeviceProperties();
}

void CNetworkDevicesDialog::DeviceProperties()
{
    if (!m_selected)
        return;
    CEthernetCfg *record = m_rows[*m_selected].record;
    // Copied before the dialog runs, because Refresh destroys the record that the pointer leads
    // to.
    const uint32_t serial = record->serial;
    const uint32_t ip = record->ipAddress;
    if (RunConfigDialog(Context(), record) == 1)
        Refresh();
    std::optional<size_t> found;
    // Finds the module again after the rows may have been rebuilt. If several rows share the
    // serial, the one with the old address wins; if the address has changed, the last match is
    // taken.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].record->serial != serial)
            continue;
        found = i;
        if (m_rows[i].record->ipAddress == ip)
            break;
    }
    Select(found);
    m_focusList = true;
}

bool CNetworkDevicesDialog::OnOK()
{
    if (m_browseOnly)
        return false;
    if (!m_selected) {
        Message(kSelectAnItem, kSelectCaption, MessageIcon::kWarning);
        return false;
    }
    m_result = *m_rows[*m_selected].record;
    return true;
}

int RunSelectDialog(CDialogContext &context, CEthernetCfg *record)
{
    CNetworkDevicesDialog dialog(context, record == nullptr);
    if (!context.runner.RunDevices(dialog) || !record)
        return 0;
    const CEthernetCfg &chosen = dialog.Result();
    record->locked = chosen.locked;
    std::copy(std::begin(chosen.comment), std::end(chosen.comment), record->comment);
    record->firmwareVersion = chosen.firmwareVersion;
    record->serial = chosen.serial;
    record->ipAddress = chosen.ipAddress;
    record->subnetMask = chosen.subnetMask;
    record->gateway = chosen.gateway;
    record->dnsServer = chosen.dnsServer;
    record->historyServer = chosen.historyServer;
    record->timeServer = chosen.timeServer;
    std::copy(std::begin(chosen.mac), std::end(chosen.mac), record->mac);
    record->configured = chosen.configured;
    return 1;
}

} // namespace vxecfg
