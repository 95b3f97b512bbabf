// The Recent alerts window driven by the keyboard alone, through the running
// program's own message loop: keys pressed with SendInput as a user would,
// the clipboard and the window's state read from outside.
#include <gtest/gtest.h>

#include "TrayDriver.h"
#include "resource.h"
#include "framework/Win.h"

#include <commctrl.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "alerts/AlertRecentWnd.h"
#include "alerts/AlertStore.h"

using namespace e2e;

namespace {

const char kProduct[] = "Zephyr";

// Presses the keys in order and lets them go in reverse: {VK_CONTROL, 'C'} is Ctrl+C.
void Press(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = key;
        inputs.push_back(in);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    ASSERT_EQ(inputs.size(), ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)));
}

void ClearClipboard() {
    ASSERT_TRUE(WaitFor([] { return ::OpenClipboard(nullptr) != FALSE; }, 5000));
    ::EmptyClipboard();
    ::CloseClipboard();
}


// The window that has the keyboard focus in the thread of `window`.
HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

std::vector<int> SelectedRows(HWND list) {
    std::vector<int> rows;
    for (int i = static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         i >= 0; i = static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, i, LVNI_SELECTED)))
        rows.push_back(i);
    return rows;
}

class RecentAlertsKeys : public testing::Test {
protected:
    // The run's product's alerts go when the run ends.
    void SetUp() override { SandboxTray::ForgetAlerts(); }

    void Start() {
        ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\""))));
        ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));
        ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    }
    bool PopupVisible() const { return run.PopupVisible(); }
    HWND Recent() const {
        const auto windows = ProcessWindows(run.process.Id(), "KVTrayRecentAlerts");
        return windows.empty() ? nullptr : windows.front();
    }
    size_t HistoryLines() const {
        const std::string file = ReadFile(AlertHistoryPath(kProduct));
        size_t lines = 0;
        for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
        return lines;
    }
    // Sends the alerts and opens the window on them, in front with the focus in its list.
    HWND OpenOn(std::initializer_list<const char*> alerts) {
        for (const char* alert : alerts) SendWithKvsend(alert);
        EXPECT_TRUE(WaitFor([&] { return HistoryLines() == alerts.size(); }, 10000));
        run.Command(ID_RECENT_ALERTS);
        HWND window = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            window = Recent();
            return window && ::IsWindowVisible(window) && ::GetForegroundWindow() == window &&
                   FocusOf(window) == ::GetDlgItem(window, kRecentList);
        }, 10000)) << "the window did not come up in front with the focus in its list";
        return window;
    }

    SandboxTray run{"kv recent keys"};
};

}  // namespace

TEST_F(RecentAlertsKeys, CtrlCCopiesTabMovesMnemonicsPressAndEscCloses) {
    Start();
    HWND window = OpenOn({"ERROR:First", "WARNING:Second", "INFO:Third"});
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);

    // Nothing selected: Ctrl+C copies every line (the frame's accelerators
    // used to take the key before the window saw it).
    ClearClipboard();
    Press({VK_CONTROL, 'C'});
    std::string copied;
    ASSERT_TRUE(WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 5000)) << "Ctrl+C copied nothing";
    // Whatever became of their popups so far (the later ones may still wait).
    EXPECT_NE(std::string::npos, copied.find("\tERROR\tshown\tFirst\r\n")) << copied;
    EXPECT_TRUE(std::regex_search(copied, std::regex("\tINFO\t[a-z]+\tThird\r\n"))) << copied;

    // End selects the last (oldest) line: Ctrl+C copies that one alone.
    Press({VK_END});
    ASSERT_TRUE(WaitFor([&] { return SelectedRows(list) == std::vector<int>{2}; }, 5000));
    ClearClipboard();
    Press({VK_CONTROL, 'C'});
    ASSERT_TRUE(WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 5000));
    EXPECT_NE(std::string::npos, copied.find("\tERROR\tshown\tFirst\r\n")) << copied;
    EXPECT_EQ(std::string::npos, copied.find("Third")) << copied;

    // Tab goes round the list and the buttons, Shift+Tab back.
    for (int next : {kRecentCopy, kRecentClear, kRecentClose, kRecentList}) {
        Press({VK_TAB});
        EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == ::GetDlgItem(window, next); }, 5000))
            << "Tab did not reach control " << next;
    }
    Press({VK_SHIFT, VK_TAB});
    EXPECT_TRUE(WaitFor([&] { return FocusOf(window) == ::GetDlgItem(window, kRecentClose); }, 5000));

    // Alt+L presses "C&lear".
    Press({VK_MENU, 'L'});
    EXPECT_TRUE(WaitFor([&] { return ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 0 && HistoryLines() == 0; },
                        5000));

    Press({VK_ESCAPE});
    EXPECT_TRUE(WaitFor([&] { return Recent() == nullptr; }, 5000));
}

TEST_F(RecentAlertsKeys, NewAlertKeepsTheSelectionSoCopyCopiesWhatWasChosen) {
    Start();
    HWND window = OpenOn({"ERROR:Chosen", "WARNING:Not chosen"});
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    Press({VK_END});  // "Chosen", the older one
    ASSERT_TRUE(WaitFor([&] { return SelectedRows(list) == std::vector<int>{1}; }, 5000));

    SendWithKvsend("INFO:Arrives while the window is open");
    ASSERT_TRUE(WaitFor([&] { return ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 3; }, 10000));
    EXPECT_EQ(std::vector<int>{2}, SelectedRows(list));

    ClearClipboard();
    Press({VK_CONTROL, 'C'});
    std::string copied;
    ASSERT_TRUE(WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 5000));
    EXPECT_NE(std::string::npos, copied.find("\tERROR\tshown\tChosen\r\n")) << copied;
    EXPECT_EQ(std::string::npos, copied.find("Arrives")) << copied;
}

TEST_F(RecentAlertsKeys, EnterOnALineAsksWhatTheWebConsoleCommandAsks) {
    run.AddWebConsoleFolders();
    RegisteredBrowser browser(run.home);
    Start();
    run.KillEngine();  // so the console's command asks whether to start it first
    HWND window = OpenOn({"ERROR:Open the console"});
    ASSERT_NE(nullptr, window);
    Press({VK_HOME});
    ASSERT_TRUE(WaitFor([&] { return SelectedRows(::GetDlgItem(window, kRecentList)) == std::vector<int>{0}; }, 5000));

    Press({VK_RETURN});
    HWND box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box) << "Enter on a line did not run the Web Console command";
    EXPECT_EQ("Zephyr is currently not running.\n\nDo you want to start Zephyr now?", MessageBoxText(box));
    AnswerMessageBox(box, IDNO);  // open the console without starting anything
    ASSERT_TRUE(WaitFor([&] { return browser.Commands().size() == 1; }, 15000));
    EXPECT_NE(std::string::npos, browser.Commands().front().find(":6123"));
    EXPECT_TRUE(::IsWindow(window));  // the window stays
}
