// Messages of the module information database. They may come while the
// library loads, when there is no window to show them in, so they go through
// a replaceable sink; the default writes them to stderr. Once the dialog
// library is loaded they are shown in message boxes (ui/message_routing.h).
#ifndef VX_MIS_MESSAGES_H
#define VX_MIS_MESSAGES_H

#include <functional>
#include <string_view>

enum class MisMessageIcon { Information, Stop };

using MisMessageSink = std::function<void(std::string_view text, MisMessageIcon icon)>;

// Installs sink (an empty one restores the default) and returns the previous.
MisMessageSink SetMisMessageSink(MisMessageSink sink);
void ShowMisMessage(std::string_view text, MisMessageIcon icon);
// What the default sink does: one line on stderr.
void PrintMisMessage(std::string_view text, MisMessageIcon icon);

#endif
