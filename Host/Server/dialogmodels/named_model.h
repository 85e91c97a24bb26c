// A dialog that edits the name of a server object: the name follows the
// name rules, and the Configure export hands it back on OK.
#ifndef VX_DIALOGMODELS_NAMED_MODEL_H
#define VX_DIALOGMODELS_NAMED_MODEL_H

#include <string>
#include <string_view>

#include "ui/dialog_model.h"

namespace vx::ui {

class CNamedDialogModel : public CVxDialogModel {
public:
    CNamedDialogModel(UINT templateId, UINT nameControl, std::string name, UIServices &ui);

    UINT NameControl() const { return m_nameControl; }
    const std::string &Name() const { return m_name; }

    // The name as typed: refused with a message (and the name kept) when
    // the name rules refuse it. The UTF-16 form is an edit control's text.
    virtual bool SetName(std::string_view latin1);
    virtual bool SetName(std::u16string_view typed);

    bool SetField(UINT controlId, std::string_view text) override;

private:
    bool Refuse(UINT textId);

    const UINT m_nameControl;
    std::string m_name;
};

} // namespace vx::ui

#endif
