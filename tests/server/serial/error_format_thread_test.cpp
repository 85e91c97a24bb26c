// The module texts on a thread of its own while another thread holds the
// server-state lock shared, as an export does while it runs.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "core/server_state.h"
#include "serial/error_format.h"

namespace {

TEST(ErrorTextThreads, FormatsWhileAnotherThreadHoldsTheLockShared)
{
    {
        CExclusiveStateHold hold;
        ServerState() = 0;
    }
    DWORD status = 1;
    std::array<char, VX_ERROR_TEXT_SIZE> text{};
    {
        CSharedStateHold hold;
        ASSERT_TRUE(hold.Locked());
        std::thread([&] { status = ErrorMsg(33155, text.data()); }).join();
    }
    EXPECT_EQ(status, 0u);
    EXPECT_STREQ(text.data(), "An invalid checksum was received by the server.");
    CExclusiveStateHold hold;
    ServerState() = HS_NOT_INITIALIZED;
}

} // namespace
