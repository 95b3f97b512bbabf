// The tray icon against Wine's real notification area: what the shell shows,
// and what clicks on the icon do, driven through the hidden window's real
// window procedure. The main frame is stood in for by a small frame whose
// update handlers name and disable the menu items, so that the real popup
// menu, its update path and the command routing can be checked from inside
// this process (menus cannot be read from another one).
#include "app/SystemTray.h"
#include "app/TrayMark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../common/TrayShellProbe.h"
#include "alerts/AlertStore.h"
#include "app/ShellNotifications.h"
#include "branding/KVCustomMessages.h"
#include "framework/Handles.h"
#include "notify/MsgWnd.h"
#include "resource.h"
#include "../common/HighContrast.h"
#include "../common/Pixels.h"
#include "../common/Wait.h"

using namespace traytest;
using kvtest::PumpUntil;

namespace {

// Runs body on a thread of its own joined to the "shell" desktop: the shell
// takes icons only from there, and a thread that already has windows (as the
// test program's main thread may) cannot change its desktop.
void OnShellDesktop(const std::function<void()>& body) {
    std::thread worker([&] {
        ASSERT_TRUE(JoinShellDesktop()) << "no \"shell\" desktop: it must be running, with a program in it "
                                           "that keeps it open, while these tests run";
        body();
    });
    worker.join();
}

HICON TrayPicture(UINT id) { return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id)); }

LRESULT Notify(const CSystemTray& tray, UINT mouseMessage, UINT iconId = kTrayIconId) {
    return ::SendMessageA(tray.GetSafeHwnd(), kTrayCallbackMessage, iconId, mouseMessage);
}

// Stands in for the hidden main frame: each tray menu item gets the text
// "Item <id>" from its update handler and is disabled when listed; the
// commands that run are recorded.
class TestFrame : public CFrameWnd {
public:
    std::vector<UINT> commands;
    std::vector<UINT> disabled;

    KV_DECLARE_MESSAGE_MAP(TestFrame)

    void OnAbout() { commands.push_back(ID_APP_ABOUT); }
    void OnHelp() { commands.push_back(ID_HELP_DOCUMENTATION); }
    void OnWebConsole() { commands.push_back(ID_WEB_CONSOLE); }
    void OnStart() { commands.push_back(ID_START_SERVICE); }
    void OnStop() { commands.push_back(ID_STOP_SERVICE); }
    void OnToggle() { commands.push_back(ID_DISABLE_MESSAGES); }
    void OnRestart() { commands.push_back(ID_RESTART_WEBSERVER); }
    void OnUpdate(CCmdUI* ui) {
        ui->SetText("Item " + std::to_string(ui->m_nID));
        ui->Enable(std::find(disabled.begin(), disabled.end(), ui->m_nID) == disabled.end());
    }
};

KV_BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
    KV_ON_COMMAND(ID_APP_ABOUT, OnAbout)
    KV_ON_COMMAND(ID_HELP_DOCUMENTATION, OnHelp)
    KV_ON_COMMAND(ID_WEB_CONSOLE, OnWebConsole)
    KV_ON_COMMAND(ID_START_SERVICE, OnStart)
    KV_ON_COMMAND(ID_STOP_SERVICE, OnStop)
    KV_ON_COMMAND(ID_DISABLE_MESSAGES, OnToggle)
    KV_ON_COMMAND(ID_RESTART_WEBSERVER, OnRestart)
    KV_ON_UPDATE_COMMAND_UI(ID_APP_ABOUT, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_HELP_DOCUMENTATION, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_WEB_CONSOLE, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_START_SERVICE, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_STOP_SERVICE, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_DISABLE_MESSAGES, OnUpdate)
    KV_ON_UPDATE_COMMAND_UI(ID_RESTART_WEBSERVER, OnUpdate)
KV_END_MESSAGE_MAP()

// An application object whose main window is a TestFrame, for the life of the scope.
class FrameApp {
public:
    FrameApp() : frame(new TestFrame) {
        frame->CreateEx(0, AfxRegisterWndClass(0), "tray test frame", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                        nullptr);
        app.m_pMainWnd = frame;
    }
    ~FrameApp() {
        frame->DestroyWindow();  // the frame deletes itself
        MSG msg;
        ::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);  // the quit the framework posts for it
    }
    CWinApp app;
    TestFrame* frame;
};

// A tray icon as the program brings it up: its own hidden window gets the
// notifications, ID 130 names the popup menu, Web Console is the default item.
void AddProgramIcon(CSystemTray& tray, const CString& tooltip = "tray test") {
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, tooltip, TrayPicture(IDI_TRAY_RUNNING),
                                    kTrayIconId));
    ASSERT_TRUE(tray.SetDefaultMenuItem(3, TRUE));
}

// What happened to the popup menu that a right click opened: read from a
// thread of this process while it was open, then closed by keyboard.
struct MenuVisit {
    bool opened = false;
    std::vector<MenuItem> items;
};

// Sends the right click that opens the tray menu; meanwhile a watcher thread
// waits for this process's popup menu, reads it and then chooses the item at
// choosePosition by keyboard, or presses Escape when it is -1. The send returns
// only once the menu has closed, so the watcher does not stop at that: until
// the send is back it keeps pressing Escape in any menu still open (and posts
// Escape to the sending thread, whose menu loop takes it even when no menu
// window can be found). A broken menu fails the test; it never hangs it.
LRESULT RightClickAndVisitMenu(const CSystemTray& tray, MenuVisit& visit, int choosePosition) {
    std::atomic<bool> returned{false};
    const DWORD sender = ::GetCurrentThreadId();
    const DWORD pid = ::GetCurrentProcessId();
    std::thread watcher([&] {
        const bool joined = JoinShellDesktop();
        HWND menuWindow = nullptr;
        if (joined)
            kvtest::WaitUntil([&] { return returned || (menuWindow = FindPopupMenuWindow(pid)) != nullptr; }, 10000, 20);
        if (menuWindow && !returned) {
            visit.opened = true;
            visit.items = ReadPopupMenu(menuWindow);
            if (choosePosition < 0)
                PressMenuKey(menuWindow, VK_ESCAPE);
            else
                ChooseTrayMenuItem(menuWindow, choosePosition);
        }
        ULONGLONG nextPush = ::GetTickCount64() + 2000;
        while (!returned) {
            if (::GetTickCount64() >= nextPush) {
                if (HWND still = FindPopupMenuWindow(pid)) PressMenuKey(still, VK_ESCAPE);
                ::PostThreadMessageA(sender, WM_KEYDOWN, VK_ESCAPE, 1);
                nextPush = ::GetTickCount64() + 1000;
            }
            ::Sleep(20);
        }
    });
    const LRESULT result = Notify(tray, WM_RBUTTONUP);
    returned = true;
    watcher.join();
    return result;
}

const UINT kTrayMenuIds[] = {ID_APP_ABOUT,     ID_HELP_DOCUMENTATION, 0, ID_WEB_CONSOLE,      ID_START_SERVICE,
                             ID_STOP_SERVICE, 0,                     ID_DISABLE_MESSAGES, ID_RESTART_WEBSERVER};

}  // namespace

TEST(SystemTrayTest, ChangesAreRefusedBeforeTheIconIsAdded) {
    CSystemTray tray;
    EXPECT_FALSE(tray.ChangeIcon(IDI_TRAY_STOPPED));
    EXPECT_FALSE(tray.ChangeTooltip("never shown"));
}

