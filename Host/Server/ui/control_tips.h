// The dialogs' tooltip tables: each control id with the string id of its
// tooltip.
#ifndef VX_UI_CONTROL_TIPS_H
#define VX_UI_CONTROL_TIPS_H

#include <span>

#include <platform/wintypes.h>

namespace vx::ui {

struct ControlTip {
    UINT control;
    UINT text;
};

// The tooltip string of control in tips; 0 for none.
constexpr UINT TipIn(std::span<const ControlTip> tips, UINT control)
{
    for (const ControlTip &tip : tips)
        if (tip.control == control)
            return tip.text;
    return 0;
}

} // namespace vx::ui

#endif
