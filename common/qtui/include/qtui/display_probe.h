// Whether a window can be shown at all, decided before Qt starts: Qt ends
// the process when its platform cannot connect, and a dialog must never end
// its host. Free of Qt, so it is tested on its own.
#ifndef VX_QTUI_DISPLAY_PROBE_H
#define VX_QTUI_DISPLAY_PROBE_H

#include <optional>
#include <string>
#include <string_view>

namespace vx::ui {

// The variables that choose a display (unset: nullopt).
struct DisplayEnvironment {
    std::optional<std::string> qpaPlatform;    // QT_QPA_PLATFORM
    std::optional<std::string> display;        // DISPLAY
    std::optional<std::string> waylandDisplay; // WAYLAND_DISPLAY
    std::optional<std::string> runtimeDir;     // XDG_RUNTIME_DIR

    static DisplayEnvironment OfProcess();
};

struct DisplayChoice {
    bool usable = false;
    std::string platform; // Qt platform to ask for ("xcb", "wayland"); empty: Qt's own choice
    std::string reason;   // why not usable
};

// QT_QPA_PLATFORM, when set, is Qt's to honour (xcb and wayland only when
// their display can be reached). Otherwise an X display that accepts a
// connection, else a Wayland display that does.
DisplayChoice ChooseDisplay(const DisplayEnvironment &env);

// Whether the X server of a DISPLAY text ("[host]:n[.s]", "unix:n",
// "/socket/path:n") accepts a connection. A remote host gets two seconds.
bool XDisplayReachable(std::string_view display);

// Whether the Wayland compositor's socket (name, relative to runtimeDir
// unless absolute) accepts a connection.
bool WaylandDisplayReachable(std::string_view name, std::string_view runtimeDir);

} // namespace vx::ui

#endif
