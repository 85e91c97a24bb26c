// Each test process of the protocol tests runs in a network namespace of its
// own: nothing it sends leaves the machine, broadcasts reach only its own
// loopback, and the fixed protocol port never collides between tests.
#ifndef VX_TESTS_ETHCONFIG_OWN_NETWORK_H
#define VX_TESTS_ETHCONFIG_OWN_NETWORK_H

#include <string>

namespace vxecfgtest {

// Empty when the process is in its own namespace with lo up and a route for
// 255.255.255.255 over it; else why not (the tests then skip).
const std::string &OwnNetworkFailure();

// Shrinks the namespace's TCP buffers, so that a peer that stops reading
// stalls a sender within one firmware block. False where refused.
bool ShrinkTcpBuffers();

} // namespace vxecfgtest

// In a fixture's SetUp or a test body.
#define VXECFG_REQUIRE_OWN_NETWORK()                                                                         \
    do {                                                                                                     \
        if (!::vxecfgtest::OwnNetworkFailure().empty())                                                      \
            GTEST_SKIP() << "no network namespace of our own: " << ::vxecfgtest::OwnNetworkFailure();        \
    } while (0)

#endif