TEST(SystemTrayTest, IconLivesFromCreationToRemovalWithItsLatestTooltipAndTheWindowEndsWithTheObject) {
    OnShellDesktop([] {
        HWND hidden = nullptr;
        {
            CSystemTray tray;
            AddProgramIcon(tray, "first tip");
            hidden = tray.GetSafeHwnd();
            ASSERT_NE(nullptr, hidden);
            // The receiver is a hidden top-level pop-up of 10 x 10 at the origin.
            EXPECT_FALSE(::IsWindowVisible(hidden));
            EXPECT_EQ(nullptr, ::GetParent(hidden));
            EXPECT_TRUE(::GetWindowLongA(hidden, GWL_STYLE) & WS_POPUP);
            RECT r{};
            ::GetWindowRect(hidden, &r);
            EXPECT_EQ(0, r.left);
            EXPECT_EQ(0, r.top);
            EXPECT_EQ(10, r.right - r.left);
            EXPECT_EQ(10, r.bottom - r.top);

            EXPECT_TRUE(ShellHasIcon(hidden, kTrayIconId));
            EXPECT_TRUE(ShellShowsTooltip("first tip"));
            EXPECT_TRUE(tray.ChangeTooltip("second tip"));
            EXPECT_TRUE(tray.ChangeIcon(IDI_TRAY_STOPPED));
            // A picture change leaves the tooltip as it was.
            EXPECT_TRUE(ShellShowsTooltip("second tip"));
            EXPECT_FALSE(ShellShowsTooltip("first tip"));

            // Removed while its window still exists: Wine drops the icon of a
            // destroyed window by itself, so only this shows the removal.
            tray.DeleteTrayIcon();
            ASSERT_TRUE(::IsWindow(hidden));
            EXPECT_FALSE(ShellHasIcon(hidden, kTrayIconId));
            EXPECT_FALSE(ShellShowsTooltip("second tip"));
            // Gone for the object too: changes are refused, a second removal is harmless.
            EXPECT_FALSE(tray.ChangeTooltip("third tip"));
            tray.DeleteTrayIcon();
        }
        EXPECT_FALSE(::IsWindow(hidden));
    });
}

TEST(SystemTrayTest, TooltipsAreCutTo127Characters) {
    struct Case {
        size_t length;
        size_t shown;
    };
    const Case cases[] = {{126, 126}, {127, 127}, {128, 127}, {300, 127}};
    OnShellDesktop([&] {
        for (const Case& c : cases) {
            std::string created, changed;
            for (size_t i = 0; i < c.length; ++i) {
                created += static_cast<char>('a' + i % 26);
                changed += static_cast<char>('A' + i % 26);
            }
            CSystemTray tray;
            AddProgramIcon(tray, created);
            EXPECT_TRUE(ShellShowsTooltip(created.substr(0, c.shown))) << "created with " << c.length;
            ASSERT_TRUE(tray.ChangeTooltip(changed));
            EXPECT_TRUE(ShellShowsTooltip(changed.substr(0, c.shown))) << "changed to " << c.length;
        }
    });
}

TEST(SystemTrayTest, RefusedIconStaysAbsentAndLeavesTheOtherIconAlone) {
    OnShellDesktop([] {
        CWnd receiver;
        ASSERT_TRUE(receiver.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        CSystemTray first;
        // The given window, not the hidden one, is the icon's owner in the shell.
        ASSERT_TRUE(first.CreateTrayIcon(&receiver, kTrayCallbackMessage, "owner test", TrayPicture(130), 77));
        EXPECT_TRUE(ShellHasIcon(receiver.GetSafeHwnd(), 77));
        EXPECT_FALSE(ShellHasIcon(first.GetSafeHwnd(), 77));
        {
            // Same owner and ID: the shell refuses the second icon.
            CSystemTray second;
            EXPECT_FALSE(second.CreateTrayIcon(&receiver, kTrayCallbackMessage, "dup", TrayPicture(130), 77));
            EXPECT_FALSE(second.ChangeTooltip("dup changed"));
            EXPECT_FALSE(second.ChangeIcon(IDI_TRAY_STOPPED));
        }
        // The refused one removed nothing on its way out.
        EXPECT_TRUE(ShellHasIcon(receiver.GetSafeHwnd(), 77));
        EXPECT_TRUE(ShellShowsTooltip("owner test"));
    });
}

TEST(SystemTrayTest, RebuiltNotificationAreaGetsTheIconBackWithItsLatestTooltip) {
    OnShellDesktop([] {
        CSystemTray tray;
        AddProgramIcon(tray, "before rebuild");
        HWND hidden = tray.GetSafeHwnd();
        // The shell forgets the icon, as a restarted shell would.
        NOTIFYICONDATAA nid{};
        nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
        nid.hWnd = hidden;
        nid.uID = kTrayIconId;
        ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &nid));
        ASSERT_FALSE(ShellHasIcon(hidden, kTrayIconId));
        // Refused by the shell, but kept as the icon's current tooltip.
        EXPECT_FALSE(tray.ChangeTooltip("while away"));

        ::PostMessageA(HWND_BROADCAST, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
        EXPECT_TRUE(PumpUntil([&] { return ShellHasIcon(hidden, kTrayIconId); }, 5000));
        EXPECT_TRUE(ShellShowsTooltip("while away"));
        // And it answers to clicks again: it is the same icon.
        EXPECT_TRUE(tray.ChangeTooltip("after rebuild"));
    });
}

TEST(SystemTrayTest, OnlyAChangedPictureOrTooltipGoesToTheShell) {
    OnShellDesktop([] {
        CSystemTray tray;
        AddProgramIcon(tray, "steady tip");
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));
        // With the icon gone from the shell, a call that reaches the shell is
        // refused; one that repeats what the shell has is not sent at all.
        NOTIFYICONDATAA nid{};
        nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
        nid.hWnd = tray.GetSafeHwnd();
        nid.uID = kTrayIconId;
        ASSERT_TRUE(::Shell_NotifyIconA(NIM_DELETE, &nid));
        EXPECT_TRUE(tray.ChangeTooltip("steady tip"));
        EXPECT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));
        EXPECT_FALSE(tray.ChangeTooltip("a new tip"));
        EXPECT_FALSE(tray.ChangeIcon(IDI_TRAY_STOPPED));
        // A tooltip cut to 127 characters equals its cut form.
        const std::string longTip(200, 'x');
        tray.ChangeTooltip(longTip);
        EXPECT_TRUE(tray.ChangeTooltip(longTip.substr(0, 127)));
    });
}

TEST(SystemTrayTest, RightClickOpensTheTrayMenuWithFrameTextsStatesAndWebConsoleAsDefault) {
    OnShellDesktop([] {
        FrameApp host;
        host.frame->disabled = {ID_START_SERVICE, ID_RESTART_WEBSERVER};
        CSystemTray tray;
        AddProgramIcon(tray);

        MenuVisit visit;
        const LRESULT result = RightClickAndVisitMenu(tray, visit, -1);
        EXPECT_EQ(1, result);
        ASSERT_TRUE(visit.opened);
        // The classic nine, then a separator, Recent alerts and the popups submenu.
        ASSERT_EQ(12u, visit.items.size());
        EXPECT_TRUE(visit.items[9].separator);
        EXPECT_EQ(static_cast<UINT>(ID_RECENT_ALERTS), visit.items[10].id);
        for (size_t i = 0; i < 9; ++i) {
            const MenuItem& item = visit.items[i];
            const UINT id = kTrayMenuIds[i];
            SCOPED_TRACE("position " + std::to_string(i));
            EXPECT_EQ(id == 0, item.separator);
            if (id == 0) continue;
            EXPECT_EQ(id, item.id);
            EXPECT_EQ("Item " + std::to_string(id), item.text);
            EXPECT_EQ(id != ID_START_SERVICE && id != ID_RESTART_WEBSERVER, item.enabled);
            EXPECT_EQ(i == 3, item.isDefault);
        }
        // Escape closes the menu without a command.
        PumpUntil([] { return false; }, 300);
        EXPECT_TRUE(host.frame->commands.empty());
    });
}

