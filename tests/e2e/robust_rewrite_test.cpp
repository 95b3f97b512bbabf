// The alert setting's rewrite killed at any moment: the file it rewrites is
// always there and always whole, holding either the old setting or the new.
// Kills spread over the whole run, and kills aimed at the write of the new
// content, counted as landed there by the temporary file they leave behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "RobustSupport.h"

using namespace robust;

namespace {

// Temporary files of the rewrite in the conf folder: a rewrite has one from
// the moment it starts writing the new content until the new file is in the
// original's place, so one left behind by a kill shows that the kill landed
// inside that window.
int TemporaryFiles(const e2e::SandboxHome& home, bool remove = false) {
    int count = 0;
    WIN32_FIND_DATAA found;
    UniqueAny<HANDLE, &::FindClose, InvalidHandleIsEmpty> search(
        ::FindFirstFileA((home.Path() + "\\conf\\kva*").c_str(), &found));
    for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileA(search.get(), &found)) {
        ++count;
        if (!remove) continue;
        const std::string leftover = home.Path() + "\\conf\\" + found.cFileName;
        ::SetFileAttributesA(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(leftover.c_str());
    }
    return count;
}

bool StartDriver(e2e::Process& driver, const e2e::SandboxHome& home, bool enable) {
    return driver.Start(home.Path() + "\\bin\\KVControlDriver.exe", enable ? "alert-on" : "alert-off", home.Path());
}

// Runs the control driver's alert-on or alert-off in the home; killed after
// killAfterMs unless it ends before. True when it was still running at the kill.
bool RunAndKill(const e2e::SandboxHome& home, bool enable, DWORD killAfterMs) {
    e2e::Process driver;
    if (!StartDriver(driver, home, enable)) return false;
    const bool ended = driver.WaitExit(killAfterMs);
    driver.Terminate();
    return !ended;
}

ULONGLONG TimedRun(const e2e::SandboxHome& home, bool enable) {
    const ULONGLONG start = ::GetTickCount64();
    RunAndKill(home, enable, 60000);
    return ::GetTickCount64() - start;
}

double NowMs() {
    static const double perMs = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
}

// Watches the folder through one uninterrupted rewrite: how long its temporary
// file exists (0 when the watch never saw it).
double MeasureWriteWindowMs(const e2e::SandboxHome& home, bool enable) {
    e2e::Process driver;
    if (!StartDriver(driver, home, enable)) return 0;
    double first = -1, last = -1;
    while (driver.IsRunning()) {
        if (TemporaryFiles(home) > 0) {
            const double now = NowMs();
            if (first < 0) first = now;
            last = now;
        }
    }
    driver.Terminate();
    return first < 0 ? 0 : last - first;
}

// Starts a rewrite, waits until its temporary file appears, lets it go on for
// afterMs and kills it. True when the kill left the temporary file behind,
// that is, landed between the start of the write and the new file taking the
// original's place.
bool KillInsideWriteWindow(const e2e::SandboxHome& home, bool enable, double afterMs) {
    EXPECT_EQ(TemporaryFiles(home), 0) << "a temporary file from before the run";
    e2e::Process driver;
    if (!StartDriver(driver, home, enable)) return false;
    while (driver.IsRunning() && TemporaryFiles(home) == 0) {
    }
    const double seen = NowMs();
    while (NowMs() - seen < afterMs) {
    }
    driver.Terminate();
    return TemporaryFiles(home, true) > 0;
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
        // The program leaves a killed rewrite's temporary file alone for ten
        // minutes (another copy may be in the middle of its own); the aimed
        // kills below need a folder without any.
        TemporaryFiles(home, true);

        // Kills aimed at the write itself: each waits for the temporary file,
        // then goes at a point spread over the time it exists. A kill counts
        // as inside the window when it leaves the temporary file behind. The
        // shorter of two measured writes: one stalled by a loaded machine
        // (150 ms for a write that takes 10) would spread the kills past
        // where most writes have already ended.
        const double windowMs = std::min(MeasureWriteWindowMs(home, true), MeasureWriteWindowMs(home, false));
        constexpr int kAimedKills = 16;
        int killedMidWrite = 0;
        for (int i = 0; i < kAimedKills; ++i) {
            const double after = windowMs * i / kAimedKills;
            if (KillInsideWriteWindow(home, i % 2 == 0, after)) ++killedMidWrite;
            const std::string now = e2e::ReadFile(path);
            ASSERT_TRUE(now == on || now == off)
                << "aimed kill " << i << " " << after << " ms into the write left " << now.size() << " bytes";
        }
        EXPECT_GE(killedMidWrite, kAimedKills / 4) << "too few kills landed while the new content was being written";
        std::printf("[   INFO   ] %s: a rewrite runs %llu ms, its write %.1f ms; %d of %d kills hit a running rewrite, "
                    "%d of %d aimed kills landed in the write\n",
                    c.file, runMs, windowMs, killedRunning, kKills, killedMidWrite, kAimedKills);
    }
}
