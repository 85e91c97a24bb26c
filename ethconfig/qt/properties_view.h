// The Qt face of the "VX-2400 Properties" sheet and its "General" page.
#ifndef VX_ETHCONFIG_PROPERTIES_VIEW_H
#define VX_ETHCONFIG_PROPERTIES_VIEW_H

#include "config_view.h"

#include <ethconfig/vx2400_properties.h>

#include <map>

class QLineEdit;
class QPushButton;

namespace vxecfg {

class CVX2400PropertiesView : public CConfigView {
public:
    CVX2400PropertiesView(CVX2400Properties &model, CQtDialogRunner &runner, QWidget *parent);

    void Draw() override;

private:
    CVX2400Properties &m_model;
    std::map<UINT, QLineEdit *> m_edits;
    QPushButton *m_apply;
    QPushButton *m_firmware;
};

} // namespace vxecfg

#endif