TEST(SystemTrayTest, ItemChosenFromTheMenuRunsInTheFrameUnlessDisabled) {
    struct Case {
        int position;
        UINT ran;  // 0: nothing
    };
    const Case cases[] = {{0, ID_APP_ABOUT},     {3, ID_WEB_CONSOLE},      {5, ID_STOP_SERVICE},
                          {8, ID_RESTART_WEBSERVER}, {4, 0 /* disabled */}};
    OnShellDesktop([&] {
        FrameApp host;
        host.frame->disabled = {ID_START_SERVICE};
        CSystemTray tray;
        AddProgramIcon(tray);
        for (const Case& c : cases) {
            SCOPED_TRACE("position " + std::to_string(c.position));
            host.frame->commands.clear();
            MenuVisit visit;
            RightClickAndVisitMenu(tray, visit, c.position);
            ASSERT_TRUE(visit.opened);
            if (c.ran) {
                EXPECT_TRUE(PumpUntil([&] { return !host.frame->commands.empty(); }, 3000));
                EXPECT_EQ(std::vector<UINT>{c.ran}, host.frame->commands);
            } else {
                // A disabled item does not close the menu on Enter everywhere:
                // close it, then make sure nothing ran.
                if (HWND still = FindPopupMenuWindow(::GetCurrentProcessId())) PressMenuKey(still, VK_ESCAPE);
                PumpUntil([] { return false; }, 300);
                EXPECT_TRUE(host.frame->commands.empty());
            }
        }
    });
}

