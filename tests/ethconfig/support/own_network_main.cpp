// The main of the protocol tests: enters the process's own network
// namespace before anything can start a thread (a user namespace needs a
// single-threaded process), then runs the tests.
#include "own_network.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <platform/unique_fd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace vxecfgtest {

namespace {

// Starts non-empty, so anyone who asks before the environment's SetUp has run is told there is no
// namespace; only success empties it.
std::string g_failure = "not entered";

std::string Failed(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// The text goes out in one write call, and a short write counts as failure, because the kernel
// takes an id map as a single write.
bool WriteFile(const char *path, std::string_view text)
{
    vx::UniqueFd fd(::open(path, O_WRONLY | O_CLOEXEC));
    return fd && ::write(fd.Get(), text.data(), text.size()) == ssize_t(text.size());
}

std::string EnterOwnNetwork()
{
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNET) != 0)
            return Failed("unshare(CLONE_NEWNET)");
    } else {
        // Both ids are read before unshare: inside the new user namespace they would read as the
        // overflow id until mapped. For user 1000 the line is "0 1000 1", making that user root
        // inside.
        const std::string uid = "0 " + std::to_string(::getuid()) + " 1";
        const std::string gid = "0 " + std::to_string(::getgid()) + " 1";
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return Failed("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        // The order matters: without privileges the kernel refuses gid_map until setgroups is
        // denied.
        if (!WriteFile("/proc/self/setgroups", "deny") || !WriteFile("/proc/self/uid_map", uid) ||
            !WriteFile("/proc/self/gid_map", gid))
            return Failed("user namespace map");
    }
    vx::UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!control)
        return Failed("socket");
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    if (::ioctl(control.Get(), SIOCGIFFLAGS, &lo) != 0)
        return Failed("SIOCGIFFLAGS lo");
    // A new namespace's lo starts down. The flags just read are kept and only IFF_UP is added.
    lo.ifr_flags = short(lo.ifr_flags | IFF_UP);
    if (::ioctl(control.Get(), SIOCSIFFLAGS, &lo) != 0)
        return Failed("SIOCSIFFLAGS lo up");

    // A host route to the limited broadcast address; without it, sending there fails as
    // unreachable.
    rtentry route{};
    auto *dst = reinterpret_cast<sockaddr_in *>(&route.rt_dst);
    auto *mask = reinterpret_cast<sockaddr_in *>(&route.rt_genmask);
    dst->sin_family = mask->sin_family = AF_INET;
    dst->sin_addr.s_addr = mask->sin_addr.s_addr = INADDR_BROADCAST;
    route.rt_flags = RTF_UP | RTF_HOST;
    char device[] = "lo";
    route.rt_dev = device;
    if (::ioctl(control.Get(), SIOCADDRT, &route) != 0)
        return Failed("route 255.255.255.255/32 dev lo");
    return {};
}

class OwnNetworkEnvironment : public ::testing::Environment {
public:
    void SetUp() override { g_failure = EnterOwnNetwork(); }
};

} // namespace

const std::string &OwnNetworkFailure() { return g_failure; }

bool ShrinkTcpBuffers()
{
    // The check of g_failure comes first, so that a root process whose unshare failed never
    // changes the machine's own settings. The three numbers are minimum, default and maximum.
    return g_failure.empty() && WriteFile("/proc/sys/net/ipv4/tcp_wmem", "4096 4096 4096") &&
           WriteFile("/proc/sys/net/ipv4/tcp_rmem", "4096 4096 4096");
}

} // namespace vxecfgtest

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new vxecfgtest::OwnNetworkEnvironment);
    return RUN_ALL_TESTS();
}
