// The tray program's service pipe under load, observed from outside: many
// short connections, many clients at once, a long write, and odd texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "RobustSupport.h"

using namespace robust;

namespace {

// Handles and threads of the program once they have settled: the same
// figure twice in a row, half a second apart.
struct Usage {
    int handles;
    int threads;
};

Usage SettledUsage(DWORD pid) {
    Usage last{HandleCount(pid), ThreadCount(pid)};
    for (int i = 0; i < 20; ++i) {
        ::Sleep(500);
        const Usage now{HandleCount(pid), ThreadCount(pid)};
        if (now.handles == last.handles && now.threads == last.threads) return now;
        last = now;
    }
    return last;
}

}  // namespace

TEST(RobustPipe, ThousandConnectAndCloseCyclesNeverFindThePipeMissingAndLeaveNothingBehind) {
    TrayUnderTest tray("kv robust cycles");
    ASSERT_TRUE(tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"0\""));
    ASSERT_TRUE(e2e::WaitFor([&] { return tray.EngineRunning(); }, 20000));

    // A few cycles first, so that whatever the program makes once (its first
    // connection thread, the debug log's buffers) exists before the count.
    PipeOpenLog warmUp;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(OpenPipeForWriting(kServicePipe, warmUp));
    const Usage before = SettledUsage(tray.process.Id());
    ASSERT_GT(before.handles, 0) << "the system-wide handle list cannot be read";
    ASSERT_GT(before.threads, 0);

    PipeOpenLog log;
    int opened = 0;
    for (int i = 0; i < 1000; ++i) {
        UniqueFile pipe = OpenPipeForWriting(kServicePipe, log);
        if (pipe) ++opened;
    }
    EXPECT_EQ(1000, opened);
    EXPECT_EQ(0, log.missing) << "clients found no instance of the pipe " << log.missing << " times";

    // Ending connection threads close their last handles a moment after the client has gone.
    Usage after{};
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            after = {HandleCount(tray.process.Id()), ThreadCount(tray.process.Id())};
            return after.handles <= before.handles && after.threads <= before.threads;
        },
        30000))
        << "handles " << before.handles << " -> " << after.handles << ", threads " << before.threads << " -> "
        << after.threads;
    EXPECT_TRUE(tray.process.IsRunning());
}
