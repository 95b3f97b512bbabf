// The alert setting written into a sandbox home's configuration files, and the
// start-up check for an update under way, through the control driver.
#include "control_support.h"

#include "control/FileRewrite.h"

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
    const std::string branding = ReadAll(Branding());
    const auto brandingWritten = std::filesystem::last_write_time(Branding());
    WriteAll(WebConsole(), "webconsoleport=6060\r\nIPCAlerts=1\r\nHTTPSPort=6061\r\n");
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    EXPECT_EQ(ReadAll(WebConsole()), "webconsoleport=6060\r\nHTTPSPort=6061\r\nIPCAlerts=0\r\n");
    // Without the attribute the branding file is not the setting's home: not
    // even rewritten with the same content.
    EXPECT_EQ(ReadAll(Branding()), branding);
    EXPECT_TRUE(std::filesystem::last_write_time(Branding()) == brandingWritten);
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
    // (No IPCAlerts line, which would be read over the attribute.)
    const std::string text = "webconsoleport=6060\nHTTPSPort=6061\n";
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

// The rewrite writes the parser's own layout; every other value comes back as
// the next start reads it, whatever string mode the parser was built in.
TEST_F(ControlAlertStatus, BrandingRewriteKeepsEveryOtherValueByteForByte)
{
    WriteAll(Branding(),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Kelvane>\r\n  <Branding>\r\n"
             "    <Config Debug=\"1\" KVProductName=\"A &amp; B &lt;&gt; &quot;q&quot; &apos;s&apos; caf&#xE9;\" "
             "KVCompanyName=\"\" KVVersion=\"1&#0;2\" KVProcessName=\"say &quot;hi&quot;\" IPCAlertStatus=\"1\"/>\r\n"
             "    <Help URL=\"http://x/?a=1&amp;b=2\"/>\r\n  </Branding>\r\n"
             "  <Messages Language=\"&#x65E5;\">\r\n    <!-- note -->\r\n"
             "    <Message ID=\"5\">\r\n   two\r\n\t words &amp; more </Message>\r\n"
             "    <Message ID=\"6\"><![CDATA[ raw  <text> ]]></Message>\r\n  </Messages>\r\n</Kelvane>\r\n");
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    EXPECT_EQ(ReadAll(Branding()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<Kelvane>\r\n    <Branding>\r\n"
              // A value holding a double quote is written between single quotes.
              "        <Config Debug=\"1\" KVProductName='A &amp; B &lt;&gt; &quot;q&quot; &apos;s&apos; caf\xC3\xA9' "
              "KVCompanyName=\"\" KVVersion=\"1&#x00;2\" KVProcessName='say &quot;hi&quot;' IPCAlertStatus=\"0\" />\r\n"
              "        <Help URL=\"http://x/?a=1&amp;b=2\" />\r\n    </Branding>\r\n"
              "    <Messages Language=\"\xE6\x97\xA5\">\r\n        <!-- note -->\r\n"
              "        <Message ID=\"5\">two words &amp; more</Message>\r\n"
              "        <Message ID=\"6\">\r\n            <![CDATA[ raw  <text> ]]>\r\n</Message>\r\n    </Messages>\r\n</Kelvane>\r\n");
}

// Neither is the branding file given the attribute that it lacks: the text
// file, which the next start reads, is the setting's home.
TEST_F(ControlAlertStatus, LockedTextFileIsLeftAsItWas)
{
    const struct {
        const char* text;
        const char* command;
    } cases[] = {
        {"webconsoleport=6060\r\nIPCAlerts=1\r\n", "alert-off"},
        // An attribute added to the branding file would be read here.
        {"webconsoleport=6060\r\n", "alert-on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        m_home.WriteBranding(kBrandingWithoutAlert);
        const std::string branding = ReadAll(Branding());
        ::DeleteFileA(m_home.At("KVTray_Debug.txt").c_str());
        WriteAll(WebConsole(), c.text);
        {
            // Held by another program without sharing: it can be neither read nor replaced.
            UniqueFile lock(::CreateFileA(WebConsole().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(lock);
            EXPECT_EQ(m_home.RunDriver(c.command), 0u);
        }
        EXPECT_EQ(ReadAll(WebConsole()), c.text);
        EXPECT_EQ(ReadAll(Branding()), branding);
        EXPECT_NE(DebugLog().find("Unable to open the configuration file for updating alert status.\r\n"),
                  std::string::npos);
        EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}));
    }
}

// A file that takes the setting: the branding file when it carries the
// attribute, the web console configuration file otherwise.
struct TargetCase {
    const char* name;
    const char* branding;    // Config attributes
    const char* file;        // under conf
    std::string before;
    const char* changed;     // what only the new content holds
};

std::vector<TargetCase> BothTargets()
{
    return {
        {"text file", kBrandingWithoutAlert, "WebConsoleConfiguration.conf",
         "webconsoleport=6060\r\nIPCAlerts=1\r\n", "IPCAlerts=0\r\n"},
        {"branding file", "Debug=\"1\" KVProductName=\"P\" IPCAlertStatus=\"1\"", "KVTrayBranding.conf", "",
         "IPCAlertStatus=\"0\""},
    };
}

TEST_F(ControlAlertStatus, TextFileComesBackWithOnlyTheAlertLineChanged)
{
    const std::string zeros(4096, '\0');
    const std::string longLine = "big=" + std::string(1024 * 1024, 'x');
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"zero bytes in the middle", "a=1\r\nIPCAlerts=1\r\nb=2" + zeros + "c=3\r\nd=4\r\n",
         "a=1\r\nb=2" + zeros + "c=3\r\nd=4\r\nIPCAlerts=0\r\n"},
        {"zero-filled tail", "a=1\r\nIPCAlerts=1\r\n" + zeros, "a=1\r\n" + zeros + "\r\nIPCAlerts=0\r\n"},
        {"line of a megabyte", longLine + "\r\nIPCAlerts=1\r\ne=5\r\n", longLine + "\r\ne=5\r\nIPCAlerts=0\r\n"},
        {"no final line end", "a=1\r\nIPCAlerts=1\r\nlast=9", "a=1\r\nlast=9\r\nIPCAlerts=0\r\n"},
    };
    m_home.WriteBranding(kBrandingWithoutAlert);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(WebConsole(), c.before);
        EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
        const std::string after = ReadAll(WebConsole());
        EXPECT_EQ(after.size(), c.after.size());
        EXPECT_TRUE(after == c.after) << "content differs";
    }
}