TEST(SystemTrayTest, DoubleClickRunsTheDefaultItemOnlyWhileItsUpdateHandlerEnablesIt) {
    OnShellDesktop([] {
        FrameApp host;
        CSystemTray tray;
        AddProgramIcon(tray);

        // Position 3 of the menu: Web Console. Sent, so it has run on return.
        EXPECT_EQ(1, Notify(tray, WM_LBUTTONDBLCLK));
        EXPECT_EQ(std::vector<UINT>{ID_WEB_CONSOLE}, host.frame->commands);

        host.frame->commands.clear();
        host.frame->disabled = {ID_WEB_CONSOLE};
        Notify(tray, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(host.frame->commands.empty());

        // A default given by command ID is run as it is.
        ASSERT_TRUE(tray.SetDefaultMenuItem(ID_HELP_DOCUMENTATION, FALSE));
        Notify(tray, WM_LBUTTONDBLCLK);
        EXPECT_EQ(std::vector<UINT>{ID_HELP_DOCUMENTATION}, host.frame->commands);
    });
}

TEST(SystemTrayTest, LeftClickShowsTheLastAlertAgainOnlyOnceThereIsOne) {
    OnShellDesktop([] {
        FrameApp host;
        CMsgWnd popup;
        CSystemTray tray;
        AddProgramIcon(tray);
        tray.AttachPopup(&popup);

        EXPECT_EQ(1, Notify(tray, WM_LBUTTONUP));
        EXPECT_FALSE(PumpUntil([&] { return !popup.IsClosed(); }, 300));

        // Recorded by another thread, as the alert display thread does.
        std::thread([&] { tray.SetLastAlertText("WARNING:Backup of C: was interrupted"); }).join();
        EXPECT_EQ(1, Notify(tray, WM_LBUTTONUP));
        EXPECT_FALSE(popup.IsClosed());
        char text[512] = {};
        PumpUntil([&] {
            ::GetWindowTextA(popup.GetSafeHwnd(), text, sizeof(text));
            return std::string(text).find("interrupted") != std::string::npos;
        }, 3000);
        EXPECT_NE(std::string::npos, std::string(text).find("Backup of C: was interrupted"));
        popup.HideMessage();
        // Nothing else of the icon's notifications reacts to a left click.
        EXPECT_TRUE(host.frame->commands.empty());
    });
}

TEST(SystemTrayTest, NotificationsForAnotherIconOrWithoutMainWindowAreIgnored) {
    OnShellDesktop([] {
        CSystemTray tray;
        AddProgramIcon(tray);
        tray.SetLastAlertText("INFO:not shown");
        // No application main window yet, as during start-up.
        for (UINT mouse : {WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
            EXPECT_EQ(0, Notify(tray, mouse)) << mouse;
            EXPECT_EQ(nullptr, FindPopupMenuWindow(::GetCurrentProcessId()));
        }

        FrameApp host;
        for (UINT mouse : {WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) {
            EXPECT_EQ(0, Notify(tray, mouse, kTrayIconId + 1)) << mouse;
            EXPECT_EQ(nullptr, FindPopupMenuWindow(::GetCurrentProcessId()));
        }
        // Other mouse messages are answered and do nothing.
        EXPECT_EQ(1, Notify(tray, WM_MOUSEMOVE));
        PumpUntil([] { return false; }, 200);
        EXPECT_TRUE(host.frame->commands.empty());
    });
}

namespace {

// A notification area of the test's own, on the desktop the test program
// started in (which has none of its own): Shell_NotifyIcon hands each record
// to the first window of class "Shell_TrayWnd" in a WM_COPYDATA whose dwData
// is the NIM_ code, and returns what the window answers. It keeps whether one
// icon is present, can refuse additions, and can hold a call as a hung shell
// would, until released.
class FakeNotificationArea {
public:
    FakeNotificationArea() {
        m_thread = std::thread([this] { Run(); });
        PumpUntil([this] { return m_window.load() != nullptr; }, 10000);
    }
    ~FakeNotificationArea() {
        Release();
        if (HWND window = m_window.load()) ::PostMessageA(window, WM_CLOSE, 0, 0);
        m_thread.join();
    }

    std::atomic<bool> present{false};
    std::atomic<bool> refuseAdds{false};
    std::atomic<int> adds{0};
    std::atomic<int> modifies{0};
    std::atomic<bool> holding{false};

    // The next call waits until Release (at most 30 seconds).
    void HoldNextCall() { m_hold = true; }
    void Release() { ::SetEvent(m_released.get()); }

    // A notification as the shell got it: its icon and option flags, title
    // and text (in the ANSI code page).
    struct Info {
        DWORD flags = 0;
        std::string title;
        std::string text;
    };
    std::atomic<int> infos{0};  // records that carried a notification
    Info LastInfo() {
        std::lock_guard<std::mutex> guard(m_infoLock);
        return m_lastInfo;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<FakeNotificationArea*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (message == WM_COPYDATA && self) self->NoteInfo(*reinterpret_cast<COPYDATASTRUCT*>(lParam));
        if (message == WM_COPYDATA && self) return self->OnRecord(reinterpret_cast<COPYDATASTRUCT*>(lParam)->dwData);
        if (message == WM_DESTROY) ::PostQuitMessage(0);
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    }

    // The record as Wine's shell32 (8.0) hands it over: the fields of
    // NOTIFYICONDATA in a layout of its own, the texts in UTF-16, the icon's
    // bitmap after them.
    struct WineRecord {
        LONG hWnd;
        UINT uID, uFlags, uCallbackMessage;
        WCHAR szTip[128];
        DWORD dwState, dwStateMask;
        WCHAR szInfo[256];
        UINT uTimeout;
        WCHAR szInfoTitle[64];
        DWORD dwInfoFlags;
        GUID guidItem;
        UINT width, height, planes, bpp;
    };

    static std::string Ansi(const WCHAR* text) {
        char out[1024] = {};
        ::WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out) - 1, nullptr, nullptr);
        return out;
    }

    void NoteInfo(const COPYDATASTRUCT& data) {
        if (data.cbData < sizeof(WineRecord) || !data.lpData) return;
        WineRecord r;
        std::memcpy(&r, data.lpData, sizeof(r));
        if (!(r.uFlags & NIF_INFO)) return;
        r.szInfo[255] = r.szInfoTitle[63] = 0;
        std::lock_guard<std::mutex> guard(m_infoLock);
        m_lastInfo = Info{r.dwInfoFlags, Ansi(r.szInfoTitle), Ansi(r.szInfo)};
        ++infos;
    }

    LRESULT OnRecord(ULONG_PTR code) {
        if (m_hold.exchange(false)) {
            holding = true;
            ::WaitForSingleObject(m_released.get(), 30000);
        }
        switch (code) {
        case NIM_ADD:
            ++adds;
            if (refuseAdds || present) return FALSE;
            present = true;
            return TRUE;
        case NIM_MODIFY:
            ++modifies;
            return present.load();
        case NIM_DELETE:
            return present.exchange(false);
        }
        return FALSE;
    }

    void Run() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "Shell_TrayWnd";
        ::RegisterClassA(&wc);
        HWND window = ::CreateWindowExA(0, "Shell_TrayWnd", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        wc.hInstance, nullptr);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_window = window;
        MSG msg;
        while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
        ::UnregisterClassA("Shell_TrayWnd", wc.hInstance);
    }

    std::thread m_thread;
    std::atomic<HWND> m_window{nullptr};
    std::atomic<bool> m_hold{false};
    UniqueHandle m_released{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::mutex m_infoLock;
    Info m_lastInfo;
};

// The tray icon on a thread of its own that serves its window's messages
// until the end, as the program's main thread does.
class IconOnItsOwnThread {
public:
    IconOnItsOwnThread() {
        m_thread = std::thread([this] {
            CSystemTray tray;
            const BOOL added =
                tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "own thread", TrayPicture(IDI_TRAY_RUNNING), kTrayIconId);
            m_added = added != FALSE;
            m_tray = &tray;
            PumpUntil([this] { return m_done.load(); }, 120000);
            m_tray = nullptr;
        });
        PumpUntil([this] { return m_tray.load() != nullptr; }, 10000);
    }
    ~IconOnItsOwnThread() {
        m_done = true;
        m_thread.join();
    }
    CSystemTray* tray() const { return m_tray; }
    bool added() const { return m_added; }

private:
    std::thread m_thread;
    std::atomic<CSystemTray*> m_tray{nullptr};
    std::atomic<bool> m_added{false};
    std::atomic<bool> m_done{false};
};

// Lets a held shell answer once Now() is called, or after five seconds should
// the caller itself be stuck waiting for it. Released() before Now(): whether
// the five seconds have run out.
class ShellRelease {
public:
    explicit ShellRelease(FakeNotificationArea& shell)
        : m_signal(::CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_thread([this, &shell] {
              ::WaitForSingleObject(m_signal.get(), 5000);
              m_released = true;
              shell.Release();
          }) {}
    ~ShellRelease() {
        Now();
        m_thread.join();
    }
    ShellRelease(const ShellRelease&) = delete;
    ShellRelease& operator=(const ShellRelease&) = delete;

    void Now() { ::SetEvent(m_signal.get()); }
    bool Released() const { return m_released.load(); }

private:
    UniqueHandle m_signal;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

}  // namespace

TEST(SystemTrayTest, AThreadStuckInAShellCallDoesNotStallTheIconsWindow) {
    FakeNotificationArea shell;
    IconOnItsOwnThread icon;
    ASSERT_NE(nullptr, icon.tray());
    ASSERT_TRUE(icon.added());
    const HWND hidden = icon.tray()->GetSafeHwnd();

    // A watch thread changes the tooltip, and the shell does not answer.
    shell.HoldNextCall();
    std::thread watch([&] { icon.tray()->ChangeTooltip("while the shell hangs"); });
    ASSERT_TRUE(PumpUntil([&] { return shell.holding.load(); }, 10000));

    // The shell's notifications and any other message are still served.
    DWORD_PTR answer = 0;
    const LRESULT notified = ::SendMessageTimeoutA(hidden, kTrayCallbackMessage, kTrayIconId, WM_MOUSEMOVE,
                                                   SMTO_NORMAL, 3000, &answer);
    const LRESULT served = ::SendMessageTimeoutA(hidden, WM_NULL, 0, 0, SMTO_NORMAL, 3000, &answer);
    shell.Release();
    watch.join();
    EXPECT_NE(0, notified) << "the icon's window waited for the thread in the shell call";
    EXPECT_NE(0, served) << "the icon's window waited for the thread in the shell call";
}

TEST(SystemTrayTest, DisplayChangesAndALeftClickDoNotWaitForAThreadInAShellCall) {
    FakeNotificationArea shell;
    IconOnItsOwnThread icon;
    ASSERT_NE(nullptr, icon.tray());
    ASSERT_TRUE(icon.added());
    const HWND hidden = icon.tray()->GetSafeHwnd();
    FrameApp host;  // a main window, so that a click goes as far as the alert
    CMsgWnd popup;
    icon.tray()->AttachPopup(&popup);
    icon.tray()->SetLastAlertText("INFO:shown again");
    // Shown as a picture of a size no taskbar asks for: any reload replaces it.
    const TrayImage stale{IDI_TRAY_RUNNING, 99};
    icon.tray()->AdoptPicture(IDI_TRAY_RUNNING, stale, LoadProgramIconAt(IDI_TRAY_RUNNING, 16));

    shell.HoldNextCall();
    std::thread watch([&] { icon.tray()->ChangeTooltip("while the shell hangs"); });
    ASSERT_TRUE(PumpUntil([&] { return shell.holding.load(); }, 10000));

    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        {"WM_SETTINGCHANGE", WM_SETTINGCHANGE, SPI_SETNONCLIENTMETRICS, 0},
        {"WM_SETTINGCHANGE (theme)", WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("ImmersiveColorSet")},
        {"WM_DISPLAYCHANGE", WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)},
        {"WM_DPICHANGED", WM_DPICHANGED, MAKEWPARAM(96, 96), 0},
        {"left click", kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP},
    };
    std::vector<std::string> stalled;
    for (const Case& c : cases) {
        DWORD_PTR answer = 0;
        RECT suggested{0, 0, 10, 10};
        const LPARAM lParam = c.message == WM_DPICHANGED ? reinterpret_cast<LPARAM>(&suggested) : c.lParam;
        if (!::SendMessageTimeoutA(hidden, c.message, c.wParam, lParam, SMTO_NORMAL, 3000, &answer))
            stalled.push_back(c.name);
    }
    // The click reached the popup while the shell still hung.
    const bool shownWhileHeld = PumpUntil([&] { return !popup.IsClosed(); }, 3000);
    shell.Release();
    watch.join();
    EXPECT_TRUE(stalled.empty()) << "the icon's window waited for the thread in the shell call on "
                                 << ::testing::PrintToString(stalled);
    EXPECT_TRUE(shownWhileHeld);
    // The reload was not dropped: the thread that held the record did it as it let go.
    EXPECT_TRUE(PumpUntil([&] { return icon.tray()->GetShownPicture() != stale; }, 5000));
    EXPECT_EQ(ChooseTrayImage(IDI_TRAY_RUNNING), icon.tray()->GetShownPicture());
    popup.HideMessage();
}

