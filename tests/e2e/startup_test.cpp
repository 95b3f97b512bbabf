// Start-up of the tray program as a user sees it: one copy only, the home
// folder's configuration whatever the working folder, the debug log.
#include <gtest/gtest.h>

#include "E2eSupport.h"

using namespace e2e;

namespace {

const char kDebugBranding[] = "Debug=\"1\" KVServiceName=\"Svc One\" KVProductName=\"Prod\" KVVersion=\"9.1\" "
                              "KVLanguage=\"English\" KVProcessName=\"NoSuchEngine.exe\" Monitor=\"0\" ShowTray=\"0\" "
                              "IPCAlertStatus=\"0\" WCProtocol=\"http\"";

bool LogHas(const SandboxHome& home, const std::string& text) {
    return ReadFile(home.DebugLogPath()).find(text) != std::string::npos;
}

}  // namespace

TEST(StartupTest, SecondCopyExitsAtOnceWithCodeZeroWhileFirstKeepsRunningAtIdlePriority) {
    SandboxHome home("kv single");
    WriteFile(home.Conf("KVTrayBranding.conf"), BrandingXml(kDebugBranding));
    Process first;
    ASSERT_TRUE(first.Start(home.TrayExe(), "", home.Path()));
    ASSERT_TRUE(WaitFor([&] { return LogHas(home, "Loading custom messages for language:English"); }, 15000));

    Process second;
    ASSERT_TRUE(second.Start(home.TrayExe(), "", home.Path()));
    DWORD code = 1234;
    ASSERT_TRUE(second.WaitExit(15000, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(first.IsRunning());

    // The copy that stays runs at idle priority, all its threads with it.
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, first.Id()));
    ASSERT_TRUE(process);
    EXPECT_EQ(static_cast<DWORD>(IDLE_PRIORITY_CLASS), ::GetPriorityClass(process.get()));
}

TEST(StartupTest, ReadsHomeConfFromAnotherWorkingFolderAndAPathWithBlanks) {
    SandboxHome home("kv home with blanks");
    WriteFile(home.Conf("KVTrayBranding.conf"), BrandingXml(kDebugBranding));
    char windir[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windir, MAX_PATH);
    Process tray;
    ASSERT_TRUE(tray.Start(home.TrayExe(), "", windir));
    // The log lies in the home folder: the program made it the current folder
    // before it read HOME\conf.
    ASSERT_TRUE(WaitFor([&] { return LogHas(home, "Message title: Svc One 9.1"); }, 15000));
    EXPECT_TRUE(LogHas(home, "Service Name: Svc One\r\n"));
    EXPECT_FALSE(PathExists(std::string(windir) + "\\KVTray_Debug.txt"));
}

TEST(StartupTest, DebugLogGainsCrLfLinesAfterEarlierContentAcrossRuns) {
    SandboxHome home("kv log runs");
    WriteFile(home.Conf("KVTrayBranding.conf"), BrandingXml(kDebugBranding));
    WriteFile(home.DebugLogPath(), "earlier line\r\n");
    for (int run = 1; run <= 2; ++run) {
        Process tray;
        ASSERT_TRUE(tray.Start(home.TrayExe(), "", home.Path()));
        ASSERT_TRUE(WaitFor([&] {
            const std::string log = ReadFile(home.DebugLogPath());
            size_t count = 0;
            for (size_t pos = 0; (pos = log.find("Message title:", pos)) != std::string::npos; ++pos) ++count;
            return count == static_cast<size_t>(run);
        }, 15000)) << "run " << run;
        tray.Terminate();
    }
    const std::string log = ReadFile(home.DebugLogPath());
    EXPECT_EQ(0u, log.find("earlier line\r\nService Name: Svc One\r\n"));
    // Every line ends in CR LF: the log is written in text mode.
    for (size_t pos = log.find('\n'); pos != std::string::npos; pos = log.find('\n', pos + 1)) {
        ASSERT_GT(pos, 0u);
        EXPECT_EQ('\r', log[pos - 1]) << "bare line feed at " << pos;
    }
}