TEST_F(ControlAlertStatus, RewriteKeepsTheFilesAttributes)
{
    for (const TargetCase& c : BothTargets())
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                                   DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}}) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(attributes);
        m_home.WriteBranding(c.branding);
        const std::string path = m_home.At(std::string("conf\\") + c.file);
        if (!c.before.empty()) WriteAll(path, c.before);
        ASSERT_TRUE(::SetFileAttributesA(path.c_str(), attributes));

        EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);

        EXPECT_NE(ReadAll(path).find(c.changed), std::string::npos);
        WIN32_FILE_ATTRIBUTE_DATA after{};
        ASSERT_TRUE(::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &after));
        EXPECT_EQ(after.dwFileAttributes, attributes);
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// A folder in which no file can be created or removed while the files in it stay
// writable, as where an installer granted write access to the files only. Wine
// does not enforce access lists, so the Unix side makes it: the folder is made
// immutable (chattr +i, run as a Unix program, which Wine can start).
class FolderWithoutCreateRights {
public:
    explicit FolderWithoutCreateRights(const std::string& folder) : m_folder(folder) { m_active = Set(true); }
    ~FolderWithoutCreateRights()
    {
        if (m_active) {
            EXPECT_TRUE(Set(false)) << "the folder stays immutable: chattr -i " << m_unixPath;
        }
    }
    bool Active() const { return m_active; }

private:
    bool CanCreate() const
    {
        // (A probe left by a chattr that took between its creation and its
        // removal goes first.)
        const std::string probe = m_folder + "\\probe.new";
        ::DeleteFileA(probe.c_str());
        UniqueFile file(::CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        if (!file) return false;
        file.reset();
        ::DeleteFileA(probe.c_str());
        return true;
    }

    bool Set(bool immutable)
    {
        using UnixName = char*(CDECL*)(const WCHAR*);
        const auto unixName = reinterpret_cast<UnixName>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
        if (!unixName) return false;
        const std::wstring wide(m_folder.begin(), m_folder.end());
        char* path = unixName(wide.c_str());
        if (!path) return false;
        m_unixPath = path;
        ::HeapFree(::GetProcessHeap(), 0, path);
        Child chattr;
        if (!chattr.Start(std::string("Z:\\usr\\bin\\chattr ") + (immutable ? "+i" : "-i") + " \"" + m_unixPath +
                          "\""))
            return false;
        chattr.Wait(10000);
        return WaitUntil([&] { return CanCreate() != immutable; }, 10000);
    }

    std::string m_folder;
    std::string m_unixPath;
    bool m_active = false;
};

TEST_F(ControlAlertStatus, ConfFolderWithoutCreateRightsStillGetsTheSettingInPlace)
{
    for (const TargetCase& c : BothTargets()) {
        SCOPED_TRACE(c.name);
        m_home.WriteBranding(c.branding);
        const std::string path = m_home.At(std::string("conf\\") + c.file);
        if (!c.before.empty()) WriteAll(path, c.before);
        const std::vector<std::string> files = ConfFiles();
        {
            FolderWithoutCreateRights locked(m_home.At("conf"));
            ASSERT_TRUE(locked.Active()) << "chattr +i did not take on the conf folder";
            EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
        }
        const std::string after = ReadAll(path);
        EXPECT_NE(after.find(c.changed), std::string::npos) << after;
        EXPECT_EQ(ConfFiles(), files);
    }
}

TEST_F(ControlAlertStatus, FileHeldWithoutDeleteSharingStillGetsTheSetting)
{
    for (const TargetCase& c : BothTargets()) {
        SCOPED_TRACE(c.name);
        m_home.WriteBranding(c.branding);
        const std::string path = m_home.At(std::string("conf\\") + c.file);
        if (!c.before.empty()) WriteAll(path, c.before);
        {
            // Another program reading and writing it, sharing both but not deletion.
            UniqueFile held(::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
            EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
        }
        const std::string after = ReadAll(path);
        EXPECT_NE(after.find(c.changed), std::string::npos) << after;
        EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf"}));
    }
}

TEST_F(ControlAlertStatus, BrandingFileThatCannotBeSavedSendsTheSettingToTheTextFile)
{
    m_home.WriteBranding("Debug=\"1\" KVProductName=\"P\" IPCAlertStatus=\"1\"");
    const std::string branding = ReadAll(Branding());
    const auto brandingWritten = std::filesystem::last_write_time(Branding());
    WriteAll(WebConsole(), "webconsoleport=6060\r\nIPCAlerts=1\r\n");
    {
        // Readable by everyone, writable and replaceable by nobody.
        UniqueFile held(::CreateFileA(Branding().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    }
    EXPECT_EQ(ReadAll(Branding()), branding);
    EXPECT_TRUE(std::filesystem::last_write_time(Branding()) == brandingWritten);
    EXPECT_EQ(ReadAll(WebConsole()), "webconsoleport=6060\r\nIPCAlerts=0\r\n");
    const std::string log = DebugLog();
    EXPECT_NE(log.find("IPCAlertStatusTag Exists.\r\n"
                       "Unable to write the new content of " + Branding() + " in place.\r\n"
                       "Updating the IPC alert status in the configuration file.\r\n"),
              std::string::npos)
        << log;
}

// Sets a file's last write time minutes away from now (negative: in the past).
void SetWrittenMinutesFromNow(const std::string& path, int minutes)
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart += static_cast<LONGLONG>(minutes) * 60 * 10000000LL;
    const FILETIME when{t.LowPart, t.HighPart};
    UniqueFile file(::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &when));
}

// The setting as the next start loads it, after a branding file that could
// not be saved (held by another program) and after later saves that could, in
// each shape of branding file: with or without the attribute, with or without
// a protocol (without one the text file is read, after the attribute).
TEST_F(ControlAlertStatus, NextStartReadsTheChoiceAfterAFallBackAndLaterSavesWin)
{
    const struct {
        const char* name;
        const char* config;
        const char* module;     // KVConfiguration.conf, or none
        bool heldStoresIt;      // false: nothing a start reads can be written while the branding file is held
    } shapes[] = {
        {"attribute, text file read", "Debug=\"1\" IPCAlertStatus=\"1\"", nullptr, true},
        {"attribute and protocol", "Debug=\"1\" IPCAlertStatus=\"1\" WCProtocol=\"https\"", nullptr, false},
        {"no attribute, text file read", "Debug=\"1\"", nullptr, true},
        {"no attribute, protocol", "Debug=\"1\" WCProtocol=\"https\"", nullptr, false},
        // A module file without its Module element ends the loading before the text file.
        {"attribute, module file ends the loading", "Debug=\"1\" IPCAlertStatus=\"1\"",
         "<Kelvane><Configuration/></Kelvane>", false},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        ::DeleteFileA(m_home.At("KVTray_Debug.txt").c_str());
        m_home.WriteBranding(shape.config);
        WriteAll(WebConsole(), "webconsoleport=6060\r\nIPCAlerts=1\r\n");
        const std::string module = m_home.At("conf\\KVConfiguration.conf");
        ::DeleteFileA(module.c_str());
        if (shape.module) WriteAll(module, shape.module);
        // (Without the attribute a start loads "off".)
        std::string initial;
        ASSERT_EQ(m_home.RunDriver("alerts", &initial), 0u);
        const bool wasOn = initial == "1";
        {
            // Readable by everyone, writable and replaceable by nobody.
            UniqueFile held(::CreateFileA(Branding().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held);
            EXPECT_EQ(m_home.RunDriver(wasOn ? "alert-off" : "alert-on"), 0u);
        }
        std::string loaded;
        EXPECT_EQ(m_home.RunDriver("alerts", &loaded), 0u);
        EXPECT_EQ(loaded == "1", shape.heldStoresIt ? !wasOn : wasOn);
        const bool reported = DebugLog().find("The alert setting could not be stored where the next start reads "
                                              "it.\r\n") != std::string::npos;
        EXPECT_EQ(reported, !shape.heldStoresIt) << DebugLog();
        // Saves that can be made: each one is what the next start reads.
        for (const bool enabled : {wasOn, !wasOn, wasOn}) {
            EXPECT_EQ(m_home.RunDriver(enabled ? "alert-on" : "alert-off"), 0u);
            EXPECT_EQ(m_home.RunDriver("alerts", &loaded), 0u);
            EXPECT_EQ(loaded, enabled ? "1" : "0") << "after alert-" << (enabled ? "on" : "off");
        }
        ::DeleteFileA(module.c_str());
    }
}

TEST_F(ControlAlertStatus, TemporaryFilesOfAKilledRewriteAreRemovedAndNoOthers)
{
    m_home.WriteBranding(kBrandingWithoutAlert);
    WriteAll(WebConsole(), "IPCAlerts=1\r\n");
    for (const char* name : {"kva1F2.tmp", "KVA9.TMP", "kvalues.tmp", "kva12.tmp.bak", "kva12345.tmp", "kvaB.tmp",
                             "kvaC.tmp"}) {
        WriteAll(m_home.At(std::string("conf\\") + name), "left over");
        SetWrittenMinutesFromNow(m_home.At(std::string("conf\\") + name), -11);
    }
    // Another copy of the program between its write and its replace: its file
    // is young. One written before the clock was set back is stale.
    SetWrittenMinutesFromNow(m_home.At("conf\\kvaB.tmp"), -9);
    SetWrittenMinutesFromNow(m_home.At("conf\\kvaC.tmp"), 60);
    EXPECT_EQ(m_home.RunDriver("alert-off"), 0u);
    EXPECT_EQ(ReadAll(WebConsole()), "IPCAlerts=0\r\n");
    EXPECT_EQ(ConfFiles(), (std::vector<std::string>{"KVTrayBranding.conf", "WebConsoleConfiguration.conf",
                                                     "kva12.tmp.bak", "kva12345.tmp", "kvaB.tmp", "kvalues.tmp"}));
}

// The rewrite in this process with ReplaceFileA's branch, which Wine otherwise
// skips for the rename: the real call and stand-ins for each documented error.
class ControlFileReplace : public testing::Test {
protected:
    void TearDown() override
    {
        SetReplaceFileForTests(nullptr);
        SetReadOnlyRenameForTests(nullptr);
        ::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::string Path() const { return m_home.At("conf\\settings.conf"); }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_home.At("conf")))
            names.push_back(entry.path().filename().string());
        return names;
    }
    DWORD Attributes() const { return ::GetFileAttributesA(Path().c_str()); }

    SandboxHome m_home;
};

TEST_F(ControlFileReplace, RealReplaceFileKeepsAttributesReadOnlyIncluded)
{
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE},
                                   DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE}}) {
        SCOPED_TRACE(attributes);
        ::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteAll(Path(), "old\r\n");
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), attributes));
        int calls = 0;
        DWORD replacementAttributes = 0;
        SetReplaceFileForTests([&](const char* replaced, const char* replacement) {
            ++calls;
            // The new file carries the attributes before it takes the name.
            replacementAttributes = ::GetFileAttributesA(replacement);
            return ::ReplaceFileA(replaced, replacement, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                  nullptr) != FALSE;
        });
        EXPECT_TRUE(RewriteFileWhole(Path(), std::string("new\n")));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(replacementAttributes, attributes);
        EXPECT_EQ(ReadAll(Path()), "new\r\n");
        EXPECT_EQ(Attributes(), attributes);
        EXPECT_EQ(Files(), std::vector<std::string>{"settings.conf"});
    }
}