TEST(SystemTrayTest, AttentionAndMenuChangesOnTheIconsThreadDoNotWaitForAThreadInAShellCallAndTheLatestOfEachIsShown) {
    // Marked pictures kept by earlier tests would hide one drawn on the watch.
    ForgetTrayMarks();
    FakeNotificationArea shell;
    // The icon's window belongs to this thread, as the program's to its main thread.
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "Zephyr is running", TrayPicture(IDI_TRAY_RUNNING),
                                    kTrayIconId));
    ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));

    // A watch thread changes the tooltip, and the shell does not answer.
    shell.HoldNextCall();
    std::thread watch([&] { tray.ChangeTooltip("Zephyr is starting"); });
    ASSERT_TRUE(PumpUntil([&] { return shell.holding.load(); }, 10000));

    // Meanwhile an alert is recorded and Stop is chosen from the menu; the
    // shell is let go after five seconds should any of them wait for it.
    ShellRelease release(shell);
    tray.SetAttention(alerts::Attention::Error, "Error at 10:00: Backup failed");
    tray.ChangeTooltip("Zephyr is stopping");
    tray.ChangeTooltip("Zephyr is stopped");
    tray.ChangeIcon(IDI_TRAY_STOPPED);
    const bool returnedWhileHeld = !release.Released();
    // The watch corrects the picture after them, waiting its turn.
    int composedOnWatch = -1;
    std::thread late([&] {
        const int before = TrayMarksComposedOnThisThread();
        tray.ChangeIcon(IDI_TRAY_CS_STOPPED);
        composedOnWatch = TrayMarksComposedOnThisThread() - before;
    });
    release.Now();
    watch.join();
    late.join();
    EXPECT_TRUE(returnedWhileHeld) << "the icon's thread waited for the thread in the shell call";

    // The shell has the latest of each, in the pictures made on this thread.
    EXPECT_TRUE(shell.present.load());
    EXPECT_EQ("Zephyr is stopped\nError at 10:00: Backup failed", tray.GetShownTooltip());
    EXPECT_EQ(ChooseTrayImage(IDI_TRAY_CS_STOPPED), tray.GetShownPicture());
    EXPECT_EQ(alerts::Attention::Error, tray.GetShownAttention());
    EXPECT_EQ(0, composedOnWatch);
    // Nothing of it is still to come: asking for the same asks nothing of the shell.
    const int modifies = shell.modifies.load();
    EXPECT_TRUE(tray.ChangeTooltip("Zephyr is stopped"));
    EXPECT_TRUE(tray.ChangeIcon(IDI_TRAY_CS_STOPPED));
    tray.SetAttention(alerts::Attention::Error, "Error at 10:00: Backup failed");
    EXPECT_EQ(modifies, shell.modifies.load());
    tray.DeleteTrayIcon();
}

namespace {

// Whether the current user's taskbar is light, dark or (no value) classic;
// put back as it was when the scope ends.
class TaskbarThemeValue {
public:
    TaskbarThemeValue() {
        DWORD size = sizeof(m_saved);
        m_had = ::RegGetValueA(HKEY_CURRENT_USER, kPath, kName, RRF_RT_REG_DWORD, nullptr, &m_saved, &size) ==
                ERROR_SUCCESS;
    }
    ~TaskbarThemeValue() { m_had ? SetLight(m_saved) : SetClassic(); }
    TaskbarThemeValue(const TaskbarThemeValue&) = delete;
    TaskbarThemeValue& operator=(const TaskbarThemeValue&) = delete;

    bool SetLight(DWORD light) {
        return ::RegSetKeyValueA(HKEY_CURRENT_USER, kPath, kName, REG_DWORD, &light, sizeof(light)) == ERROR_SUCCESS;
    }
    bool SetClassic() {
        const LONG result = ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kPath, kName);
        return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
    }

private:
    static constexpr const char* kPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr const char* kName = "SystemUsesLightTheme";
    bool m_had = false;
    DWORD m_saved = 0;
};

}  // namespace

TEST(SystemTrayTest, MarkedPicturesAreComposedOnTheIconsThreadAlsoAfterTheTaskbarChangesAndTheWatchOnlyLooksThemUp) {
    ForgetTrayMarks();  // none kept by earlier tests
    TaskbarThemeValue theme;
    ASSERT_TRUE(theme.SetClassic());
    FakeNotificationArea shell;
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "marks", TrayPicture(IDI_TRAY_RUNNING),
                                    kTrayIconId));
    ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));
    tray.SetAttention(alerts::Attention::Warning, "Warning at 10:01: Disk almost full");
    // How many marked pictures a watch thread's switch of picture composed.
    const auto switchOnAWatchThread = [&](UINT id) {
        int composed = -1;
        std::thread([&] {
            const int before = TrayMarksComposedOnThisThread();
            tray.ChangeIcon(id);
            composed = TrayMarksComposedOnThisThread() - before;
        }).join();
        return composed;
    };

    // The taskbar turns light, and the icon's window hears of it: the watch's
    // next switch finds its light picture marked already.
    ASSERT_TRUE(theme.SetLight(1));
    ::SendMessageA(tray.GetSafeHwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("ImmersiveColorSet"));
    EXPECT_EQ(static_cast<UINT>(IDI_TRAY_RUNNING_LIGHT), tray.GetShownPicture().resourceId);
    EXPECT_EQ(0, switchOnAWatchThread(IDI_TRAY_STOPPED));
    EXPECT_EQ(static_cast<UINT>(IDI_TRAY_STOPPED_LIGHT), tray.GetShownPicture().resourceId);
    EXPECT_EQ(alerts::Attention::Warning, tray.GetShownAttention());

    // It turns dark, and the watch switches before the window has heard of
    // it: nothing is drawn there, and the window marks the picture.
    ASSERT_TRUE(theme.SetLight(0));
    EXPECT_EQ(0, switchOnAWatchThread(IDI_TRAY_RUNNING));
    EXPECT_EQ(static_cast<UINT>(IDI_TRAY_RUNNING_DARK), tray.GetShownPicture().resourceId);
    EXPECT_TRUE(PumpUntil([&] { return tray.GetShownAttention() == alerts::Attention::Warning; }, 5000));
    EXPECT_EQ(static_cast<UINT>(IDI_TRAY_RUNNING_DARK), tray.GetShownPicture().resourceId);
    EXPECT_EQ(0, switchOnAWatchThread(IDI_TRAY_CS_STOPPED));
    EXPECT_EQ(static_cast<UINT>(IDI_TRAY_CS_STOPPED_DARK), tray.GetShownPicture().resourceId);
    EXPECT_EQ(alerts::Attention::Warning, tray.GetShownAttention());
    tray.DeleteTrayIcon();
}

