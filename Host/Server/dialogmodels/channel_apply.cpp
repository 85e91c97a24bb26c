// The channel dialog's Apply: the record's setting texts, the items' ranges
// and the module's settings.
#include "dialogmodels/channel_dialog.h"

namespace vx::ui {

void CConfigureDialog::OnApply() {}

} // namespace vx::ui
