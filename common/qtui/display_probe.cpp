/*
 * Tries real socket connections to learn whether a window system answers, so that the choice of a
 * Qt platform rests on a working server and not just on a variable being set. ChooseDisplay weighs
 * a snapshot of the environment, and the X and Wayland checks turn a display name into a Unix path
 * or a TCP address to connect to. Nothing is sent over a probe connection.
 */
#include <qtui/display_probe.h>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <platform/unique_fd.h>

namespace vx::ui {
namespace {

constexpr int kRemoteTimeoutMs = 2000;
constexpr int kX11TcpBase = 6000;

std::optional<std::string> Env(const char *name)
{
    const char *v = std::getenv(name);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

bool Set(const std::optional<std::string> &v) { return v && !v->empty(); }

// Connects to a Unix socket; abstract names start with '@'.
bool UnixReachable(std::string_view path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, since the terminating NUL needs a byte.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    // A path's length takes in the NUL left by zeroing addr. An abstract name has no terminator,
    // so a NUL counted in would name a different socket: "@/tmp/.X11-unix/X0" becomes a zero byte
    // and exactly 17 characters.
    if (path.front() == '@') {
        addr.sun_path[0] = '\0';
        length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size());
    }
    vx::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.Get() >= 0 && ::connect(fd.Get(), reinterpret_cast<const sockaddr *>(&addr), length) == 0;
}

// A TCP connection with a time limit, so that an unanswering host cannot hold
// the caller for minutes.
bool TcpReachable(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool reached = false;
    for (const addrinfo *a = found; a && !reached; a = a->ai_next) {
        vx::UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (fd.Get() < 0)
            continue;
        if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) == 0) {
            reached = true;
            break;
        }
        // EINPROGRESS means the non-blocking connect is still under way. Another error settles
        // this address, and the loop goes on to the next.
        if (errno != EINPROGRESS)
            continue;
        pollfd p{fd.Get(), POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // poll also reports a socket as ready when its connection was refused, so SO_ERROR must be
        // read to tell the two apart. The wait applies to each address tried.
        reached = ::poll(&p, 1, kRemoteTimeoutMs) == 1 &&
                  ::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::freeaddrinfo(found);
    return reached;
}

// Drops the screen suffix and wants digits alone before it: "10.0" gives 10, while "1a" and ".0"
// fail. number may be overwritten even when the result is false.
bool ParseDisplayNumber(std::string_view text, int &number)
{
    const size_t dot = text.find('.');
    const std::string_view digits = text.substr(0, dot);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return !digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && number >= 0 &&
           number < 60000;
}

} // namespace

DisplayEnvironment DisplayEnvironment::OfProcess()
{
    return {Env("QT_QPA_PLATFORM"), Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("XDG_RUNTIME_DIR")};
}

bool XDisplayReachable(std::string_view display)
{
    for (std::string_view protocol : {"unix/", "tcp/"})
        if (display.starts_with(protocol))
            display.remove_prefix(protocol.size());
    // The last colon separates the number, because an IPv6 host has colons of its own: "::1:0"
    // gives host "::1" and display 0.
    const size_t colon = display.rfind(':');
    if (colon == std::string_view::npos)
        return false;
    std::string host(display.substr(0, colon));
    int number = 0;
    if (!ParseDisplayNumber(display.substr(colon + 1), number) || host.ends_with(':')) // "host::n" is DECnet
        return false;
    if (host.starts_with('/'))
        return UnixReachable(host);
    // A local server may listen on the abstract name, the file, or both, so either one answering
    // is enough.
    if (host.empty() || host == "unix") {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        return UnixReachable("@" + socket) || UnixReachable(socket);
    }
    // Display n listens on port 6000 + n, so "somehost:10.0" is tried on port 6010.
    return TcpReachable(host, kX11TcpBase + number);
}

bool WaylandDisplayReachable(std::string_view name, std::string_view runtimeDir)
{
    if (name.empty())
        return false;
    if (name.front() == '/')
        return UnixReachable(name);
    if (runtimeDir.empty())
        return false;
    return UnixReachable(std::string(runtimeDir) + "/" + std::string(name));
}

DisplayChoice ChooseDisplay(const DisplayEnvironment &env)
{
    if (Set(env.qpaPlatform)) {
        // Qt honours it; only the two desktop platforms need a connection.
        const std::string_view first = std::string_view(*env.qpaPlatform).substr(0, env.qpaPlatform->find(';'));
        // Just the first entry of a list counts: for "xcb;wayland" an unreachable X display is a
        // failure, even if Wayland would answer. The prefix test also covers variants such as
        // "wayland-egl".
        if (first.starts_with("xcb") && !(Set(env.display) && XDisplayReachable(*env.display)))
            return {false, {}, "QT_QPA_PLATFORM asks for X, and no X display can be reached"};
        if (first.starts_with("wayland") &&
            !(Set(env.waylandDisplay) &&
              WaylandDisplayReachable(*env.waylandDisplay, env.runtimeDir.value_or(""))))
            return {false, {}, "QT_QPA_PLATFORM asks for Wayland, and no Wayland display can be reached"};
        // platform stays empty here, which leaves the variable's full text for Qt to interpret.
        return {true, {}, {}};
    }
    if (Set(env.display) && XDisplayReachable(*env.display))
        return {true, "xcb", {}};
    if (Set(env.waylandDisplay) && WaylandDisplayReachable(*env.waylandDisplay, env.runtimeDir.value_or("")))
        return {true, "wayland", {}};
    // Neither display answered. X was tried first, so its name goes into the reason when both
    // variables are set.
    if (Set(env.display))
        return {false, {}, "the X display " + *env.display + " cannot be reached"};
    if (Set(env.waylandDisplay))
        return {false, {}, "the Wayland display " + *env.waylandDisplay + " cannot be reached"};
    return {false, {}, "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"};
}

} // namespace vx::ui
