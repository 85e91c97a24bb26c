/*
 * Keeps a name that changes only through CheckName: its result is 0 or the id of a message, which
 * Refuse shows before it returns false, ahead of any change to m_name.
 */
#include "dialogmodels/named_model.h"

#include "strings/string_ids.h"
#include "ui/name_rules.h"

namespace vx::ui {

// The initial name is stored unchecked; the rules apply from the first SetName on.
CNamedDialogModel::CNamedDialogModel(UINT templateId, UINT nameControl, std::string name, UIServices &ui)
    : CVxDialogModel(templateId, ui), m_nameControl(nameControl), m_name(std::move(name))
{
}

bool CNamedDialogModel::Refuse(UINT textId)
{
    UI().ShowMessage(LoadText(textId), LoadText(IDS_CAPTION_WARNING), MessageIcon::Exclamation);
    return false;
}

bool CNamedDialogModel::SetName(std::string_view latin1)
{
    if (const UINT fault = CheckName(latin1))
        return Refuse(fault);
    m_name = latin1;
    return true;
}

bool CNamedDialogModel::SetName(std::u16string_view typed)
{
    if (const UINT fault = CheckName(typed))
        return Refuse(fault);
    m_name.assign(typed.begin(), typed.end()); // every unit fits one byte
    return true;
}

bool CNamedDialogModel::SetField(UINT controlId, std::string_view text)
{
    // SetName is virtual, so a derived dialog's override also gets the names set by control id.
    return controlId == m_nameControl ? SetName(text) : CVxDialogModel::SetField(controlId, text);
}

} // namespace vx::ui
