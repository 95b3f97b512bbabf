// Message boxes, file and folder tests, and process queries against the real
// system in the Wine prefix. Boxes are found and answered from another thread.
#include <atomic>
#include <chrono>
#include <thread>

#include "control/SystemQueries.h"
#include "control_support.h"

using namespace kvcontrol_test;

namespace {

// The box of this process with the given caption, waited for.
HWND WaitForOwnBox(const std::string& caption, DWORD timeoutMs)
{
    return kvtest::WaitForMessageBox(::GetCurrentProcessId(), timeoutMs, &caption);
}

bool QuitMessageWaiting()
{
    MSG msg;
    return ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

TEST(ControlTimedMessageBox, AnswerWithinTheTimeoutGivesTheButton)
{
    for (int button : {IDYES, IDNO}) {
        const std::string caption = UniqueName("timed answered ");
        std::thread user([&] {
            if (HWND box = WaitForOwnBox(caption, 20000)) AnswerMessageBox(box, button);
        });
        const int result = TimedMessageBox(nullptr, "Restart now?", caption, MB_YESNO, 60000);
        user.join();
        EXPECT_EQ(result, button);
        EXPECT_FALSE(QuitMessageWaiting());
    }
}

// Noted on the box's own thread as the box is activated: a box that closes
// by itself is seen however briefly it stands and however busy the machine.
std::string g_activatedCaption;
bool g_boxActivated = false;

LRESULT CALLBACK NoteBoxActivation(int code, WPARAM window, LPARAM param)
{
    if (code == HCBT_ACTIVATE) {
        char text[256] = {};
        ::GetWindowTextA(reinterpret_cast<HWND>(window), text, sizeof(text));
        if (g_activatedCaption == text) g_boxActivated = true;
    }
    return ::CallNextHookEx(nullptr, code, window, param);
}

TEST(ControlTimedMessageBox, LeftAloneGivesZeroAfterTheTimeoutWhateverTheDefaultButton)
{
    const std::string caption = UniqueName("timed alone ");
    g_activatedCaption = caption;
    g_boxActivated = false;
    HHOOK hook = ::SetWindowsHookExA(WH_CBT, &NoteBoxActivation, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const auto begin = std::chrono::steady_clock::now();
    const int result = TimedMessageBox(nullptr, "Nobody answers", caption, MB_OK, 1500);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    ::UnhookWindowsHookEx(hook);
    ASSERT_TRUE(g_boxActivated) << "the box never appeared, so a 0 would prove nothing";
    EXPECT_EQ(result, 0);
    EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
    EXPECT_EQ(::FindWindowA("#32770", caption.c_str()), nullptr);
    // The timer's quit message must not reach the caller's own message loop.
    EXPECT_FALSE(QuitMessageWaiting());
}

TEST(ControlTimedMessageBox, QuitMessageWhileOpenClosesItWithZeroAndIsConsumed)
{
    const std::string caption = UniqueName("timed quit ");
    const DWORD thread = ::GetCurrentThreadId();
    std::atomic<bool> shown{false};
    std::thread poster([&] {
        shown = WaitForOwnBox(caption, 20000) != nullptr;
        ::PostThreadMessageA(thread, WM_QUIT, 0, 0);
    });
    const auto begin = std::chrono::steady_clock::now();
    const int result = TimedMessageBox(nullptr, "Closed by a quit message", caption, MB_YESNO, 60000);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    poster.join();
    ASSERT_TRUE(shown);
    EXPECT_EQ(result, 0);
    EXPECT_LT(elapsed, std::chrono::seconds(30)) << "closed by the timeout, not by the quit message";
    EXPECT_FALSE(QuitMessageWaiting());
}

// The user's answer arrives just as the time runs out: posted when the box's
// loop takes the timer's message off the queue, before the timer runs.
std::string g_answerAtTimerCaption;
bool g_answeredAtTimer = false;

LRESULT CALLBACK AnswerAtTheTimer(int code, WPARAM removed, LPARAM param)
{
    const MSG* msg = reinterpret_cast<const MSG*>(param);
    if (code == HC_ACTION && removed == PM_REMOVE && msg->message == WM_TIMER && msg->hwnd == nullptr &&
        !g_answeredAtTimer) {
        if (HWND box = ::FindWindowA("#32770", g_answerAtTimerCaption.c_str())) {
            AnswerMessageBox(box, IDYES);
            g_answeredAtTimer = true;
        }
    }
    return ::CallNextHookEx(nullptr, code, removed, param);
}

TEST(ControlTimedMessageBox, AnswerGivenAsTheTimeRunsOutIsTheUsersAnswer)
{
    g_answerAtTimerCaption = UniqueName("timed at the moment ");
    g_answeredAtTimer = false;
    HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, &AnswerAtTheTimer, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    const int result = TimedMessageBox(nullptr, "Restart now?", g_answerAtTimerCaption, MB_YESNO, 500);
    ::UnhookWindowsHookEx(hook);
    ASSERT_TRUE(g_answeredAtTimer) << "the timer's message never came";
    EXPECT_EQ(result, IDYES);
    EXPECT_FALSE(QuitMessageWaiting());
}

TEST(ControlFileQueries, FilesAndFoldersAreToldApart)
{
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + UniqueName("kv query ");
    const std::string file = folder + "\\a file.txt";
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    WriteAll(file, "x");

    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_TRUE(FileExists(folder));
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_FALSE(FileExists(folder + "\\missing"));
    EXPECT_FALSE(DirectoryExists(folder + "\\missing"));
    EXPECT_FALSE(FileExists(""));

    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

// Two copies of the engine stand-in under a name of this test's own.
class ControlProcessQueries : public testing::Test {
protected:
    void SetUp() override
    {
        m_name = UniqueName("KvQuery") + ".exe";
        m_path = m_home.At("bin\\" + m_name);
        m_home.Install("KelvaneEngine.exe", "bin\\" + m_name);
    }

    void StartCopies(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_children.emplace_back(new Child);
            ASSERT_TRUE(m_children.back()->Start("\"" + m_path + "\""));
        }
        ASSERT_TRUE(WaitUntil([&] { return CountProcesses(m_name) == n; }, 10000));
    }

    SandboxHome m_home;
    std::string m_name;
    std::string m_path;
    std::vector<std::unique_ptr<Child>> m_children;
};

TEST_F(ControlProcessQueries, CountIsMetByNamesThatDifferOnlyInCase)
{
    EXPECT_FALSE(IsProcessRunning(m_name, 1));
    StartCopies(2);
    const std::string otherCase = UpperName(m_name).substr(0, 3) + m_name.substr(3);
    for (const std::string& name : {m_name, UpperName(m_name), otherCase}) {
        EXPECT_TRUE(IsProcessRunning(name, 1)) << name;
        EXPECT_TRUE(IsProcessRunning(name, 2)) << name;
        EXPECT_FALSE(IsProcessRunning(name, 3)) << name;
    }
    // A count of 0 or less is never met.
    EXPECT_FALSE(IsProcessRunning(m_name, 0));
    EXPECT_FALSE(IsProcessRunning(m_name, -1));
}

TEST_F(ControlProcessQueries, KillEndsOneProcessPerCall)
{
    StartCopies(2);
    KillProcess(UpperName(m_name));
    ASSERT_TRUE(WaitUntil([&] { return CountProcesses(m_name) == 1; }, 10000));
    int ended = 0;
    for (auto& child : m_children) {
        DWORD code = 1;
        if (child->Wait(0, &code)) {
            ++ended;
            EXPECT_EQ(code, 0u);
        }
    }
    EXPECT_EQ(ended, 1);

    KillProcess(m_name);
    EXPECT_TRUE(WaitUntil([&] { return CountProcesses(m_name) == 0; }, 10000));
    KillProcess(m_name);  // none left: nothing happens
}

}  // namespace
