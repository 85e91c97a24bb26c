// The channel dialog's command section, Send and the two "Create Item"
// buttons.
#include "dialogmodels/channel_dialog.h"

namespace vx::ui {

void CConfigureDialog::RefreshCommandSection() {}

void CConfigureDialog::OnCommandChange() {}

void CConfigureDialog::OnSend() {}

void CConfigureDialog::OnCreateCommandItem() {}

void CConfigureDialog::OnCreateAttributeItem() {}

} // namespace vx::ui
