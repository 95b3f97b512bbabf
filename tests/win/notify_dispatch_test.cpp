// The service-message dispatcher: the Outlook conversation (boxes answered
// from outside the dispatching thread, the Outlook stand-in recording what was
// done) and the alert queue.
#include "branding/KVCustomMessages.h"
#include "notify/Dispatch.h"
#include "notify/MessageListener.h"
#include "notify_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace notifytest;
using namespace kvtest;

namespace {

// The built-in texts as the user reads them, written out here rather than
// taken from the catalogue, so that a fault shared by the catalogue and the
// dispatcher shows. The test program has no branding file: the product is
// the built-in "Kelvane".
const char kCaption[] = "Kelvane :: Microsoft Outlook Backup";  // 32
const char kAskClose[] =                                         // 33
    "You have a Microsoft Outlook backup scheduled.\n\nKelvane will need to shutdown and restart Outlook to "
    "complete this backup.\n\nPlease save any unsaved work you have in Outlook and click OK.\n\nIf you click "
    "Cancel, all your Outlook files will not be backed up.";
const char kClosing[] =  // 34
    "Kelvane is now closing Outlook.\n\nOutlook will be restarted automatically once the backup is complete.";
const char kRestarting[] = "Outlook Backup has been completed.\nKelvane is now restarting Outlook.";  // 35
const char kCloseFailed[] =                                                                          // 36
    "Kelvane was unable to close Outlook.\n\nAll Outlook related files were not backed up.\n\nFor more details, "
    "please see the backup report in Kelvane.";

int Dispatch(const std::string& text, const DispatchOptions& options = DispatchOptions())
{
    // As the pipe reader hands it on: a copy, zero-terminated after its bytes.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return DispatchServiceMessageWith(buffer.data(), static_cast<DWORD>(text.size()), options);
}

// Dispatches text on a thread of its own, as a pipe connection thread does.
class DispatchThread {
public:
    explicit DispatchThread(std::string text, DispatchOptions options = DispatchOptions())
        : m_thread([this, text, options] {
              m_result = Dispatch(text, options);
              m_done = true;
          })
    {
    }
    ~DispatchThread() { m_thread.join(); }
    bool WaitDone(DWORD timeoutMs = 15000) { return WaitUntil([&] { return m_done.load(); }, timeoutMs); }
    int Result() const { return m_result; }

private:
    std::atomic<bool> m_done{false};
    int m_result = 0;
    std::thread m_thread;
};

class DispatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_listener.Init();
        while (!m_listener.PopAlert().empty()) {}
        m_caption = kCaption;
        m_outlook.Register();
    }

    std::vector<std::string> PopAll()
    {
        std::vector<std::string> all;
        for (std::string a; !(a = m_listener.PopAlert()).empty();) all.push_back(a);
        return all;
    }

    // The dispatcher's boxes: this process's, with the product's caption.
    std::vector<HWND> Boxes() const { return MessageBoxes(::GetCurrentProcessId(), &m_caption); }
    HWND WaitForBox() const { return WaitForMessageBox(::GetCurrentProcessId(), 10000, &m_caption); }

    CMessageListener m_listener{UniquePipeName("dispatch")};  // only its alert calls are used
    OutlookStandIn m_outlook;
    std::string m_caption;
};

}  // namespace

class DispatchAskCloseOutlook : public DispatchTest, public testing::WithParamInterface<const char*> {};

// OK: Outlook is closed, and notice 34 can be taken only once it has been.
TEST_P(DispatchAskCloseOutlook, OkClosesOutlookThenQueuesTheClosingNotice)
{
    m_outlook.StartRunning();
    DispatchThread dispatch(GetParam());

    HWND box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), kAskClose);

    // Waits for the notice while the dispatcher still holds the alert lock.
    std::string notice;
    bool quitBeforeNotice = false;
    std::thread displayThread([&] {
        WaitUntil([&] { return !(notice = m_listener.PopAlert()).empty(); }, 15000);
        quitBeforeNotice = m_outlook.Count("Application.Quit") == 1;
    });
    AnswerMessageBox(box, IDOK);
    ASSERT_TRUE(dispatch.WaitDone());
    displayThread.join();

    EXPECT_EQ(dispatch.Result(), 1);
    EXPECT_EQ(notice, kClosing);
    EXPECT_TRUE(quitBeforeNotice) << m_outlook.Log();
    EXPECT_EQ(m_outlook.Count("Application.Quit"), 1);
    EXPECT_TRUE(PopAll().empty());
}

INSTANTIATE_TEST_SUITE_P(DispatchTexts, DispatchAskCloseOutlook, testing::Values("441", "441xyz"));

TEST_F(DispatchTest, AskCancelledLeavesOutlookAndQueueAlone)
{
    m_outlook.StartRunning();
    DispatchThread dispatch("441");
    HWND box = WaitForBox();
    ASSERT_NE(box, nullptr);
    AnswerMessageBox(box, IDCANCEL);
    ASSERT_TRUE(dispatch.WaitDone());

    EXPECT_TRUE(PopAll().empty());
    EXPECT_EQ(m_outlook.Count("Application."), 0) << m_outlook.Log();
}

