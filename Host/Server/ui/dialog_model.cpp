/*
 * Default behaviour shared by the dialog models: string loading, context help requests and the
 * failure message box.
 */
#include "ui/dialog_model.h"

#include "core/export_frame.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {

std::string CVxDialogModel::LoadText(UINT id) const { return LoadResourceString(id); }

void CVxDialogModel::ShowHelp(UINT controlId)
{
    // The mask leaves the control's part: template 102 and control 1003 give 0x806603EB, of which
    // 0x03EB, 1003 again, is sent.
    if (HasHelp())
        m_ui.ShowHelp({kHelpFile, HelpId(m_templateId, controlId) & 0xFFFFu, kHelpContextPopup});
}

void CVxDialogModel::ShowFailure(std::exception_ptr failure) noexcept
{
    // The same statuses an export would answer for the failure.
    const DWORD code = CatchAll([&]() -> DWORD { std::rethrow_exception(failure); });
    // An exception leaving this noexcept function would end the process, so a failure to load the
    // texts or show the box is dropped.
    try {
        m_ui.ShowMessage(StatusText(code), LoadResourceString(IDS_CAPTION_ERROR), MessageIcon::Stop);
    } catch (...) {
    }
}

bool CVxDialogModel::SetField(UINT, std::string_view) { return false; }

} // namespace vx::ui
