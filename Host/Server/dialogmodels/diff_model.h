// The question which settings the channel dialog starts from when the
// module's own differ from the configuration file's (dialog 172, no title,
// no help).
#ifndef VX_DIALOGMODELS_DIFF_MODEL_H
#define VX_DIALOGMODELS_DIFF_MODEL_H

#include <array>
#include <cstdint>

#include "strings/string_ids.h"
#include "ui/control_tips.h"
#include "ui/dialog_factory.h"
#include "ui/dialog_model.h"

namespace vx::ui {

inline constexpr UINT IDD_DIFF = 172;
inline constexpr UINT IDC_DIFF_DEVICE = 2194;
inline constexpr UINT IDC_DIFF_FILE = 2195; // the default button
inline constexpr UINT IDC_CANCEL = 2;

class CDiffModel : public CVxDialogModel {
public:
    enum Choice : int32_t { kChoiceCancel = 0, kChoiceDevice = 1, kChoiceFile = 2 };

    static constexpr std::array<ControlTip, 3> kTips{{
        {IDC_DIFF_DEVICE, IDS_DIFF_USE_DEVICE},
        {IDC_DIFF_FILE, IDS_DIFF_USE_FILE},
        {IDC_CANCEL, IDS_DIFF_NOT_NOW},
    }};

    // The tooltip string of a control; 0 for none.
    static constexpr UINT TipOf(UINT control) { return TipIn(kTips, control); }

    explicit CDiffModel(UIServices &ui) : CVxDialogModel(IDD_DIFF, ui) {}

    int32_t GetChoice() const { return m_choice; }

    // "Device" and "File" close the dialog with OK, Cancel with Cancel.
    void OnDevice() { m_choice = kChoiceDevice; }
    void OnFile() { m_choice = kChoiceFile; }
    void OnCancel() override { m_choice = kChoiceCancel; }

private:
    int32_t m_choice = kChoiceCancel;
};

// Asks the question through the factory in force: the choice, 0 when the
// user cancelled. A dialog that cannot run throws its status.
int32_t AskDeviceOrFile(DialogFactory &factory);

} // namespace vx::ui

#endif