// The taskbar changes, or the notification area is rebuilt, while a watch
// thread is stuck in a shell call: the window leaves the new picture to that
// thread, which finds it marked already and draws nothing itself.
TEST(SystemTrayTest, ATaskbarChangeLeftToAThreadInAShellCallShowsTheMarkedPictureTheWindowComposed) {
    // High contrast in colours of this test's own: no marked picture of
    // another test's can be kept with them.
    kvtest::HighContrastFlags contrast;
    kvtest::SystemColours colours{COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
    ASSERT_TRUE(contrast.Set("127"));
    ASSERT_TRUE(colours.Set({RGB(0x13, 0x57, 0x9B), RGB(0xF1, 0xE2, 0xD3), RGB(0x2C, 0x4E, 0x6A)}));
    TaskbarThemeValue theme;

    struct Step {
        const char* what;
        DWORD light;
        bool rebuilt;  // "TaskbarCreated" after a shell restart, not a setting change
        UINT shown;
    };
    const Step steps[] = {
        {"theme announced", 1, false, IDI_TRAY_RUNNING_LIGHT},
        {"notification area rebuilt", 0, true, IDI_TRAY_RUNNING_DARK},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(theme.SetClassic());
        FakeNotificationArea shell;
        CSystemTray tray;
        ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "held", TrayPicture(IDI_TRAY_RUNNING),
                                        kTrayIconId));
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));
        tray.SetAttention(alerts::Attention::Error, "Error at 10:00: Backup failed");

        shell.HoldNextCall();
        int composedOnWatch = -1;
        std::thread watch([&] {
            const int before = TrayMarksComposedOnThisThread();
            tray.ChangeTooltip(step.what);
            composedOnWatch = TrayMarksComposedOnThisThread() - before;
        });
        ASSERT_TRUE(PumpUntil([&] { return shell.holding.load(); }, 10000));
        ASSERT_TRUE(theme.SetLight(step.light));
        if (step.rebuilt) {
            shell.present = false;
            ::SendMessageA(tray.GetSafeHwnd(), ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
        } else {
            ::SendMessageA(tray.GetSafeHwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("ImmersiveColorSet"));
        }
        const int composedByWindow = TrayMarksComposedOnThisThread();
        shell.Release();
        watch.join();
        // Shown by the watch as it let go, marked, before the window serves
        // another message.
        EXPECT_EQ(0, composedOnWatch);
        EXPECT_EQ(step.shown, tray.GetShownPicture().resourceId);
        EXPECT_EQ(alerts::Attention::Error, tray.GetShownAttention());
        EXPECT_EQ(composedByWindow, TrayMarksComposedOnThisThread()) << "the window drew the picture itself";
        EXPECT_TRUE(shell.present.load());
        tray.DeleteTrayIcon();
    }
}

TEST(SystemTrayTest, IconRefusedAfterARebuildIsAddedAgainByTheTimerOrTheNextChange) {
    FakeNotificationArea shell;
    IconOnItsOwnThread icon;
    ASSERT_NE(nullptr, icon.tray());
    ASSERT_TRUE(icon.added());
    const HWND hidden = icon.tray()->GetSafeHwnd();
    const UINT taskbarCreated = ::RegisterWindowMessageA("TaskbarCreated");

    // The notification area is rebuilt and, still coming up, refuses the icon.
    shell.present = false;
    shell.refuseAdds = true;
    DWORD_PTR ignored = 0;
    ASSERT_NE(0, ::SendMessageTimeoutA(hidden, taskbarCreated, 0, 0, SMTO_NORMAL, 5000, &ignored));
    EXPECT_EQ(2, shell.adds.load());
    EXPECT_FALSE(shell.present.load());

    // Ready a moment later: with no change of picture or tooltip, the icon is
    // back within two seconds.
    shell.refuseAdds = false;
    const ULONGLONG ready = ::GetTickCount64();
    EXPECT_TRUE(PumpUntil([&] { return shell.present.load(); }, 5000));
    EXPECT_LE(::GetTickCount64() - ready, 2500u);
    // Once back, a tick of the timer adds nothing more (a further add would
    // be refused as a duplicate and counted).
    const int addsWhenBack = shell.adds.load();
    EXPECT_EQ(0, ::SendMessageA(hidden, WM_TIMER, 1, 0));
    EXPECT_EQ(addsWhenBack, shell.adds.load());
    EXPECT_TRUE(icon.tray()->ChangeTooltip("back"));

    // Refused again at the next rebuild: a change that comes first brings it back too.
    shell.present = false;
    shell.refuseAdds = true;
    ASSERT_NE(0, ::SendMessageTimeoutA(hidden, taskbarCreated, 0, 0, SMTO_NORMAL, 5000, &ignored));
    EXPECT_FALSE(shell.present.load());
    shell.refuseAdds = false;
    EXPECT_TRUE(icon.tray()->ChangeIcon(IDI_TRAY_STOPPED));
    EXPECT_TRUE(shell.present.load());
    const int addsAfterChange = shell.adds.load();
    ::SendMessageA(hidden, WM_TIMER, 1, 0);
    EXPECT_EQ(addsAfterChange, shell.adds.load());
    EXPECT_TRUE(icon.tray()->ChangeTooltip("back again"));
}

namespace {

// An icon's colour pixels as 0xAARRGGBB, rows top first, and its width in
// size; empty when unreadable.
std::vector<DWORD> IconPixels(HICON icon, int& size) {
    const kvtest::IconBits bits = kvtest::ReadIconBits(icon);
    if (!bits.colour.empty()) size = bits.width;
    return bits.colour;
}

// The mark's red (0xD0021B) and amber (0xFFB000) where the disc is whole;
// the stopped picture's own red (0xD32F2F) is not the mark's.
bool IsMarkRed(DWORD p) { return (p >> 24) == 0xFF && (p & 0xFFFFFF) == 0xD0021B; }
bool IsMarkAmber(DWORD p) { return (p >> 24) == 0xFF && (p & 0xFFFFFF) == 0xFFB000; }

}  // namespace

TEST(SystemTrayTest, AttentionMarksEveryPictureInItsCornerAndNoneGivesTheClassicPictureBitForBit) {
    OnShellDesktop([] {
        CSystemTray tray;
        AddProgramIcon(tray, "Zephyr is running");
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_RUNNING));
        int size = 0, classicSize = 0;
        const TrayImage shown = tray.GetShownPicture();
        UniqueIcon classicIcon = LoadProgramIconAt(shown.resourceId, shown.size);
        const std::vector<DWORD> classic = IconPixels(classicIcon.get(), classicSize);
        ASSERT_FALSE(classic.empty());
        EXPECT_EQ(classic, IconPixels(tray.GetShownIcon(), size));

        const struct {
            alerts::Attention attention;
            bool (*isMark)(DWORD);
            const char* line;
        } kinds[] = {{alerts::Attention::Error, &IsMarkRed, "Error at 10:00: Backup failed"},
                     {alerts::Attention::Warning, &IsMarkAmber, "Warning at 10:01: Disk almost full"}};
        for (const auto& kind : kinds) {
            tray.SetAttention(kind.attention, kind.line);
            EXPECT_TRUE(ShellShowsTooltip(std::string("Zephyr is running\n") + kind.line)) << kind.line;
            // Every picture the watch switches to carries it, in the lower right
            // corner only: the rest of the picture is the classic one.
            for (UINT id : {IDI_TRAY_STOPPED, IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_STOPPED, IDI_TRAY_RUNNING}) {
                ASSERT_TRUE(tray.ChangeIcon(id));
                EXPECT_EQ(kind.attention, tray.GetShownAttention());
                const std::vector<DWORD> marked = IconPixels(tray.GetShownIcon(), size);
                UniqueIcon plainIcon = LoadProgramIconAt(tray.GetShownPicture().resourceId, size);
                const std::vector<DWORD> plain = IconPixels(plainIcon.get(), size);
                ASSERT_EQ(plain.size(), marked.size()) << id;
                int markPixels = 0, changedOutside = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        const DWORD p = marked[static_cast<size_t>(y) * size + x];
                        if (kind.isMark(p)) ++markPixels;
                        if ((x < size / 3 || y < size / 3) && p != plain[static_cast<size_t>(y) * size + x])
                            ++changedOutside;
                        if (kind.isMark(p)) {
                            EXPECT_TRUE(x >= size / 3 && y >= size / 3) << id << " " << x << "," << y;
                        }
                    }
                }
                EXPECT_GE(markPixels, size * size / 32) << id;
                EXPECT_EQ(0, changedOutside) << id;
            }
        }
        // Attention gone: the classic picture and tooltip, bit for bit.
        tray.SetAttention(alerts::Attention::None, "ignored without attention");
        EXPECT_EQ(alerts::Attention::None, tray.GetShownAttention());
        EXPECT_EQ(classic, IconPixels(tray.GetShownIcon(), size));
        EXPECT_TRUE(ShellShowsTooltip("Zephyr is running"));
        // A later first line keeps the attention's line after it.
        tray.SetAttention(alerts::Attention::Error, "Error at 10:02: again");
        EXPECT_TRUE(tray.ChangeTooltip("Zephyr is stopped"));
        EXPECT_TRUE(ShellShowsTooltip("Zephyr is stopped\nError at 10:02: again"));
    });
}