TEST_F(DispatchTest, AskUnansweredClosesItselfAndDoesNothing)
{
    // The user has two minutes to answer; here the question closes itself after three seconds.
    EXPECT_EQ(DispatchOptions{}.permissionTimeoutMs, 120000u);
    m_outlook.StartRunning();
    DispatchOptions shortWait;
    // Long enough to be found from another thread on a busy machine before it closes.
    shortWait.permissionTimeoutMs = 3000;
    DispatchThread dispatch("441", shortWait);
    ASSERT_NE(WaitForBox(), nullptr);

    ASSERT_TRUE(dispatch.WaitDone());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(PopAll().empty());
    EXPECT_EQ(m_outlook.Count("Application."), 0) << m_outlook.Log();
}

TEST_F(DispatchTest, BackupDoneQueuesTheRestartNoticeAndStartsOutlook)
{
    const std::string lastBefore = m_listener.GetLastAlert();

    EXPECT_EQ(Dispatch("442"), 1);

    EXPECT_EQ(PopAll(), std::vector<std::string>{kRestarting});
    EXPECT_EQ(m_outlook.Count("start embedding=1"), 1) << m_outlook.Log();
    EXPECT_EQ(m_outlook.Count("Folder.Display"), 1) << m_outlook.Log();
    EXPECT_EQ(m_listener.GetLastAlert(), lastBefore) << "a notice of our own is no alert of the service";
}

// Holds the loader lock for its life: a thread created meanwhile does not run
// its first line before the lock is free (a new thread attaches the DLLs under
// that lock first).
class NewThreadsHeld {
public:
    NewThreadsHeld()
    {
        HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
        m_lock = reinterpret_cast<LockFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "LdrLockLoaderLock")));
        m_unlock = reinterpret_cast<UnlockFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
        m_held = m_lock && m_unlock && m_lock(0, nullptr, &m_cookie) == 0;
    }
    ~NewThreadsHeld()
    {
        if (m_held) m_unlock(0, m_cookie);
    }
    bool Held() const { return m_held; }

private:
    using LockFn = LONG(WINAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using UnlockFn = LONG(WINAPI*)(ULONG, ULONG_PTR);
    LockFn m_lock = nullptr;
    UnlockFn m_unlock = nullptr;
    ULONG_PTR m_cookie = 0;
    bool m_held = false;
};

// Two warnings that come before the first warning thread has run, and one
// while its box is open: one box. Once it is closed, the next warning shows.
TEST_F(DispatchTest, CloseFailedShowsOneWarningBoxAtATime)
{
    {
        NewThreadsHeld hold;
        ASSERT_TRUE(hold.Held());
        EXPECT_EQ(Dispatch("446"), 1);
        EXPECT_EQ(Dispatch("446"), 1);
        // The race is set: the first warning's thread has not run yet.
        EXPECT_TRUE(Boxes().empty());
    }
    HWND box = WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MessageBoxText(box), kCloseFailed);
    EXPECT_EQ(Dispatch("446 again"), 1);

    // A second box would be up within this time.
    WaitUntil([&] { return Boxes().size() > 1; }, 500);
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(PopAll().empty()) << "the warning is no alert";

    AnswerMessageBox(box, IDOK);
    ASSERT_TRUE(WaitUntil([] { return !IsOutlookCloseFailedShowing(); }));
    EXPECT_EQ(Dispatch("446"), 1);
    HWND next = WaitForBox();
    ASSERT_NE(next, nullptr);
    AnswerMessageBox(next, IDOK);
    EXPECT_TRUE(WaitUntil([] { return !IsOutlookCloseFailedShowing(); }));
    EXPECT_EQ(m_outlook.Count(""), 0) << "Outlook is not touched";
}

struct AlertCase {
    const char* name;
    std::string text;
};

class DispatchAlert : public DispatchTest, public testing::WithParamInterface<AlertCase> {};

// Every other text is queued whole and becomes the last alert.
TEST_P(DispatchAlert, IsQueuedWholeAndBecomesTheLastAlert)
{
    EXPECT_EQ(Dispatch(GetParam().text), 1);
    EXPECT_EQ(m_listener.GetLastAlert(), GetParam().text);
    EXPECT_EQ(PopAll(), std::vector<std::string>{GetParam().text});
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(m_outlook.Count(""), 0);
}

INSTANTIATE_TEST_SUITE_P(DispatchTexts, DispatchAlert,
                         testing::Values(AlertCase{"KindWordAndColon", "ERROR:Backup failed: disk full"},
                                         AlertCase{"TwoBytesOfACode", "44"},
                                         AlertCase{"OtherCode", "443"},
                                         AlertCase{"CodeNotAtTheStart", " 441"},
                                         AlertCase{"NoColon", "Backup completed"}),
                         [](const testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, AlertsArePoppedInArrivalOrder)
{
    for (const char* text : {"INFO:one", "WARNING:two", "SUCCESS:three"}) Dispatch(text);
    EXPECT_EQ(PopAll(), (std::vector<std::string>{"INFO:one", "WARNING:two", "SUCCESS:three"}));
    EXPECT_EQ(m_listener.GetLastAlert(), "SUCCESS:three");
}

TEST_F(DispatchTest, EmptyQueuePopsAnEmptyTextAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_listener.PopAlert(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(DispatchTest, TextsWithoutContentAreIgnored)
{
    Dispatch("INFO:before");
    PopAll();
    EXPECT_EQ(DispatchServiceMessageWith("", 0, DispatchOptions()), 1);
    const char leadingZero[] = {'\0', 'x', '\0'};
    EXPECT_EQ(DispatchServiceMessageWith(leadingZero, 2, DispatchOptions()), 1);
    EXPECT_TRUE(PopAll().empty());
    EXPECT_EQ(m_listener.GetLastAlert(), "INFO:before");
}
