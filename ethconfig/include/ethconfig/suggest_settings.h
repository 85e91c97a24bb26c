// "Suggest Network Configuration": proposes a module's settings from a host
// name or address the user reserved, or from a free address of this
// computer's subnet.
#ifndef VX_ETHCONFIG_SUGGEST_SETTINGS_H
#define VX_ETHCONFIG_SUGGEST_SETTINGS_H

#include <ethconfig/dialog_context.h>

#include <span>
#include <string>

namespace vxecfg {

class CSuggestSettingsDialog : public CConfigDialogModel {
public:
    enum Choice { kUseHost = 0, kSearch = 1 };

    explicit CSuggestSettingsDialog(CDialogContext &context);

    static std::span<const ControlTip> Tooltips();

    bool OnInit();
    void SetChoice(int choice) { m_choice = choice; }
    void SetHostName(std::string_view text) { m_hostName = std::string(text); }
    // Gives false (and said why) when the dialog stays open.
    bool OnOK();

    int Choice() const { return m_choice; }
    bool HostEditEnabled() const { return m_choice == kUseHost; }
    const std::string &HostName() const { return m_hostName; }

    // The proposals, in network order.
    uint32_t ipAddress = 0;
    uint32_t dnsServer = 0;
    uint32_t subnetMask = 0;
    uint32_t gateway = 0;
    uint32_t historyServer = 0;
    uint32_t timeServer = 0;

private:
    int m_choice = kUseHost;
    std::string m_hostName;
};

} // namespace vxecfg

#endif
