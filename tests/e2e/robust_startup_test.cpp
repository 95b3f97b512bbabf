// A start-up that a service's question cannot hold up: an Outlook question
// written the moment the pipe is served stays open while the program goes on
// starting (the engine start, the start-up notice, its window's messages).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RobustSupport.h"

using namespace robust;

TEST(RobustStartup, AnOutlookQuestionArrivingDuringStartUpDoesNotHoldItUp) {
    TrayUnderTest tray("kv startup question");
    // The service writes as soon as the pipe exists: while the program is
    // still creating its window and icon.
    std::atomic<bool> sent{false};
    std::thread service([&] {
        PipeOpenLog log;
        UniqueFile pipe = OpenPipeForWriting(kServicePipe, log, 60000);
        sent = pipe && WritePipe(pipe.get(), "441");
    });
    const bool started = tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"1\"");
    service.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(sent);
    HWND question = nullptr;
    ASSERT_TRUE(e2e::WaitFor([&] { return (question = e2e::FindMessageBox(tray.process.Id())) != nullptr; }, 20000));

    // The question is still open, and the start-up has gone on to its end.
    bool timedOut = false;
    const std::string notice = tray.NextPopup("", 30000, &timedOut);
    EXPECT_FALSE(timedOut) << "no start-up notice while the question was open";
    EXPECT_NE(std::string::npos, notice.find("Prod Tray application started.")) << notice;
    EXPECT_TRUE(::IsWindow(question)) << "the question closed before the notice came";
    EXPECT_TRUE(tray.EngineRunning());
    e2e::AnswerMessageBox(question, IDCANCEL);
}
