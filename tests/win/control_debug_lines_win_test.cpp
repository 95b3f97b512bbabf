// What the web console address and the alert setting's rewrite write to the
// debug log of a sandbox home, line for line, through the control driver: all
// of it when the branding file switches the log on, nothing when it does not.
#include "control_support.h"

using namespace kvcontrol_test;

namespace {

const char kDebugOn[] = "Debug=\"1\" KVProductName=\"P\" WCProtocol=\"https\" HTTPPort=\"7080\" HTTPSPort=\"7443\"";
const char kDebugOff[] = "Debug=\"0\" KVProductName=\"P\" WCProtocol=\"https\" HTTPPort=\"7080\" HTTPSPort=\"7443\"";

const char kTextFileBefore[] = "webconsoleport=6060\r\nIPCAlerts=1\r\n";
const char kTextFileTakesIt[] = "Updating the IPC alert status in the configuration file.\r\n"
                                "Old IPC alert value: 1\r\n"
                                "Setting alert status: 0\r\n"
                                "Succesfully set the alert status in the configuration file.\r\n";

// The branding file as it is when the user switches the popups off: changed
// (or gone) since the program started with a usable one.
struct ChangedBranding {
    const char* what;
    const char* content;  // nullptr: removed
    std::string lines;    // after "Setting IPC alert status: 0."
};

std::vector<ChangedBranding> ChangedBrandings()
{
    const std::string cannotLoad = "Unable to open the xml file to update the alert status.\r\n";
    const std::string inXml = "Updating the IPC alert status in the xml file.\r\n";
    // None of these files can be loaded whole at the next start, which then
    // keeps the built-in "on" whatever any file says.
    const std::string notStored = "The alert setting could not be stored where the next start reads it.\r\n";
    return {
        {"removed", nullptr, cannotLoad + kTextFileTakesIt + notStored},
        {"not XML", "IPCAlertStatus=1", cannotLoad + kTextFileTakesIt + notStored},
        {"another root", "<Other><Branding><Config IPCAlertStatus=\"1\"/></Branding></Other>",
         inXml + "The root tag not exists.\r\n" + kTextFileTakesIt + notStored},
        {"no Branding", "<Kelvane><Config IPCAlertStatus=\"1\"/></Kelvane>",
         inXml + "Branding tag not exists.\r\n" + kTextFileTakesIt + notStored},
        {"no Config", "<Kelvane><Branding><Help URL=\"u\"/></Branding></Kelvane>",
         inXml + "Config tag not exists.\r\n" + kTextFileTakesIt + notStored},
        // Without the attribute the text file takes it, with no line of its own.
        {"no attribute", "<Kelvane><Branding><Config Debug=\"1\"/></Branding></Kelvane>",
         inXml + kTextFileTakesIt + notStored},
        {"attribute", "<Kelvane><Branding><Config IPCAlertStatus=\"1\"/></Branding></Kelvane>",
         inXml + "IPCAlertStatusTag Exists.\r\n" + notStored},
    };
}

class ControlDebugLines : public testing::Test {
protected:
    std::string LogPath() const { return m_home.At("KVTray_Debug.txt"); }
    bool LogExists() const { return ::GetFileAttributesA(LogPath().c_str()) != INVALID_FILE_ATTRIBUTES; }

    // What the driver's command writes to the log after the start-up's own
    // lines, which a run that only starts up shows just before.
    std::string LinesOf(const std::string& command, std::string* output = nullptr)
    {
        ::DeleteFileA(LogPath().c_str());
        EXPECT_EQ(m_home.RunDriver("load"), 0u);
        const std::string startUp = ReadAll(LogPath());
        EXPECT_NE(startUp, "") << "the branding file did not switch the log on";
        ::DeleteFileA(LogPath().c_str());
        EXPECT_EQ(m_home.RunDriver(command, output), 0u);
        const std::string all = ReadAll(LogPath());
        if (all.rfind(startUp, 0) != 0) {
            ADD_FAILURE() << "the start-up lines differ:\n" << all;
            return all;
        }
        return all.substr(startUp.size());
    }

    // The command for a branding file that is changed once the driver has started.
    std::string AlertOffAfter(const ChangedBranding& c)
    {
        const std::string next = m_home.At("conf\\next.conf");
        ::DeleteFileA(next.c_str());
        if (c.content) WriteAll(next, c.content);
        return "alert-off --then-branding \"" + next + "\"";
    }

    SandboxHome m_home;
};

TEST_F(ControlDebugLines, WebConsoleAddressIsLoggedWithTheHostName)
{
    const std::string host = HostName();
    ASSERT_FALSE(host.empty());
    m_home.WriteBranding(kDebugOn);
    std::string url;
    EXPECT_EQ(LinesOf("url", &url),
              "Getting webconsole URL.\r\n"
              "System name=[" + host + "].\r\n"
              "Webconsole URL=[https://" + host + ":7443].\r\n");
    EXPECT_EQ(url, "https://" + host + ":7443");
}

TEST_F(ControlDebugLines, AlertSettingLogsWhereTheBrandingFileFailedAndWhereTheSettingWent)
{
    for (const ChangedBranding& c : ChangedBrandings()) {
        SCOPED_TRACE(c.what);
        m_home.WriteBranding(kDebugOn);
        WriteAll(m_home.At("conf\\WebConsoleConfiguration.conf"), kTextFileBefore);
        EXPECT_EQ(LinesOf(AlertOffAfter(c)), "Setting IPC alert status: 0.\r\n" + c.lines);
    }
}

TEST_F(ControlDebugLines, TextFileThatCannotBeOpenedIsLogged)
{
    m_home.WriteBranding(kDebugOn);
    const std::string text = m_home.At("conf\\WebConsoleConfiguration.conf");
    WriteAll(text, kTextFileBefore);
    // Held by another program without sharing, from before the start-up.
    UniqueFile lock(::CreateFileA(text.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(LinesOf("alert-off"), "Setting IPC alert status: 0.\r\n"
                                    "Updating the IPC alert status in the xml file.\r\n"
                                    "Updating the IPC alert status in the configuration file.\r\n"
                                    "Unable to open the configuration file for updating alert status.\r\n");
}

TEST_F(ControlDebugLines, NothingIsLoggedWithDebugOff)
{
    m_home.WriteBranding(kDebugOff);
    std::string url;
    EXPECT_EQ(m_home.RunDriver("url", &url), 0u);
    EXPECT_EQ(url, "https://" + HostName() + ":7443");
    for (const ChangedBranding& c : ChangedBrandings()) {
        SCOPED_TRACE(c.what);
        m_home.WriteBranding(kDebugOff);
        WriteAll(m_home.At("conf\\WebConsoleConfiguration.conf"), kTextFileBefore);
        EXPECT_EQ(m_home.RunDriver(AlertOffAfter(c)), 0u);
        // The setting went where it goes with the log on.
        const bool inBranding = c.lines.find("IPCAlertStatusTag Exists.") != std::string::npos;
        EXPECT_EQ(ReadAll(m_home.At("conf\\WebConsoleConfiguration.conf")),
                  inBranding ? kTextFileBefore : "webconsoleport=6060\r\nIPCAlerts=0\r\n");
    }
    EXPECT_FALSE(LogExists());
}

}  // namespace
