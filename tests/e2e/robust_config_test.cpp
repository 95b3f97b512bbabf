// The tray program against a damaged or hostile home: configuration it cannot
// write, a debug log held by someone else, a branding file that is garbage or
// empty, a web console configuration file of a megabyte. It starts every time
// and does what the configuration it could read says.
#include <gtest/gtest.h>

#include "RobustSupport.h"

using namespace robust;

namespace {

constexpr int kToggleMessagesItem = 7;

// Another program's hold on a file: it may be read, not written, replaced or
// deleted.
UniqueFile HoldAgainstWriters(const std::string& path) {
    return UniqueFile(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// Files in a folder whose names begin with prefix.
std::vector<std::string> FilesLike(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    UniqueAny<HANDLE, &::FindClose, InvalidHandleIsEmpty> search(
        ::FindFirstFileA((folder + "\\" + prefix + "*").c_str(), &found));
    for (BOOL more = static_cast<bool>(search); more; more = ::FindNextFileA(search.get(), &found))
        names.push_back(found.cFileName);
    return names;
}

// Waits for the start-up notice and closes it.
bool ShowsNotice(TrayUnderTest& tray, const std::string& notice) {
    bool timedOut = false;
    const std::string text = tray.NextPopup("", 30000, &timedOut);
    tray.ClickPopup();
    return !timedOut && text.find(notice) != std::string::npos &&
           e2e::WaitFor([&] { return !tray.PopupVisible(); }, 5000);
}

}  // namespace

// Marked read-only as a user would; Wine, running everything as one all-powerful
// user, ignores that, so the files are also held by another program that lets
// nobody write, replace or delete them, which Wine does enforce.
TEST(RobustConfig, UnwritableConfigurationKeepsTheNewAlertSettingInMemoryAndTheFilesIntact) {
    struct Case {
        const char* where;
        std::string ipcAttribute;  // in the branding file, or none
        std::string logLine;       // how the failed write shows in the debug log
    };
    const Case cases[] = {
        {"branding file", "IPCAlertStatus=\"1\"", "IPCAlertStatusTag Exists."},
        {"web console configuration file", "",
         "Unable to open the configuration file for updating alert status."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TrayUnderTest tray("kv robust readonly conf");
        const std::string branding = e2e::BrandingXml(tray.Attributes("Monitor=\"0\" " + c.ipcAttribute));
        const std::string webConsole = "webconsoleport=6060\r\nIPCAlerts=1\r\n";
        e2e::WriteFile(tray.home.Conf("KVTrayBranding.conf"), branding);
        e2e::WriteFile(tray.home.Conf("WebConsoleConfiguration.conf"), webConsole);
        const std::string conf = tray.home.Path() + "\\conf";
        std::vector<UniqueFile> holds;
        for (const char* file : {"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}) {
            ::SetFileAttributesA(tray.home.Conf(file).c_str(), FILE_ATTRIBUTE_READONLY);
            holds.push_back(HoldAgainstWriters(tray.home.Conf(file)));
            ASSERT_TRUE(holds.back());
        }
        ::SetFileAttributesA(conf.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);

        ASSERT_TRUE(tray.Start(nullptr));
        // Read all the same: popups on, as configured.
        EXPECT_TRUE(ShowsNotice(tray, "Prod Tray application started."));

        ASSERT_TRUE(tray.ChooseMenuItem(kToggleMessagesItem));
        HWND box = nullptr;
        ASSERT_TRUE(e2e::WaitFor([&] { return (box = e2e::FindMessageBox(tray.process.Id())) != nullptr; }, 10000));
        e2e::AnswerMessageBox(box, IDYES);
        EXPECT_TRUE(e2e::WaitFor([&] { return tray.DebugLog().find(c.logLine) != std::string::npos; }, 10000))
            << tray.DebugLog();

        // The switch holds for this run: an alert is not shown, only kept for a click.
        ASSERT_TRUE(SendServiceText("ERROR:Kept for later"));
        EXPECT_FALSE(e2e::WaitFor([&] { return tray.PopupVisible(); }, 3000));
        tray.LeftClickIcon();
        EXPECT_TRUE(e2e::WaitFor([&] { return tray.PopupVisible(); }, 10000));
        EXPECT_NE(std::string::npos, tray.PopupText().find("Kept for later"));

        holds.clear();
        EXPECT_EQ(branding, e2e::ReadFile(tray.home.Conf("KVTrayBranding.conf")));
        EXPECT_EQ(webConsole, e2e::ReadFile(tray.home.Conf("WebConsoleConfiguration.conf")));
        EXPECT_EQ(std::vector<std::string>{}, FilesLike(conf, "kva")) << "temporary files left behind";
        EXPECT_TRUE(tray.process.IsRunning());
        ::SetFileAttributesA(conf.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    }
}

TEST(RobustConfig, ADebugLogHeldByAnotherProgramLosesLinesUntilItIsFreeAgain) {
    TrayUnderTest tray("kv robust locked log");
    const std::string earlier = "an earlier line\r\n";
    e2e::WriteFile(tray.home.DebugLogPath(), earlier);
    UniqueFile hold(::CreateFileA(tray.home.DebugLogPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);

    // The loader's lines of start-up are lost; the program runs all the same.
    ASSERT_TRUE(tray.StartWith("Monitor=\"1\" IPCAlertStatus=\"1\""));
    EXPECT_TRUE(ShowsNotice(tray, "Prod Tray application started."));
    ASSERT_TRUE(SendServiceText("INFO:While the log is held"));
    bool timedOut = false;
    EXPECT_NE(std::string::npos, tray.NextPopup("", 15000, &timedOut).find("While the log is held"));
    tray.ClickPopup();
    char held[256] = {};
    DWORD read = 0;
    ASSERT_TRUE(::ReadFile(hold.get(), held, sizeof held, &read, nullptr));
    EXPECT_EQ(earlier, std::string(held, read));

    // Free again: the next line is written. The watch sleeps until the engine
    // stops; when it does, the watch looks the not-running tooltip up
    // (message 45), and that line is written.
    hold.reset();
    tray.KillEngine();
    EXPECT_TRUE(e2e::WaitFor([&] { return tray.DebugLogCount("message ID 45 ") >= 1; }, 25000));
    const std::string log = tray.DebugLog();
    EXPECT_EQ(0u, log.find(earlier)) << "lines are only ever added";
    EXPECT_EQ(std::string::npos, log.find("Service Name:")) << "written while the log was held";
    EXPECT_TRUE(tray.process.IsRunning());
}

// Nothing usable in the branding file: the built-in names and settings hold,
// the web console configuration file is not read (its IPCAlerts=0 would
// switch popups off) and nothing is logged.
TEST(RobustConfig, ABrandingFileOfGarbageOrNothingLeavesTheBuiltInDefaults) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919 + 13) % 256);
    const std::pair<const char*, std::string> cases[] = {
        {"garbage", garbage},
        {"empty", ""},
        {"cut off", "<?xml version=\"1.0\"?>\n<Kelvane>\n <Branding>\n  <Config Debug=\"1\" KVProductName=\"Pr"},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // The built-in engine name, so that start-up finds the engine to start.
        TrayUnderTest tray("kv robust garbage", "Kelvane.exe");
        e2e::WriteFile(tray.home.Conf("WebConsoleConfiguration.conf"), "IPCAlerts=0\n");
        ASSERT_TRUE(tray.Start(&content));
        EXPECT_TRUE(ShowsNotice(tray, "Kelvane Tray application started."));
        EXPECT_TRUE(tray.EngineRunning());
        EXPECT_FALSE(e2e::PathExists(tray.home.DebugLogPath()));
        EXPECT_TRUE(tray.process.IsRunning());
    }
}

TEST(RobustConfig, AWebConsoleConfigurationFileOfAMegabyteIsReadToItsLastLine) {
    TrayUnderTest tray("kv robust big web console");
    // A port of 600,000 digits, then lines without "=" to a megabyte, then
    // the settings that count, the last without a line end.
    std::string content = "webconsoleport=" + std::string(600000, '9') + "\r\n";
    for (int i = 0; content.size() < 1024 * 1024; ++i) content += "filler line " + std::to_string(i) + "\r\n";
    content += "HTTPSPort=7443\r\nIPCAlerts=1";
    e2e::WriteFile(tray.home.Conf("WebConsoleConfiguration.conf"), content);

    // No WCProtocol and no IPCAlertStatus: the web console file decides.
    ASSERT_TRUE(tray.StartWith("Monitor=\"0\""));
    EXPECT_TRUE(ShowsNotice(tray, "Prod Tray application started."));
    const std::string log = tray.DebugLog();
    EXPECT_NE(std::string::npos, log.find("Webconsole port=2147483647.")) << "an oversized port saturates";
    EXPECT_NE(std::string::npos, log.find("Secure webconsole port=7443."));
    EXPECT_NE(std::string::npos, log.find("Alert message status=1."));
    EXPECT_TRUE(tray.process.IsRunning());
}
