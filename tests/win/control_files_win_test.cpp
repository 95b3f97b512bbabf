// The alert setting written into a sandbox home's configuration files, and the
// start-up check for an update under way, through the control driver.
#include "control_support.h"

using namespace kvcontrol_test;

namespace {

const char kBrandingWithoutAlert[] = "Debug=\"1\" KVProductName=\"P\" KVLanguage=\"English\" Monitor=\"1\"";

class ControlAlertStatus : public testing::Test {
protected:
    std::string Branding() const { return m_home.At("conf\\KVTrayBranding.conf"); }
    std::string WebConsole() const { return m_home.At("conf\\WebConsoleConfiguration.conf"); }
    std::string DebugLog() const { return ReadAll(m_home.At("KVTray_Debug.txt")); }

    std::vector<std::string> ConfFiles() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_home.At("conf")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    SandboxHome m_home;
};

TEST_F(ControlAlertStatus, OldLineGoesAndTheNewOneEndsTheFileWithCrLf)
{
    m_home.WriteBranding(kBrandingWithoutAlert);
    WriteAll(WebConsole(), "webconsoleport=6060\r\nIPCAlerts=1\r\nHTTPSPort=6061\r\n");
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    EXPECT_EQ(ReadAll(WebConsole()), "webconsoleport=6060\r\nHTTPSPort=6061\r\nIPCAlerts=0\r\n");
    const std::string log = DebugLog();
    EXPECT_NE(log.find("Setting IPC alert status: 0.\r\n"
                       "Updating the IPC alert status in the xml file.\r\n"
                       "Updating the IPC alert status in the configuration file.\r\n"
                       "Old IPC alert value: 1\r\n"
                       "Setting alert status: 0\r\n"
                       "Succesfully set the alert status in the configuration file.\r\n"),
              std::string::npos)
        << log;
    // The temporary file has taken the original's place; nothing else is left.
    EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}));
}

TEST_F(ControlAlertStatus, EveryIpcAlertsLineIsReplacedOtherCaseStays)
{
    m_home.WriteBranding(kBrandingWithoutAlert);
    WriteAll(WebConsole(), "IPCAlerts=0\nipcalerts=1\n\nbrowserprotocol=https\nIPCAlerts=0");
    EXPECT_EQ(m_home.RunDriver("alert-on"), 0u);
    EXPECT_EQ(ReadAll(WebConsole()), "ipcalerts=1\r\n\r\nbrowserprotocol=https\r\nIPCAlerts=1\r\n");
    const std::string log = DebugLog();
    EXPECT_NE(log.find("Old IPC alert value: 0\r\nOld IPC alert value: 0\r\n"), std::string::npos) << log;
}

TEST_F(ControlAlertStatus, MissingFilesGiveANewFileWithOnlyTheSetting)
{
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    EXPECT_EQ(ReadAll(WebConsole()), "IPCAlerts=0\r\n");
    EXPECT_EQ(ConfFiles(), std::vector<std::string>{"WebConsoleConfiguration.conf"});
}

TEST_F(ControlAlertStatus, BrandingAttributeChangesAndTheTextFileIsUntouched)
{
    m_home.WriteBranding("Debug=\"1\" KVProductName=\"P\" IPCAlertStatus=\"1\" HTTPPort=\"6070\"");
    const std::string text = "webconsoleport=6060\nIPCAlerts=1\n";
    WriteAll(WebConsole(), text);
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);

    const std::string branding = ReadAll(Branding());
    EXPECT_NE(branding.find("IPCAlertStatus=\"0\""), std::string::npos) << branding;
    EXPECT_NE(branding.find("HTTPPort=\"6070\""), std::string::npos) << branding;
    EXPECT_NE(branding.find("<PopupWindowColor R=\"1\" G=\"2\" B=\"3\" />\r\n"), std::string::npos) << branding;
    EXPECT_EQ(ReadAll(WebConsole()), text);
    EXPECT_NE(DebugLog().find("IPCAlertStatusTag Exists.\r\n"), std::string::npos);
    EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}));

    // And back: the same attribute, not a second one.
    EXPECT_EQ(m_home.RunDriver("alert-on"), 0u);
    const std::string again = ReadAll(Branding());
    EXPECT_NE(again.find("IPCAlertStatus=\"1\""), std::string::npos) << again;
    EXPECT_EQ(again.find("IPCAlertStatus=\"0\""), std::string::npos) << again;
}

TEST_F(ControlAlertStatus, LockedTextFileIsLeftAsItWas)
{
    m_home.WriteBranding(kBrandingWithoutAlert);
    const std::string text = "webconsoleport=6060\r\nIPCAlerts=1\r\n";
    WriteAll(WebConsole(), text);
    {
        // Held by another program without sharing: it can be neither read nor replaced.
        UniqueFile lock(::CreateFileA(WebConsole().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(lock);
        EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    }
    EXPECT_EQ(ReadAll(WebConsole()), text);
    EXPECT_NE(DebugLog().find("Unable to open the configuration file for updating alert status.\r\n"),
              std::string::npos);
    EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}));
}

class ControlUpdateCheck : public testing::Test {
protected:
    std::string Progress() const { return m_home.At("installation-progress.txt"); }

    // The updater stand-in running under a name of this test's own.
    std::string RunUpdater()
    {
        const std::string name = UniqueName("KvSetup") + ".exe";
        m_home.Install("KVUpdaterStandin.exe", "bin\\" + name);
        EXPECT_TRUE(m_updater.Start("\"" + m_home.At("bin\\" + name) + "\""));
        EXPECT_TRUE(WaitUntil([&] { return CountProcesses(name) == 1; }, 10000));
        return name;
    }

    SandboxHome m_home;
    Child m_updater;
};

const DWORD kCarriesOn = 10;
const DWORD kStopsWatching = 11;

TEST_F(ControlUpdateCheck, NoProgressFileCarriesOn)
{
    EXPECT_EQ(m_home.RunDriver("update-check"), kCarriesOn);
}

TEST_F(ControlUpdateCheck, RunningUpdaterEndsTheProgramWithCodeZero)
{
    const std::string name = RunUpdater();
    // Named in another case, in a folder with blanks, with Windows line ends.
    WriteAll(Progress(), "Upgrade\r\nD:\\Temp\\Update Files\\" + UpperName(name) + "\r\n");
    EXPECT_EQ(m_home.RunDriver("update-check"), 0u);
}

TEST_F(ControlUpdateCheck, SecondLineWithoutBackslashIsTheWholeName)
{
    const std::string name = RunUpdater();
    WriteAll(Progress(), "Upgrade\n" + name + "\n");
    EXPECT_EQ(m_home.RunDriver("update-check"), 0u);
}

TEST_F(ControlUpdateCheck, UpdaterNotRunningOrNotNamedCarriesOn)
{
    for (const std::string& content : {std::string("Upgrade\nD:\\Temp\\Update\\KvNotRunning.exe\n"),
                                       std::string("Upgrade only one line\n"), std::string()}) {
        WriteAll(Progress(), content);
        EXPECT_EQ(m_home.RunDriver("update-check"), kCarriesOn) << content;
    }
}

TEST_F(ControlUpdateCheck, ProgressFileThatCannotBeOpenedStopsTheWatch)
{
    const std::string name = RunUpdater();
    WriteAll(Progress(), "Upgrade\n" + name + "\n");
    // Held by its writer without sharing.
    UniqueFile lock(::CreateFileA(Progress().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(m_home.RunDriver("update-check"), kStopsWatching);
}

}  // namespace
