/*
 * Installs a message sink that tries a box first and prints the message when ShowMessage answers
 * None.
 */
#include "ui/message_routing.h"

#include "mis/messages.h"

namespace vx::ui {

void RouteMisMessages(UIServices *ui)
{
    if (!ui) {
        SetMisMessageSink({});
        return;
    }
    // The sink keeps the bare pointer and owns nothing.
    SetMisMessageSink([ui](std::string_view text, MisMessageIcon icon) {
        const MessageIcon shown = icon == MisMessageIcon::Stop ? MessageIcon::Stop : MessageIcon::Information;
        if (ui->ShowMessage(text, {}, shown) == Button::None)
            PrintMisMessage(text, icon);
    });
}

} // namespace vx::ui