TEST(SystemTrayTest, MarkIsComposedOverEveryTrayPictureAndTaskbarVariantAtEverySize) {
    // The classic pictures and their light and dark taskbar variants, at
    // every size each carries: the small-icon sizes of the densities the
    // program draws for.
    const UINT pictures[] = {IDI_TRAY_RUNNING,       IDI_TRAY_STOPPED,       IDI_TRAY_CS_RUNNING,
                             IDI_TRAY_CS_STOPPED,    IDI_TRAY_RUNNING_LIGHT, IDI_TRAY_STOPPED_LIGHT,
                             IDI_TRAY_CS_RUNNING_LIGHT, IDI_TRAY_CS_STOPPED_LIGHT, IDI_TRAY_RUNNING_DARK,
                             IDI_TRAY_STOPPED_DARK,  IDI_TRAY_CS_RUNNING_DARK, IDI_TRAY_CS_STOPPED_DARK};
    for (UINT id : pictures) {
        const std::vector<int> sizes = kvtest::IconGroupSizes(::GetModuleHandleA(nullptr), id);
        ASSERT_FALSE(sizes.empty()) << id;
        for (int size : sizes) {
            int plainSize = 0, markedSize = 0, noneSize = 0;
            UniqueIcon plainIcon = LoadProgramIconAt(id, size);
            UniqueIcon markedIcon = LoadTrayPicture(TrayImage{id, size}, alerts::Attention::Error);
            UniqueIcon noneIcon = LoadTrayPicture(TrayImage{id, size}, alerts::Attention::None);
            const std::vector<DWORD> plain = IconPixels(plainIcon.get(), plainSize);
            const std::vector<DWORD> marked = IconPixels(markedIcon.get(), markedSize);
            ASSERT_EQ(size, plainSize) << id;
            ASSERT_EQ(size, markedSize) << id;
            EXPECT_EQ(plain, IconPixels(noneIcon.get(), noneSize)) << id << " at " << size;
            int markPixels = 0, changedOutside = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const size_t at = static_cast<size_t>(y) * size + x;
                    if (IsMarkRed(marked[at])) ++markPixels;
                    if ((x < size / 3 || y < size / 3) && marked[at] != plain[at]) ++changedOutside;
                }
            }
            EXPECT_GE(markPixels, size * size / 32) << id << " at " << size;
            EXPECT_EQ(0, changedOutside) << id << " at " << size;
        }
    }
}

// High contrast on, as the program reads it (Wine cannot switch it on: the
// user's choice in the registry), with highlight and text colours of the
// test's own that no tray picture holds; both put back at the end.
class TrayMarkInHighContrast : public testing::Test {
protected:
    static constexpr COLORREF kHighlight = RGB(0x1F, 0x4E, 0xB4);
    static constexpr COLORREF kHighlightText = RGB(0xF2, 0xE6, 0x1B);
    static constexpr COLORREF kWindowText = RGB(0x2B, 0xD9, 0xC8);

    void SetUp() override {
        ASSERT_TRUE(m_flags.Set("127"));  // bit 0: on
        ASSERT_TRUE(m_colours.Set({kHighlight, kHighlightText, kWindowText}));
    }

private:
    kvtest::HighContrastFlags m_flags;
    kvtest::SystemColours m_colours{COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
};

TEST_F(TrayMarkInHighContrast, DiscAndSignTakeTheHighlightColoursAndOnlyTheSignsShapeTellsTheKindsApart) {
    const auto opaque = [](COLORREF c) {
        return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    };
    // A classic picture and taskbar variants, whose usual rings differ.
    for (UINT id : {IDI_TRAY_RUNNING, IDI_TRAY_STOPPED_LIGHT, IDI_TRAY_CS_RUNNING_DARK}) {
        const std::vector<int> sizes = kvtest::IconGroupSizes(::GetModuleHandleA(nullptr), id);
        ASSERT_FALSE(sizes.empty()) << id;
        for (int size : sizes) {
            SCOPED_TRACE("picture " + std::to_string(id) + " at " + std::to_string(size));
            std::vector<bool> sign[2];
            const alerts::Attention kinds[] = {alerts::Attention::Error, alerts::Attention::Warning};
            for (int k = 0; k < 2; ++k) {
                UniqueIcon markedIcon = LoadTrayPicture(TrayImage{id, size}, kinds[k]);
                int markedSize = 0;
                const std::vector<DWORD> marked = IconPixels(markedIcon.get(), markedSize);
                ASSERT_EQ(size, markedSize);
                int disc = 0, signPixels = 0, ring = 0, usual = 0, outside = 0;
                sign[k].assign(marked.size(), false);
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        const DWORD p = marked[static_cast<size_t>(y) * size + x];
                        const bool isDisc = p == opaque(kHighlight), isSign = p == opaque(kHighlightText);
                        disc += isDisc;
                        signPixels += isSign;
                        ring += p == opaque(kWindowText);
                        usual += IsMarkRed(p) || IsMarkAmber(p);
                        if ((isDisc || isSign) && (x < size / 3 || y < size / 3)) ++outside;
                        sign[k][static_cast<size_t>(y) * size + x] = isSign;
                    }
                }
                EXPECT_GE(disc, size * size / 32) << "kind " << k;
                EXPECT_GE(signPixels, 1) << "kind " << k;
                EXPECT_GT(disc, signPixels) << "kind " << k << ": the sign is a stroke in the disc";
                EXPECT_EQ(0, usual) << "kind " << k << ": the mark's own colours in high contrast";
                EXPECT_EQ(0, outside) << "kind " << k;
                // The ring is a whole pixel wide from 40 pixels on (size / 20).
                if (size >= 40) {
                    EXPECT_GT(ring, 0) << "kind " << k;
                }
            }
            // The same two colours for both kinds: the sign's shape alone tells them apart.
            EXPECT_NE(sign[0], sign[1]);
        }
    }
}

std::atomic<UINT> g_noteHeard{0};
void NoteHeard(UINT note) { g_noteHeard = note; }

