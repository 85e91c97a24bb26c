// Whether a display can be reached, decided before Qt starts. Sockets are
// our own listeners on loopback and in a scratch folder.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <platform/unique_fd.h>

#include "../support/scratch_dir.h"
#include <qtui/display_probe.h>

using namespace vx::ui;

namespace {

// Nobody accepts on the returned socket: the kernel completes connections into the backlog, which
// is all a reachability probe needs. The caller must keep the descriptor, because closing it ends
// the listening although the socket file stays in the folder.
vx::UniqueFd UnixListener(const std::string &path)
{
    vx::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy stops one byte short of the array, and the zeroed address supplies the terminating
    // null. A longer path would be cut and bound under another name.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0) << path;
    EXPECT_EQ(::listen(fd.Get(), 4), 0);
    return fd;
}

// A listener on 127.0.0.1 at a port above 6000: the X display of that number.
vx::UniqueFd TcpListener(int &display)
{
    vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname below is what tells
    // which.
    EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd.Get(), 4), 0);
    socklen_t size = sizeof addr;
    ::getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&addr), &size);
    // X display n listens on TCP port 6000 + n, so the sum is turned round: port 41000 gives
    // display 35000.
    display = ntohs(addr.sin_port) - 6000;
    return fd;
}

} // namespace

TEST(DisplayProbe, ChoosesAReachableDisplayOrSaysWhyNot)
{
    ScratchDir dir;
    const std::string xSocket = dir.Path("X0");
    const std::string wayland = dir.Path("wayland-0");
    // Both listeners have to live until the loop below is done, since the cases expect them to be
    // reachable.
    const vx::UniqueFd x = UnixListener(xSocket);
    const vx::UniqueFd w = UnixListener(wayland);
    const std::string silent = dir.Path("nobody");
    const std::string runtime = dir.Dir().string();

    struct Case {
        const char *what;
        DisplayEnvironment env;
        bool usable;
        std::string platform;
        std::string reason; // contained in the reason
    };
    // The four environment values are, in order, QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY and the
    // runtime folder that a relative Wayland name is looked up in.
    const Case cases[] = {
        {"nothing set", {}, false, "", "neither DISPLAY nor WAYLAND_DISPLAY"},
        {"empty DISPLAY", {{}, "", {}, {}}, false, "", "no display"},
        {"QT_QPA_PLATFORM is Qt's", {"offscreen", {}, {}, {}}, true, "", ""},
        {"xcb asked for, no X", {"xcb", ":59999", {}, {}}, false, "", "asks for X"},
        {"X on a socket path", {{}, xSocket + ":0", {}, {}}, true, "xcb", ""},
        {"X that nobody serves", {{}, ":59999", {}, {}}, false, "", "X display :59999 cannot be reached"},
        {"X gone, Wayland there", {{}, ":59999", "wayland-0", runtime}, true, "wayland", ""},
        {"Wayland by absolute path", {{}, {}, wayland, {}}, true, "wayland", ""},
        {"Wayland without a runtime folder", {{}, {}, "wayland-0", {}}, false, "", "Wayland display wayland-0"},
        {"Wayland nobody serves", {{}, {}, silent, {}}, false, "", "cannot be reached"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const DisplayChoice choice = ChooseDisplay(c.env);
        EXPECT_EQ(choice.usable, c.usable);
        EXPECT_EQ(choice.platform, c.platform);
        EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << choice.reason;
    }
}

TEST(DisplayProbe, ReadsEveryFormOfAnXDisplayName)
{
    int number = 0;
    const vx::UniqueFd tcp = TcpListener(number);
    const std::string n = std::to_string(number);
    EXPECT_TRUE(XDisplayReachable("127.0.0.1:" + n));
    EXPECT_TRUE(XDisplayReachable("127.0.0.1:" + n + ".0"));
    EXPECT_TRUE(XDisplayReachable("tcp/127.0.0.1:" + n));
    // Two of these names carry the live listener's number, so their refusal has to come from the
    // doubled colon or the trailing x and not from a missing server.
    for (const std::string &bad : {std::string(""), std::string("abc"), std::string(":"), std::string(":x"),
                                  "127.0.0.1::" + n, "127.0.0.1:" + n + "x", std::string("unix:59999")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(XDisplayReachable(bad));
    }
}
