// Module-information messages shown through the UI services: a message box
// with the application title and the matching icon, or standard error when
// no box can be shown.
#ifndef VX_UI_MESSAGE_ROUTING_H
#define VX_UI_MESSAGE_ROUTING_H

#include "ui/ui_services.h"

namespace vx::ui {

// ui must outlive the routing; nullptr sends the messages to standard error again.
void RouteMisMessages(UIServices *ui);

} // namespace vx::ui

#endif