TEST_F(ControlFileReplace, EachDocumentedReplaceErrorEndsSoundly)
{
    enum class Original { Stays, Deleted, MovedAway };  // what the stand-in does to it before it fails
    const struct {
        const char* name;
        DWORD error;
        Original original;
        bool result;
        const char* content;  // afterwards
    } cases[] = {
        // The original gone, the new content only in the temporary file: moved into place.
        {"1176", ERROR_UNABLE_TO_MOVE_REPLACEMENT, Original::Deleted, true, "new\r\n"},
        // A file under the name all the same (another copy's): left, and reported.
        {"1177", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Original::Stays, false, "old\r\n"},
        // The original moved to another name, none under its own: as 1176.
        {"1177 moved away", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, Original::MovedAway, true, "new\r\n"},
        // Refused for sharing: written in place.
        {"1175", ERROR_UNABLE_TO_REMOVE_REPLACED, Original::Stays, true, "new\r\n"},
        {"sharing", ERROR_SHARING_VIOLATION, Original::Stays, true, "new\r\n"},
        // Anything else: nothing changes, and it is reported.
        {"access", ERROR_ACCESS_DENIED, Original::Stays, false, "old\r\n"},
        {"disk full", ERROR_DISK_FULL, Original::Stays, false, "old\r\n"},
    };
    // A name of the replace's own: the program never learns it.
    const std::string movedAway = m_home.At("conf\\rf1.tmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::SetFileAttributesA(movedAway.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(movedAway.c_str());
        ::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteAll(Path(), "old\r\n");
        // Hidden: a file made anew by an in-place write would not be.
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
        SetReplaceFileForTests([&](const char* replaced, const char*) {
            if (c.original == Original::Deleted) {
                ::SetFileAttributesA(replaced, FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(replaced);
            } else if (c.original == Original::MovedAway) {
                ::MoveFileExA(replaced, movedAway.c_str(), 0);
            }
            ::SetLastError(c.error);
            return false;
        });
        EXPECT_EQ(RewriteFileWhole(Path(), std::string("new\n")), c.result);
        EXPECT_EQ(ReadAll(Path()), c.content);
        EXPECT_EQ(Attributes(), DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE});
        std::vector<std::string> files = Files();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.original == Original::MovedAway ? (std::vector<std::string>{"rf1.tmp", "settings.conf"})
                                                           : std::vector<std::string>{"settings.conf"});
    }
}

