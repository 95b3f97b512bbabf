// The alert setting's rewrite killed at any moment: the file it rewrites is
// always there and always whole, holding either the old setting or the new.
#include <gtest/gtest.h>

#include <algorithm>

#include "RobustSupport.h"

using namespace robust;

namespace {

// Files in the conf folder left by a rewrite that was killed between writing
// its temporary file and putting it in place.
int TemporaryFiles(const e2e::SandboxHome& home) {
    int count = 0;
    WIN32_FIND_DATAA found;
    UniqueAny<HANDLE, &::FindClose, InvalidHandleIsEmpty> search(
        ::FindFirstFileA((home.Path() + "\\conf\\kva*").c_str(), &found));
    for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileA(search.get(), &found)) ++count;
    return count;
}

// Runs the control driver's alert-on or alert-off in the home; killed after
// killAfterMs unless it ends before. True when it was still running at the kill.
bool RunAndKill(const e2e::SandboxHome& home, bool enable, DWORD killAfterMs) {
    e2e::Process driver;
    if (!driver.Start(home.Path() + "\\bin\\KVControlDriver.exe", enable ? "alert-on" : "alert-off", home.Path()))
        return false;
    const bool ended = driver.WaitExit(killAfterMs);
    driver.Terminate();
    return !ended;
}

ULONGLONG TimedRun(const e2e::SandboxHome& home, bool enable) {
    const ULONGLONG start = ::GetTickCount64();
    RunAndKill(home, enable, 60000);
    return ::GetTickCount64() - start;
}

}  // namespace

TEST(RobustRewrite, AnAlertSettingRewriteKilledAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    // A big file of many lines: the rewrite takes long enough to be killed in it.
    std::string body;
    for (int i = 0; body.size() < 1024 * 1024; ++i) body += "setting" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    struct Case {
        const char* file;
        std::string branding;     // decides which file takes the setting
        std::string webConsole;
    };
    const Case cases[] = {
        {"WebConsoleConfiguration.conf", e2e::BrandingXml("Debug=\"0\""), body + "IPCAlerts=1\r\n"},
        {"KVTrayBranding.conf",
         e2e::BrandingXml("Debug=\"0\" IPCAlertStatus=\"1\"",
                          "<Messages Language=\"English\">\n" + [&] {
                              std::string messages;
                              for (int id = 1000; messages.size() < 1024 * 1024; ++id)
                                  messages += " <Message ID=\"" + std::to_string(id) + "\" Text=\"Message number " +
                                              std::to_string(id) + "\"/>\n";
                              return messages;
                          }() + "</Messages>\n"),
         "IPCAlerts=1\r\n"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        e2e::SandboxHome home("kv robust rewrite");
        home.InstallTool("KVControlDriver.exe", "KVControlDriver.exe");
        e2e::WriteFile(home.Conf("KVTrayBranding.conf"), c.branding);
        e2e::WriteFile(home.Conf("WebConsoleConfiguration.conf"), c.webConsole);
        const std::string path = home.Conf(c.file);

        // The two whole forms of the file, as uninterrupted rewrites leave them;
        // the first also measures how long a rewrite runs.
        const ULONGLONG offMs = TimedRun(home, false);
        const std::string off = e2e::ReadFile(path);
        const ULONGLONG runMs = std::max(offMs, TimedRun(home, true));
        const std::string on = e2e::ReadFile(path);
        // (Compared as flags: the texts are a megabyte each.)
        ASSERT_TRUE(on != off);
        ASSERT_GT(on.size(), 1024u * 1024u);

        // Kills spread over the whole run, from before the program is up to
        // after its end.
        constexpr int kKills = 30;
        int killedRunning = 0;
        for (int i = 0; i < kKills; ++i) {
            const DWORD delay = static_cast<DWORD>(runMs * i / (kKills - 5));
            if (RunAndKill(home, i % 2 == 0, delay)) ++killedRunning;
            const std::string now = e2e::ReadFile(path);
            ASSERT_TRUE(now == on || now == off)
                << "kill " << i << " after " << delay << " ms left " << now.size() << " bytes";
        }
        EXPECT_GE(killedRunning, kKills / 4) << "the kills came too late to interrupt anything";
        std::printf("[   INFO   ] %s: a rewrite runs %llu ms; %d of %d kills hit a running rewrite, %d mid-write\n",
                    c.file, runMs, killedRunning, kKills, TemporaryFiles(home));
    }
}
