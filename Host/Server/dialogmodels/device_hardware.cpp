// The device dialog's hardware buttons and the name keyword: nothing yet.
#include "dialogmodels/device_dialog.h"

namespace vx::ui {

void CDeviceDialog::OnReset() {}
void CDeviceDialog::OnSnapshot() {}
void CDeviceDialog::OnChannelConfiguration() {}
void CDeviceDialog::OnNameChange() {}

} // namespace vx::ui