// 1176 (the original deleted), or 1177 with the original moved to another
// name, where even the move into place fails (the new file held by another
// program): a copy of it takes the name where the holder lets it be read;
// where not, the content is written anew under the name and the temporary
// file, whole, stays as well.
TEST_F(ControlFileReplace, NewContentIsNeverDeletedWhenTheOriginalIsGone)
{
    for (const DWORD error : {DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT}, DWORD{ERROR_UNABLE_TO_MOVE_REPLACEMENT_2}})
    for (const DWORD holderSharing : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
        SCOPED_TRACE(error);
        SCOPED_TRACE(holderSharing);
        for (const std::string& name : Files()) {
            ::SetFileAttributesA(m_home.At("conf\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileA(m_home.At("conf\\" + name).c_str());
        }
        WriteAll(Path(), "old\r\n");
        UniqueFile holder;
        std::string held;
        SetReplaceFileForTests([&](const char* replaced, const char* replacement) {
            if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT)
                ::DeleteFileA(replaced);
            else
                ::MoveFileExA(replaced, m_home.At("conf\\rf1.tmp").c_str(), 0);
            held = replacement;
            holder.reset(
                ::CreateFileA(replacement, GENERIC_READ, holderSharing, nullptr, OPEN_EXISTING, 0, nullptr));
            ::SetLastError(error);
            return false;
        });
        const bool written = RewriteFileWhole(Path(), std::string("new\n"));
        ASSERT_TRUE(holder);
        holder.reset();
        EXPECT_TRUE(written);
        EXPECT_EQ(ReadAll(Path()), "new\r\n");
        // The held temporary file could not go; a copy is not left.
        EXPECT_EQ(Files().size(), error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ? 2u : 3u);
        EXPECT_EQ(ReadAll(held), "new\r\n");
    }
}

