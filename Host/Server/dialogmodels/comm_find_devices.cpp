// "Find Devices!" of the communication resource dialog.
#include "dialogmodels/comm_dialog.h"

namespace vx::ui {

void CCommMgrDialog::OnFindDevices() {}

} // namespace vx::ui
