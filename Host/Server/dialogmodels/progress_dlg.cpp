/*
 * Drives a progress window while the caller's thread works. Create disables the owner and opens
 * the window, and DestroyWindow undoes both. SetPos, OffsetPos and StepIt each work out a clamped
 * bar position and the raw one; Move draws the first and makes the percent line from the second.
 */
#include "dialogmodels/progress_dlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "strings/string_ids.h"

namespace vx::ui {

CProgressDlg::CProgressDlg(UIServices &ui, UINT captionId)
    : CVxDialogModel(IDD_PROGRESS, ui), m_captionId(captionId ? captionId : IDS_FINDING_DEVICES)
{
}

CProgressDlg::~CProgressDlg() { DestroyWindow(); }

BOOL CProgressDlg::Create()
{
    if (m_window)
        return TRUE;
    m_owner = UI().SafeOwner();
    // m_ownerDisabled records that this call did the disabling, so DestroyWindow leaves an owner
    // alone that was disabled before.
    if (m_owner && m_owner->IsEnabled()) {
        m_owner->Enable(false);
        m_ownerDisabled = true;
    }
    m_window = UI().OpenProgressDialog(*this);
    if (!m_window) {
        DestroyWindow(); // gives the owner back
        return FALSE;
    }
    m_pos = m_lower;
    m_window->SetBarRange(m_lower, m_upper);
    m_window->SetBarPosition(m_pos);
    m_window->SetCaption(LoadText(m_captionId));
    return TRUE;
}

void CProgressDlg::DestroyWindow()
{
    // The owner is enabled before the window goes, so that it can take the activation back. A
    // second call finds nothing left to do.
    if (m_ownerDisabled && m_owner)
        m_owner->Enable(true);
    m_ownerDisabled = false;
    m_owner.reset();
    m_window.reset();
}

void CProgressDlg::SetStatus(std::string_view text)
{
    if (m_window)
        m_window->SetLineText(IDC_PROGRESS_STATUS, text);
}

void CProgressDlg::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
    if (m_window) {
        m_window->SetBarRange(lower, upper);
        m_window->SetBarPosition(m_pos);
    }
}

int CProgressDlg::SetStep(int step) { return std::exchange(m_step, step); }

int CProgressDlg::SetPos(int pos)
{
    const int previous = m_pos;
    // The inner max keeps clamp's limits in order when the upper end lies below the lower one.
    Move(std::clamp(pos, m_lower, std::max(m_lower, m_upper)), pos);
    return previous;
}

int CProgressDlg::OffsetPos(int delta)
{
    const int previous = m_pos;
    Move(std::clamp(previous + delta, m_lower, std::max(m_lower, m_upper)), previous + delta);
    return previous;
}

int CProgressDlg::StepIt()
{
    const int previous = m_pos;
    int bar = previous + m_step;
    // Range 0 to 256, step 10, position 250: the bar goes to 260 - 256 = 4, while Move gets 260
    // for the percentage, 26000 / 256 = 101, shown as 1.
    if (bar > m_upper)
        bar = m_lower + (bar - m_upper);
    Move(std::clamp(bar, m_lower, std::max(m_lower, m_upper)), previous + m_step);
    return previous;
}

void CProgressDlg::Move(int barPos, int newPos)
{
    // A handler run here may close the window, so m_window is tested again below.
    if (m_window)
        m_window->DispatchPending();
    m_pos = barPos;
    if (m_window)
        m_window->SetBarPosition(m_pos);
    UpdatePercent(newPos);
}

void CProgressDlg::UpdatePercent(int newPos)
{
    if (!m_window || m_upper <= m_lower)
        return;
    // The bar wraps around, and so does the percentage; only a full bar
    // reads 100.
    int percent = int((long long)(newPos - m_lower) * 100 / (m_upper - m_lower));
    if (percent != 100)
        percent %= 100;
    char text[128];
    std::snprintf(text, sizeof text, "%d%c %s", percent, '%', LoadText(IDS_PROGRESS_COMPLETE).c_str());
    if (m_window->LineText(IDC_PROGRESS_PERCENT) != text)
        m_window->SetLineText(IDC_PROGRESS_PERCENT, text);
}

} // namespace vx::ui
