// The Outlook conversation through the running program: the backup service's
// codes written down the pipe to KVTray.exe, the boxes and popups the user
// sees, and what the Outlook stand-in (registered in the prefix) was told.
#include <gtest/gtest.h>

#include <vector>

#include "RobustSupport.h"

using namespace robust;

namespace {

// The texts as the user reads them for product "Prod".
const char kCaption[] = "Prod :: Microsoft Outlook Backup";
const char kAskClose[] =
    "You have a Microsoft Outlook backup scheduled.\n\nProd will need to shutdown and restart Outlook to complete "
    "this backup.\n\nPlease save any unsaved work you have in Outlook and click OK.\n\nIf you click Cancel, all "
    "your Outlook files will not be backed up.";
// The popups' window texts: the name a screen reader reads, the message
// itself (with "Error: " in front for an error).
const char kClosingPopup[] =
    "Prod is now closing Outlook.\n\nOutlook will be restarted automatically once the backup is complete.";
const char kRestartingPopup[] = "Outlook Backup has been completed.\nProd is now restarting Outlook.";
const char kCloseFailed[] =
    "Prod was unable to close Outlook.\n\nAll Outlook related files were not backed up.\n\nFor more details, "
    "please see the backup report in Prod.";

// The Outlook stand-in registered as "Outlook.Application" for the life of
// the object, recording into a file of the home.
class RegisteredOutlook {
public:
    explicit RegisteredOutlook(const e2e::SandboxHome& home) : m_log(home.Path() + "\\outlook.log") {
        EXPECT_EQ(0u, Run("--register \"--log=" + m_log + "\" --linger=20000"));
    }
    ~RegisteredOutlook() {
        Run("--unregister");
        for (DWORD pid : e2e::ProcessIdsByName("kvoutlook.exe")) e2e::KillProcessId(pid);
    }
    // Recorded events that begin with prefix.
    int Count(const std::string& prefix) const {
        const std::string log = e2e::ReadFile(m_log);
        int n = 0;
        for (size_t pos = log.find(' ' + prefix); pos != std::string::npos; pos = log.find(' ' + prefix, pos + 1)) ++n;
        return n;
    }
    std::string Log() const { return e2e::ReadFile(m_log); }

private:
    static DWORD Run(const std::string& args) {
        e2e::Process tool;
        DWORD code = ~0u;
        if (!tool.Start(e2e::BuildBinDir() + "\\kvoutlook.exe", args, "") || !tool.WaitExit(30000, &code)) return ~0u;
        return code;
    }
    std::string m_log;
};

// The message box of the program with this caption, once its text is filled in.
HWND WaitForBoxWithCaption(DWORD pid, const std::string& caption, DWORD timeoutMs) {
    return e2e::WaitForMessageBox(pid, timeoutMs, &caption);
}

// Popups one after another, each closed by a click once read, until count
// have shown or none comes in time.
std::vector<std::string> ReadPopups(TrayUnderTest& tray, size_t count) {
    std::vector<std::string> seen;
    std::string previous;
    while (seen.size() < count) {
        bool timedOut = false;
        const std::string text = tray.NextPopup(previous, 20000, &timedOut);
        if (timedOut) break;
        seen.push_back(text);
        previous = text;
        tray.ClickPopup();
        e2e::WaitFor([&] { return !tray.PopupVisible(); }, 5000);
    }
    return seen;
}

// A thread's body (the thread start's own calling convention, which a lambda
// lacks on 32-bit): flushes the pipe's client end.
DWORD WINAPI FlushPipe(LPVOID handle) { return ::FlushFileBuffers(static_cast<HANDLE>(handle)) ? 0 : 1; }

// Writes data down the program's pipe and returns true once the program has
// read it: a flush of a pipe's client end returns when the server end has
// read everything written. The flush runs on a thread of its own, so that a
// program that never reads fails the test in time instead of hanging it.
bool SendServiceTextAndSeeItRead(const std::string& data, DWORD timeoutMs) {
    PipeOpenLog log;
    UniqueFile pipe = OpenPipeForWriting(kServicePipe, log);
    if (!pipe || !WritePipe(pipe.get(), data)) return false;
    HANDLE flushing = ::CreateThread(nullptr, 0, &FlushPipe, pipe.get(), 0, nullptr);
    if (flushing == nullptr) return false;
    const bool done = ::WaitForSingleObject(flushing, timeoutMs) == WAIT_OBJECT_0;
    if (!done) {
        ::CancelSynchronousIo(flushing);
        ::WaitForSingleObject(flushing, 5000);
    }
    DWORD code = 1;
    ::GetExitCodeThread(flushing, &code);
    ::CloseHandle(flushing);
    return done && code == 0;
}

class OutlookE2e : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"1\""));
        // Past the start-up notice.
        ASSERT_EQ(1u, ReadPopups(m_tray, 1).size());
    }

    TrayUnderTest m_tray{"kv outlook"};
    RegisteredOutlook m_outlook{m_tray.home};
};

}  // namespace

TEST_F(OutlookE2e, PermissionBoxHoldsTheNextAlertUntilOkThenClosingNoticeAndAlertShowInOrder) {
    ASSERT_TRUE(SendServiceText("441"));
    HWND box = WaitForBoxWithCaption(m_tray.process.Id(), kCaption, 20000);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(kAskClose, e2e::MessageBoxText(box));

    // While the question is open the next text waits. The program has read
    // it before the answer: shown at once, it would come before the closing
    // notice, which goes into the queue only on OK.
    ASSERT_TRUE(SendServiceTextAndSeeItRead("ERROR:Backup of D: failed", 20000));
    EXPECT_FALSE(m_tray.PopupVisible());
    EXPECT_EQ(0, m_outlook.Count("Application.Quit")) << m_outlook.Log();

    e2e::AnswerMessageBox(box, IDOK);
    EXPECT_EQ((std::vector<std::string>{kClosingPopup, "Error: Backup of D: failed"}), ReadPopups(m_tray, 2));
    EXPECT_EQ(1, m_outlook.Count("Application.Quit")) << m_outlook.Log();
}

TEST_F(OutlookE2e, BackupDoneShowsTheRestartNoticeAndOpensOutlookOnItsFolder) {
    ASSERT_TRUE(SendServiceText("442"));
    EXPECT_EQ(std::vector<std::string>{kRestartingPopup}, ReadPopups(m_tray, 1));
    EXPECT_TRUE(e2e::WaitFor([&] { return m_outlook.Count("Folder.Display") == 1; }, 20000)) << m_outlook.Log();
    EXPECT_EQ(1, m_outlook.Count("start embedding=1")) << m_outlook.Log();
}

TEST_F(OutlookE2e, CloseFailedShowsTheWarningBoxAndNoPopup) {
    ASSERT_TRUE(SendServiceText("446"));
    HWND box = WaitForBoxWithCaption(m_tray.process.Id(), kCaption, 20000);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(kCloseFailed, e2e::MessageBoxText(box));
    EXPECT_FALSE(m_tray.PopupVisible());
    e2e::AnswerMessageBox(box, IDOK);
    EXPECT_TRUE(e2e::WaitFor([&] { return e2e::FindMessageBox(m_tray.process.Id()) == nullptr; }, 5000));
    EXPECT_EQ("", m_outlook.Log()) << "Outlook is not touched";
}
