// The pipe server alone under a flood of short connections: a client that
// connects and closes at once must never leave the next client without an
// instance to connect to.
#include "notify/PipeServer.h"
#include "notify_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace notifytest;

namespace {

std::atomic<int> g_reads{0};

int CountingHandler(const char*, DWORD)
{
    ++g_reads;
    return 0;
}

}  // namespace

TEST(RobustPipeServer, ClientsThatConnectAndCloseAtOnceNeverLeaveThePipeMissing)
{
    const std::string name = UniquePipeName("cycles");
    CPipeServer* server = new CPipeServer(&CountingHandler, name);  // never deleted: its threads wait for ever
    ASSERT_TRUE(server->Start());

    int missing = 0;
    int opened = 0;
    for (int i = 0; i < 1000; ++i) {
        if (!kvtest::OpenPipeClientCounting(name, missing)) break;  // no instance at all any more: the rest would wait in vain
        ++opened;
    }
    EXPECT_EQ(opened, 1000);
    EXPECT_EQ(missing, 0);
    // Every connection gone, its instance closed; one instance waits.
    EXPECT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 1 && server->GetOpenInstanceCount() == 1; }))
        << server->GetConnectionCount() << " connections, " << server->GetOpenInstanceCount() << " instances";
    EXPECT_EQ(g_reads.load(), 0) << "a client that writes nothing hands nothing on";
}
