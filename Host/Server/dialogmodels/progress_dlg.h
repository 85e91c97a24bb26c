// The modeless progress dialog of a search (template 102): a bar, a percent
// line and a status line, shown through the UI services while the caller's
// thread works. Each move first lets the thread's windows handle their
// pending events, since nothing else runs them during the search.
#ifndef VX_DIALOGMODELS_PROGRESS_DLG_H
#define VX_DIALOGMODELS_PROGRESS_DLG_H

#include <memory>
#include <string>
#include <string_view>

#include "ui/dialog_model.h"

namespace vx::ui {

inline constexpr UINT IDD_PROGRESS = 102;
inline constexpr UINT IDC_PROGRESS_BAR = 1003;
inline constexpr UINT IDC_PROGRESS_PERCENT = 1004;
inline constexpr UINT IDC_PROGRESS_STATUS = 1005;

class CProgressDlg final : public CVxDialogModel {
public:
    // captionId 0: 1203 "Finding devices...".
    explicit CProgressDlg(UIServices &ui, UINT captionId = 0);
    // Destroys a window that still exists.
    ~CProgressDlg() override;

    // Shows the window. Its owner (UIServices::SafeOwner) is disabled while
    // it shows when it was enabled; FALSE, the owner enabled again, when no
    // window can be shown.
    BOOL Create();
    // Enables the owner again when Create disabled it, and closes the window.
    void DestroyWindow();
    bool IsOpen() const { return m_window != nullptr; }

    void SetStatus(std::string_view text);
    void SetRange(int lower, int upper);
    // The previous step.
    int SetStep(int step);
    // Each returns the previous position. The bar stays within the range:
    // SetPos and OffsetPos stop at its ends, StepIt wraps around past the
    // upper end as the percent line does.
    int SetPos(int pos);
    int OffsetPos(int delta);
    int StepIt();

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int Step() const { return m_step; }
    int Pos() const { return m_pos; }
    bool OwnerDisabled() const { return m_ownerDisabled; }

    // Return and Escape do not close it.
    bool OnOK() override { return false; }
    void OnCancel() override {}

private:
    void Move(int barPos, int newPos);
    void UpdatePercent(int newPos);

    const UINT m_captionId;
    int m_lower = 0;
    int m_upper = 256;
    int m_step = 10;
    int m_pos = 0;
    bool m_ownerDisabled = false;
    std::unique_ptr<OwnerWindow> m_owner;
    std::unique_ptr<ProgressDialogWindow> m_window;
};

} // namespace vx::ui

#endif
