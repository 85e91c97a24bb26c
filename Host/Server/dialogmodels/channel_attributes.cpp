// The channel dialog's attribute section.
#include "dialogmodels/channel_dialog.h"

namespace vx::ui {

void CConfigureDialog::RefreshAttributeSection() {}
void CConfigureDialog::OnAttributeChange() {}
void CConfigureDialog::OnAttributeValueChange() {}
void CConfigureDialog::OnAttributeValueDone() {}
const CAttribute *CConfigureDialog::SelectedAttribute() const { return nullptr; }

} // namespace vx::ui
