// The default browser's command from the Wine prefix's registry, the web
// console address with the machine's host name, the help target and the web
// console folders of a sandbox home.
#include <cstring>
#include <utility>

#include "branding/KVCustomMessages.h"
#include "control/WebConsole.h"
#include "control_support.h"

#include "control/LaunchRules.h"
#include "control/SystemQueries.h"

using namespace kvcontrol_test;

namespace {

const char kHttpKey[] = "SOFTWARE\\Classes\\http\\shell\\open\\command";
const char kHtmlFileKey[] = "SOFTWARE\\Classes\\htmlfile\\shell\\open\\command";

// The open-command keys as the prefix has them, put back after each test.
class ControlBrowserRegistry : public testing::Test {
protected:
    struct Saved {
        bool keyExisted = false;
        bool valueExisted = false;
        DWORD type = REG_SZ;
        std::string value;
    };

    void SetUp() override
    {
        m_saved[0] = Save(kHttpKey);
        m_saved[1] = Save(kHtmlFileKey);
    }
    void TearDown() override
    {
        Restore(kHttpKey, m_saved[0]);
        Restore(kHtmlFileKey, m_saved[1]);
    }

    static Saved Save(const char* subKey)
    {
        Saved saved;
        UniqueRegKey key;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return saved;
        saved.keyExisted = true;
        char buffer[2048] = {};
        DWORD size = sizeof(buffer) - 1;
        if (::RegQueryValueExA(key.get(), nullptr, nullptr, &saved.type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS) {
            saved.valueExisted = true;
            saved.value.assign(buffer, size);
        }
        return saved;
    }

    static void Restore(const char* subKey, const Saved& saved)
    {
        if (!saved.keyExisted) {
            ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey);
            return;
        }
        UniqueRegKey key;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                    nullptr),
                  ERROR_SUCCESS);
        if (saved.valueExisted)
            ::RegSetValueExA(key.get(), nullptr, 0, saved.type, reinterpret_cast<const BYTE*>(saved.value.data()),
                             static_cast<DWORD>(saved.value.size()));
        else
            ::RegDeleteValueA(key.get(), nullptr);
    }

    // nullptr: the key does not exist.
    static void SetCommand(const char* subKey, const char* command)
    {
        if (!command) {
            ASSERT_EQ(::RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey), ERROR_SUCCESS);
            return;
        }
        UniqueRegKey key;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                                    nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                                   static_cast<DWORD>(std::strlen(command) + 1)),
                  ERROR_SUCCESS);
    }

    Saved m_saved[2];
};

TEST_F(ControlBrowserRegistry, HttpKeyFirstHtmlFileOnlyWhenHttpCannotBeOpened)
{
    const struct {
        const char* http;
        const char* htmlFile;
        const char* expected;
    } cases[] = {
        {"\"C:\\Program Files\\Web Browser\\Browser.EXE\" -nohome \"%1\"", "\"C:\\Other\\other.exe\" %1",
         "\"c:\\program files\\web browser\\browser.exe\""},
        {nullptr, "\"C:\\Other\\Other.exe\" %1", "\"c:\\other\\other.exe\""},
        // The key opens, so its empty value decides.
        {"", "\"C:\\Other\\other.exe\" %1", ""},
        {"\"D:\\Tools.exe\\Browser.exe\" %1", "", "\"d:\\tools.exe\""},
        {"%ProgramFiles%\\Browser\\browser.exe", "\"C:\\Other\\other.exe\"", ""},
    };
    for (const auto& c : cases) {
        SetCommand(kHttpKey, c.http);
        SetCommand(kHtmlFileKey, c.htmlFile);
        EXPECT_EQ(GetBrowserCommand(), c.expected) << (c.http ? c.http : "(no http key)");
        // Put the http key back for the next case.
        SetCommand(kHttpKey, "");
    }
}

TEST_F(ControlBrowserRegistry, NoKeyAtAllGivesEmpty)
{
    SetCommand(kHttpKey, nullptr);
    ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, kHtmlFileKey);
    EXPECT_EQ(GetBrowserCommand(), "");
}

// The test program's own settings, changed for one test and put back.
class ControlWebConsoleUrlWin : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = {Settings().webConsoleProtocol, {Settings().httpPort, Settings().httpsPort}};
    }
    void TearDown() override
    {
        Settings().webConsoleProtocol = m_saved.first;
        Settings().httpPort = m_saved.second.first;
        Settings().httpsPort = m_saved.second.second;
    }
    static TraySettings& Settings() { return KVCustomMessages::GetInstance().GetSettings(); }


    std::pair<std::string, std::pair<int, int>> m_saved;
};

TEST_F(ControlWebConsoleUrlWin, AddressCarriesTheHostNameAndTheProtocolsPort)
{
    const std::string host = HostName();
    ASSERT_FALSE(host.empty());
    Settings().httpPort = 7080;
    Settings().httpsPort = 7443;
    Settings().webConsoleProtocol = "https";
    EXPECT_EQ(GetWebConsoleUrl(), "https://" + host + ":7443");
    Settings().webConsoleProtocol = "http";
    EXPECT_EQ(GetWebConsoleUrl(), "http://" + host + ":7080");
    Settings().webConsoleProtocol = "http \"& calc";
    EXPECT_EQ(GetWebConsoleUrl(), "://" + host + ":7080");
}

