// The Qt face of "Network Devices".
#ifndef VX_ETHCONFIG_NETWORK_DEVICES_VIEW_H
#define VX_ETHCONFIG_NETWORK_DEVICES_VIEW_H

#include "config_view.h"

#include <ethconfig/network_devices.h>

class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;

namespace vxecfg {

class CNetworkDevicesView : public CConfigView {
public:
    CNetworkDevicesView(CNetworkDevicesDialog &model, CQtDialogRunner &runner, QWidget *parent);

    // Starts the first-refresh timer and opens the model.
    bool Open();
    void Draw() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:

    CNetworkDevicesDialog &m_model;
    QTreeWidget *m_list;
    QLineEdit *m_address;
    QPushButton *m_properties;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QToolButton *m_listView;
    QToolButton *m_detailsView;
    unsigned m_drawn = ~0u;
};

} // namespace vxecfg

#endif
