// "Network Devices": the Ethernet network modules that answered a
// discovery, listed by serial number; opens a module's properties and, for
// DoSelectDialog, gives back the one chosen.
#ifndef VX_ETHCONFIG_NETWORK_DEVICES_H
#define VX_ETHCONFIG_NETWORK_DEVICES_H

#include <ethconfig/dialog_context.h>

#include <chrono>
#include <list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vxecfg {

class CNetworkDevicesDialog : public CConfigDialogModel {
public:
    static constexpr UINT kRefreshTimer = 1234;
    static constexpr std::chrono::milliseconds kRefreshDelay{100};
    static constexpr size_t kAddressLimit = 20;
    enum ViewMode { kList = 0, kDetails = 1 };

    struct Row {
        CEthernetCfg *record;
        std::string columns[4]; // IP address or "Unconfigured", serial, model, comment
    };

    // browseOnly: no OK button, Cancel reads "Quit", nothing is chosen.
    CNetworkDevicesDialog(CDialogContext &context, bool browseOnly);

    static std::span<const ControlTip> Tooltips();
    static std::span<const std::string_view> ColumnTitles();

    // timerStarted: the view set the one-shot first-refresh timer; without
    // one the first Refresh runs at once.
    bool OnInit(bool timerStarted);
    void OnTimer(UINT id);
    void Refresh();
    void SetViewMode(int mode) { m_viewMode = mode; }
    void Select(std::optional<size_t> row);
    void DoubleClick();
    void DeviceProperties();
    // Gives false when the dialog stays open.
    bool OnOK();

    bool BrowseOnly() const { return m_browseOnly; }
    std::string CancelText() const;
    int ViewMode() const { return m_viewMode; }
    const std::vector<Row> &Rows() const { return m_rows; }
    // Counts the refreshes, so a view knows when to rebuild its list.
    unsigned Generation() const { return m_generation; }
    std::optional<size_t> Selected() const { return m_selected; }
    bool PropertiesEnabled() const { return m_selected.has_value(); }
    const std::string &DeviceAddress() const { return m_deviceAddress; }
    // Set by Refresh and Device Properties: the list should take the focus.
    bool TakeFocusRequest() { return std::exchange(m_focusList, false); }
    // The module chosen with OK.
    const CEthernetCfg &Result() const { return m_result; }

private:
    const bool m_browseOnly;
    std::list<CEthernetCfg> m_records;
    std::vector<Row> m_rows;
    std::optional<size_t> m_selected;
    std::string m_deviceAddress;
    int m_viewMode = kDetails;
    bool m_focusList = false;
    unsigned m_generation = 0;
    bool m_refreshing = false; // the search pumps events, a timer may come in
    CEthernetCfg m_result{};
};

// The body of DoSelectDialog: record null for browse-only; on OK the chosen
// module's fields are copied into it. 1 on OK.
int RunSelectDialog(CDialogContext &context, CEthernetCfg *record);

} // namespace vxecfg

#endif
