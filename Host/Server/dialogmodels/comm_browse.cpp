// "Browse..." of the communication resource dialog: the Ethernet
// configurator's select dialog fills in the host.
#include "dialogmodels/comm_dialog.h"

namespace vx::ui {

void CCommMgrDialog::OnBrowse() {}

} // namespace vx::ui
