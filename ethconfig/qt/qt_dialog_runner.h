// Shows the configurator's dialogs with Qt, modally over the active window.
#ifndef VX_ETHCONFIG_QT_DIALOG_RUNNER_H
#define VX_ETHCONFIG_QT_DIALOG_RUNNER_H

#include <ethconfig/dialog_context.h>

#include <functional>
#include <string_view>

class QDialog;

namespace vxecfg {

class CQtDialogRunner : public IDialogRunner {
public:
    // Told "shown" once a dialog is up and its events can run, and
    // "refreshed" after each refresh of the devices list.
    using Observer = std::function<void(QDialog &dialog, std::string_view event)>;

    bool RunDevices(CNetworkDevicesDialog &dialog) override;
    bool RunProperties(CVX2400Properties &sheet) override;
    bool RunSuggest(CSuggestSettingsDialog &dialog) override;

    void SetObserver(Observer observer) { m_observer = std::move(observer); }
    void Notify(QDialog &dialog, std::string_view event)
    {
        if (m_observer)
            m_observer(dialog, event);
    }

private:
    Observer m_observer;
};

} // namespace vxecfg

#endif