// A read-only original never loses its attribute on the way: the rename that
// ignores it replaces the file (on either branch); only where the system has
// no such rename does the attribute go for the moment of the swap.
TEST_F(ControlFileReplace, ReadOnlyOriginalKeepsItsAttributeUntilTheSwap)
{
    const DWORD attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE;
    for (const bool replaceBranch : {false, true})
    for (const bool renameKnown : {true, false}) {
        SCOPED_TRACE(replaceBranch ? "ReplaceFile" : "rename");
        SCOPED_TRACE(renameKnown ? "rename ignoring read-only" : "no such rename");
        ::SetFileAttributesA(Path().c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteAll(Path(), "old\r\n");
        ASSERT_TRUE(::SetFileAttributesA(Path().c_str(), attributes));
        DWORD atRename = 0, atReplace = 0;
        int replaceCalls = 0;
        SetReadOnlyRenameForTests([&](const char* replaced, const char* replacement) {
            atRename = ::GetFileAttributesA(replaced);
            if (!renameKnown) {
                ::SetLastError(ERROR_INVALID_PARAMETER);
                return false;
            }
            // Wine's rename replaces a read-only file.
            return ::MoveFileExA(replacement, replaced, MOVEFILE_REPLACE_EXISTING) != FALSE;
        });
        if (replaceBranch)
            SetReplaceFileForTests([&](const char* replaced, const char* replacement) {
                ++replaceCalls;
                atReplace = ::GetFileAttributesA(replaced);
                return ::MoveFileExA(replacement, replaced, MOVEFILE_REPLACE_EXISTING) != FALSE;
            });
        EXPECT_TRUE(RewriteFileWhole(Path(), std::string("new\n")));
        EXPECT_EQ(atRename, attributes);
        EXPECT_EQ(replaceCalls, replaceBranch && !renameKnown ? 1 : 0);
        if (replaceCalls) {
            EXPECT_EQ(atReplace, DWORD{FILE_ATTRIBUTE_ARCHIVE});
        }
        EXPECT_EQ(ReadAll(Path()), "new\r\n");
        EXPECT_EQ(Attributes(), attributes);
        EXPECT_EQ(Files(), std::vector<std::string>{"settings.conf"});
        SetReplaceFileForTests(nullptr);
    }
}

// A full disk: the temporary file cannot take the new content. The original
// stays as it was, in either branch, and the caller hears of it.
TEST_F(ControlFileReplace, FailedTemporaryWriteLeavesTheOriginalUntouched)
{
    for (const bool replaceBranch : {false, true}) {
        SCOPED_TRACE(replaceBranch ? "ReplaceFile" : "default");
        int calls = 0;
        if (replaceBranch)
            SetReplaceFileForTests([&](const char*, const char*) { return ++calls, false; });
        WriteAll(Path(), "old content\r\nsecond line\r\n");
        const bool written = RewriteFileWhole(Path(), [](FILE* file) {
            std::fputs("half", file);
            return false;
        });
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadAll(Path()), "old content\r\nsecond line\r\n");
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(Files(), std::vector<std::string>{"settings.conf"});
    }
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

// The progress file's second line names the updater, as a path or a bare
// name; while that program runs the start-up check ends the program.
TEST_F(ControlUpdateCheck, RunningUpdaterNamedInTheProgressFileEndsTheProgramWithCodeZero)
{
    const struct {
        const char* name;
        std::function<std::string(const std::string&)> progress;  // from the running updater's file name
    } cases[] = {
        {"named in another case, in a folder with blanks, with Windows line ends",
         [](const std::string& updater) { return "Upgrade\r\nD:\\Temp\\Update Files\\" + UpperName(updater) + "\r\n"; }},
        {"second line without a backslash: the whole line is the name",
         [](const std::string& updater) { return "Upgrade\n" + updater + "\n"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string updater = RunUpdater();
        WriteAll(Progress(), c.progress(updater));
        EXPECT_EQ(m_home.RunDriver("update-check"), 0u);
    }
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