// The system's own lead bytes for the code page: a Shift-JIS name whose last
// character ends in 0x5C is quoted without a doubled backslash.
TEST(ControlWebServerName, DoubleByteCodePageWalksTheNameByCharacters)
{
    EXPECT_EQ(WebServerArguments("Kv \x95\x5C", true, LeadBytesOf(932)), "-n \"Kv \x95\x5C\" -k start");
    EXPECT_EQ(WebServerArguments("Kv \x81\x5C", true, LeadBytesOf(936)), "-n \"Kv \x81\x5C\" -k start");
    EXPECT_EQ(WebServerArguments("Kv \x95\x5C", true, LeadBytesOf(1252)), "-n \"Kv \x95\x5C\\\" -k start");
}

// The machine's DNS host name with a letter outside the ANSI code page (an "l"
// with a stroke, not in 1252): read in UTF-16 and percent-encoded as UTF-8,
// where the ANSI host name would give "?" and no host at all. Wine keeps the
// name in its registry, where the test puts one for the moment.
TEST(ControlWebConsoleHost, HostNameOutsideTheAnsiCodePageIsPercentEncoded)
{
    const wchar_t kKey[] = L"System\\CurrentControlSet\\Services\\Tcpip\\Parameters";
    UniqueRegKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put()), ERROR_SUCCESS);
    wchar_t saved[256] = {};
    DWORD savedSize = sizeof saved - sizeof(wchar_t);
    ASSERT_EQ(::RegQueryValueExW(key.get(), L"Hostname", nullptr, nullptr, reinterpret_cast<BYTE*>(saved), &savedSize),
              ERROR_SUCCESS);
    const wchar_t name[] = L"pc-\u0142";
    ASSERT_EQ(::RegSetValueExW(key.get(), L"Hostname", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
              ERROR_SUCCESS);
    wchar_t read[64] = {};
    DWORD length = 64;
    const bool taken = ::GetComputerNameExW(ComputerNameDnsHostname, read, &length) && std::wstring(read) == name;

    SandboxHome home;
    home.WriteBranding("KVProductName=\"P\" WCProtocol=\"http\" HTTPPort=\"7080\"");
    std::string url;
    EXPECT_EQ(home.RunDriver("url", &url), 0u);
    ::RegSetValueExW(key.get(), L"Hostname", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedSize);
    ASSERT_TRUE(taken) << "this Wine does not take the DNS host name from its registry";
    EXPECT_EQ(url, "http://pc-%C5%82:7080");
}

TEST(ControlWebConsoleHome, HelpTargetAndFoldersAreThoseOfTheHome)
{
    SandboxHome home;
    home.WriteBranding("KVProductName=\"P\"", "");
    std::string out;
    EXPECT_EQ(home.RunDriver("help", &out), 0u);
    EXPECT_EQ(out, "\"" + home.Path() + "\\htmlgui\\help\\index.html\"");
    home.WriteBranding("KVProductName=\"P\"", "https://help.example/kv");
    EXPECT_EQ(home.RunDriver("help", &out), 0u);
    EXPECT_EQ(out, "\"https://help.example/kv\"");
    // An address a browser would take for a switch: the local page, and a debug line.
    home.WriteBranding("Debug=\"1\" KVProductName=\"P\"", " --gpu-launcher=C:\\x\\calc.exe");
    EXPECT_EQ(home.RunDriver("help", &out), 0u);
    EXPECT_EQ(out, "\"" + home.Path() + "\\htmlgui\\help\\index.html\"");
    const std::string log = ReadAll(home.At("KVTray_Debug.txt"));
    EXPECT_NE(log.find("Help URL [ --gpu-launcher=C:\\x\\calc.exe] refused: a browser would read it as a switch. "
                       "Local help used.\r\n"),
              std::string::npos)
        << log;

    // apache exists already; php and then htmlgui (first as a file) make it complete.
    EXPECT_EQ(home.RunDriver("installed", &out), 0u);
    EXPECT_EQ(out, "0");
    ASSERT_TRUE(::CreateDirectoryA(home.At("php").c_str(), nullptr));
    WriteAll(home.At("htmlgui"), "not a folder");
    EXPECT_EQ(home.RunDriver("installed", &out), 0u);
    EXPECT_EQ(out, "0");
    ASSERT_TRUE(::DeleteFileA(home.At("htmlgui").c_str()));
    ASSERT_TRUE(::CreateDirectoryA(home.At("htmlgui").c_str(), nullptr));
    EXPECT_EQ(home.RunDriver("installed", &out), 0u);
    EXPECT_EQ(out, "1");
    ASSERT_TRUE(::RemoveDirectoryA(home.At("apache").c_str()));
    EXPECT_EQ(home.RunDriver("installed", &out), 0u);
    EXPECT_EQ(out, "0");
}

}  // namespace
