// The Qt face of "Suggest Network Configuration".
#ifndef VX_ETHCONFIG_SUGGEST_VIEW_H
#define VX_ETHCONFIG_SUGGEST_VIEW_H

#include "config_view.h"

#include <ethconfig/suggest_settings.h>

class QLineEdit;
class QRadioButton;

namespace vxecfg {

class CSuggestSettingsView : public CConfigView {
public:
    CSuggestSettingsView(CSuggestSettingsDialog &model, CQtDialogRunner &runner, QWidget *parent);

    void Draw() override;

private:
    // Typed reference beside the base's private one, which knows only CConfigDialogModel. The
    // model must outlive the view.
    CSuggestSettingsDialog &m_model;
    // The widgets are children of the dialog, which deletes them.
    QRadioButton *m_useHost;
    QRadioButton *m_search;
    QLineEdit *m_host;
};

} // namespace vxecfg

#endif
