// What one control of a dialog shows, as the dialog models keep it for the
// Qt dialogs to draw.
#ifndef VX_UI_CONTROL_STATE_H
#define VX_UI_CONTROL_STATE_H

#include <cstddef>
#include <string>
#include <vector>

namespace vx::ui {

// An edit's or label's text, a list's entries and selection (-1: none), a
// check box's state, an edit's limit, and whether the control is enabled and
// shown.
struct ControlState {
    std::string text;
    std::vector<std::string> entries;
    int selection = -1;
    int check = 0;     // unchecked
    size_t limit = 0;  // edits: at most this many characters (0: no limit)
    bool enabled = true;
    bool visible = true;

    // The selected entry's text; empty without a selection.
    std::string SelectedText() const
    {
        return selection >= 0 && size_t(selection) < entries.size() ? entries[size_t(selection)] : std::string();
    }
    void Clear()
    {
        entries.clear();
        selection = -1;
    }
};

} // namespace vx::ui

#endif
