// The channel dialog's range list, watchdog and power-up fields and deadband.
#include "dialogmodels/channel_dialog.h"

namespace vx::ui {

void CConfigureDialog::RefreshRangeList() {}
void CConfigureDialog::RefreshValueFields() {}
void CConfigureDialog::RefreshDeadbandField() {}
void CConfigureDialog::OnRangeChange() {}
void CConfigureDialog::OnWatchdogEnable() {}
void CConfigureDialog::OnWatchdogValueDone() {}
void CConfigureDialog::OnPowerupValueDone() {}
void CConfigureDialog::OnDeadbandDone() {}
bool CConfigureDialog::DeadbandAvailable(bool) { return false; }

} // namespace vx::ui