TEST(SystemTrayTest, NotificationGoesOnlyToAShownIconAndTheShellsReportsReachTheHandler) {
    {
        CSystemTray none;
        EXPECT_FALSE(none.ShowNotification("Zephyr", "never added", NIIF_INFO));
    }
    FakeNotificationArea shell;
    IconOnItsOwnThread icon;
    ASSERT_NE(nullptr, icon.tray());
    ASSERT_TRUE(icon.added());
    const HWND hidden = icon.tray()->GetSafeHwnd();
    int modifies = shell.modifies.load();
    EXPECT_TRUE(icon.tray()->ShowNotification("Zephyr", "Backup failed", NIIF_ERROR));
    EXPECT_EQ(modifies + 1, shell.modifies.load());

    // The shell reports on the notification: the handler hears it, without a main window.
    icon.tray()->SetNotificationHandler(&NoteHeard);
    for (UINT note : {NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK}) {
        g_noteHeard = 0;
        DWORD_PTR answer = 0;
        ASSERT_NE(0, ::SendMessageTimeoutA(hidden, kTrayCallbackMessage, kTrayIconId, note, SMTO_NORMAL, 3000,
                                           &answer));
        EXPECT_EQ(note, g_noteHeard.load());
    }

    // Rebuilt, and the icon refused: while it waits to be added again the
    // notification is refused without a word to the shell (the caller shows
    // the popup instead).
    shell.present = false;
    shell.refuseAdds = true;
    DWORD_PTR ignored = 0;
    ASSERT_NE(0, ::SendMessageTimeoutA(hidden, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0, SMTO_NORMAL, 5000,
                                       &ignored));
    modifies = shell.modifies.load();
    const int adds = shell.adds.load();
    EXPECT_FALSE(icon.tray()->ShowNotification("Zephyr", "while re-adding", NIIF_WARNING));
    EXPECT_EQ(modifies, shell.modifies.load());
    EXPECT_EQ(adds, shell.adds.load());
}

// The process-wide tray and popup the alert surface shows through, here the
// ones a test makes (the program defines them beside its other objects).
CSystemTray* g_surfaceTray = nullptr;
CMsgWnd* g_surfacePopup = nullptr;
CSystemTray& TheTray() { return *g_surfaceTray; }
CMsgWnd& ThePopup() { return *g_surfacePopup; }

TEST(SystemTrayTest, TheIconsThreadDoesNotWaitForAnAlertStuckInTheShellAndShowsItsOwnAsThePopup) {
    const std::string product = KVCustomMessages::GetInstance().GetProductName();
    ASSERT_TRUE(WritePopupStyle(product, PopupStyle::Notifications));
    FakeNotificationArea shell;
    // The icon's window belongs to this thread, as the program's to its main thread.
    CSystemTray tray;
    CMsgWnd popup;
    g_surfaceTray = &tray;
    g_surfacePopup = &popup;
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "surface", TrayPicture(IDI_TRAY_RUNNING),
                                    kTrayIconId));

    // The alert display thread hands an alert to a shell that does not answer.
    shell.HoldNextCall();
    std::thread display([] { TheAlertSurface().Show("ERROR:held in the shell", 1); });
    ASSERT_TRUE(PumpUntil([&] { return shell.holding.load(); }, 10000));

    // The start-up notice on the icon's thread: shown at once as the popup,
    // while the other hand-over still waits for the shell.
    ShellRelease release(shell);
    TheAlertSurface().Show("SUCCESS:the notice", 0);
    const bool returnedWhileHeld = !release.Released();
    release.Now();
    EXPECT_TRUE(returnedWhileHeld) << "the icon's thread waited for the hand-over stuck in the shell";
    EXPECT_FALSE(popup.IsClosed());
    display.join();
    popup.HideMessage();
    tray.DeleteTrayIcon();
    g_surfaceTray = nullptr;
    g_surfacePopup = nullptr;
    WritePopupStyle(product, PopupStyle::Classic);
}

// Windows 7 and later keep a notification with this flag back during the
// user's quiet time; older headers may lack the name.
#ifndef NIIF_RESPECT_QUIET_TIME
#define NIIF_RESPECT_QUIET_TIME 0x00000080
#endif

// Alerts shown through the alert surface with "Show as Windows
// notifications" chosen, on an icon of this thread and the test's own
// notification area; the choice and the surface's tray put back at the end.
class AlertSurfaceOnTheShell : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WritePopupStyle(m_product, PopupStyle::Notifications));
        g_surfaceTray = &tray;
        g_surfacePopup = &popup;
        ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "surface", TrayPicture(IDI_TRAY_RUNNING),
                                        kTrayIconId));
    }
    void TearDown() override {
        popup.HideMessage();
        tray.DeleteTrayIcon();
        g_surfaceTray = nullptr;
        g_surfacePopup = nullptr;
        WritePopupStyle(m_product, PopupStyle::Classic);
    }

    const std::string m_product = KVCustomMessages::GetInstance().GetProductName();
    FakeNotificationArea shell;
    CSystemTray tray;
    CMsgWnd popup;
};

TEST_F(AlertSurfaceOnTheShell, NotificationTakesTheKindsIconAndTheProductTitleAndRespectsQuietTime) {
    const std::string title = KVCustomMessages::GetInstance().GetProductTitle();
    ASSERT_FALSE(title.empty());
    struct Case {
        const char* alert;
        DWORD icon;
        const char* text;
    };
    const Case cases[] = {
        {"ERROR:Backup failed", NIIF_ERROR, "Backup failed"},
        {"WARNING:Disk almost full", NIIF_WARNING, "Disk almost full"},
        {"INFO:Backup started", NIIF_INFO, "Backup started"},
        {"SUCCESS:Backup done", NIIF_USER, "Backup done"},  // the tray's own picture
        {"Without a kind word", NIIF_INFO, "Without a kind word"},
    };
    for (const Case& c : cases) {
        const int before = shell.infos.load();
        TheAlertSurface().Show(c.alert, 1);
        ASSERT_EQ(before + 1, shell.infos.load()) << c.alert << ": not handed to the shell";
        const FakeNotificationArea::Info info = shell.LastInfo();
        EXPECT_EQ(c.icon | NIIF_RESPECT_QUIET_TIME, info.flags) << c.alert;
        EXPECT_EQ(title, info.title) << c.alert;
        EXPECT_EQ(c.text, info.text) << c.alert;
    }
    EXPECT_TRUE(popup.IsClosed()) << "an alert went to the classic popup as well";
}

TEST(SystemTrayTest, TaskbarCreatedWhileTheShellStillHoldsTheIconKeepsChangesGoingAndStopsTheTimer) {
    FakeNotificationArea shell;
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "still held", TrayPicture(IDI_TRAY_RUNNING),
                                    kTrayIconId));
    const HWND hidden = tray.GetSafeHwnd();

    // Another program broadcasts the message; the notification area was not
    // rebuilt, still shows the icon and refuses a second one of its ID.
    ::SendMessageA(hidden, ::RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_TRUE(shell.present.load());
    // Changes still reach the shell as changes.
    EXPECT_TRUE(tray.ChangeTooltip("still there"));
    EXPECT_TRUE(tray.ChangeIcon(IDI_TRAY_STOPPED));
    // The retry timer's tick finds nothing to add again and stops it.
    const int adds = shell.adds.load();
    ::SendMessageA(hidden, WM_TIMER, 1, 0);
    EXPECT_EQ(adds, shell.adds.load());
    EXPECT_FALSE(::KillTimer(hidden, 1)) << "the retry timer still runs";
}
