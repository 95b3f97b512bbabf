// The popup message window against the real window manager under Wine: where
// it appears, what it shows, how it goes, and calls from another thread.
#include "notify/MsgWnd.h"

#include "../common/Pixels.h"
#include "../common/Wait.h"
#include "../common/WindowProbe.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using kvtest::Describe;
using kvtest::PixelAt;
using kvtest::PumpUntil;
using kvtest::SameRect;
using kvtest::WindowRect;
using kvtest::WindowText;

namespace {


// Built during static initialisation, like the program's own popup: its
// window must exist before main() runs.
CMsgWnd g_staticPopup;

// Where a fully slid-out popup belongs for the current work area: 200 x 145
// against the edge next to the taskbar.
RECT ExpectedFullRect() {
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    if (work.bottom - work.top != ::GetSystemMetrics(SM_CYSCREEN)) {
        const LONG right = work.right - 2;
        if (work.top != 0) return RECT{right - 200, work.top, right, work.top + 145};
        return RECT{right - 200, work.bottom - 145, right, work.bottom};
    }
    if (work.left != 0) return RECT{work.left, work.bottom - 145, work.left + 200, work.bottom};
    return RECT{work.right - 200, work.bottom - 145, work.right, work.bottom};
}

// Saves the window's pixels as a 24-bit BMP into screenshots\ beside the
// build's bin folder, for a person to look at. Read through the window's own
// DC: under Wine the screen DC does not show other windows' contents.
void SaveScreenshot(HWND hwnd, const char* name) {
    char exe[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    for (int up = 0; up < 3; ++up) dir = dir.substr(0, dir.find_last_of('\\'));  // <build>\win64\bin\x.exe
    dir += "\\screenshots";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "\\" + name;

    const RECT r = WindowRect(hwnd);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = ::GetWindowDC(hwnd);
    HDC mem = ::CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as BMP files store it
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(mem, dib);
    ::BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    const DWORD stride = ((w * 3 + 3) / 4) * 4;
    const DWORD size = stride * h;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;  // "BM"
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + size;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&fh, sizeof(fh), 1, f);
        std::fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f);
        std::fwrite(bits, 1, size, f);
        std::fclose(f);
    }
    ::SelectObject(mem, old);
    ::DeleteObject(dib);
    ::DeleteDC(mem);
    ::ReleaseDC(hwnd, screen);
    std::printf("screenshot: %s\n", path.c_str());
}

// One popup per test, made on the test's thread, which therefore owns the
// window and must pump its messages.
class PopupWindow : public ::testing::Test {
protected:
    HWND Hwnd() const { return m_popup.GetSafeHwnd(); }
    bool Visible() const { return ::IsWindowVisible(Hwnd()) != FALSE; }
    bool AtFullSize() const { return Visible() && SameRect(WindowRect(Hwnd()), ExpectedFullRect()); }
    int Height() const {
        const RECT r = WindowRect(Hwnd());
        return r.bottom - r.top;
    }
    int Width() const {
        const RECT r = WindowRect(Hwnd());
        return r.right - r.left;
    }
    // None of the popup's timers runs, so nothing can bring it back: KillTimer
    // fails for a timer that does not exist. (It ends one that does.)
    void ExpectNoTimerLeft() {
        for (const UINT_PTR id : {CMsgWnd::kSlideInTimer, CMsgWnd::kDisplayTimer, CMsgWnd::kSlideOutTimer})
            EXPECT_FALSE(::KillTimer(Hwnd(), id)) << "timer " << id << " still runs";
    }

    CMsgWnd m_popup;
};

TEST_F(PopupWindow, StartsHiddenAndClosedAsHandCursorToolWindow) {
    ASSERT_NE(Hwnd(), nullptr);
    EXPECT_TRUE(m_popup.IsClosed());
    EXPECT_FALSE(Visible());
    const LONG_PTR style = ::GetWindowLongPtrA(Hwnd(), GWL_STYLE);
    const LONG_PTR exStyle = ::GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_TRUE(style & WS_BORDER);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(::GetClassLongPtrA(Hwnd(), GCLP_HCURSOR)),
              ::LoadCursorA(nullptr, IDC_HAND));
}

TEST(PopupStatic, WindowExistsBeforeMainAndShowsText) {
    HWND hwnd = g_staticPopup.GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(g_staticPopup.IsClosed());
    // Made on the thread that runs the tests, which is the one that runs main().
    EXPECT_EQ(::GetWindowThreadProcessId(hwnd, nullptr), ::GetCurrentThreadId());
    g_staticPopup.ShowMessage("INFO:Built before main", 0);
    EXPECT_FALSE(g_staticPopup.IsClosed());
    EXPECT_TRUE(::IsWindowVisible(hwnd));  // delay 0: the first step is taken at once
    EXPECT_EQ(WindowText(hwnd), "Information: Built before main");
    g_staticPopup.HideMessage();
    EXPECT_FALSE(::IsWindowVisible(hwnd));
}

TEST_F(PopupWindow, TextFromAnotherThreadSlidesOutAndClosesByItself) {
    // The caller behaves like the alert display thread: show, then poll.
    std::atomic<bool> closedRightAfterShow{true};
    std::thread caller([&] {
        m_popup.ShowMessage("ERROR:Backup failed: disk full", 1);
        closedRightAfterShow = m_popup.IsClosed();
    });
    caller.join();
    EXPECT_FALSE(closedRightAfterShow.load());
    EXPECT_FALSE(m_popup.IsClosed());

    HWND foregroundBefore = ::GetForegroundWindow();
    ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000))
        << "rect " << Describe(WindowRect(Hwnd())) << ", expected " << Describe(ExpectedFullRect());
    RecordProperty("popup_rect", Describe(WindowRect(Hwnd())));

    EXPECT_TRUE(::GetWindowLongPtrA(Hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_NE(::GetForegroundWindow(), Hwnd());
    EXPECT_EQ(::GetForegroundWindow(), foregroundBefore);
    // The window's text is what a screen reader reads: the kind in people's
    // words (up to the first colon) and the message.
    EXPECT_EQ(WindowText(Hwnd()), "Error: Backup failed: disk full");
    EXPECT_FALSE(m_popup.IsClosed());

    // Let it paint at full size, then keep a picture of it.
    PumpUntil([] { return false; }, 300);
    SaveScreenshot(Hwnd(), "popup_shown.bmp");
    // Title bar, border and bottom strip in the branding colour (the default
    // red here: no branding file sets another); the body (below the text) in
    // the tint of the kind word.
    const COLORREF titleColour = RGB(172, 24, 32);
    EXPECT_EQ(PixelAt(Hwnd(), 190, 10), titleColour);
    EXPECT_EQ(PixelAt(Hwnd(), 0, 80), titleColour);
    EXPECT_EQ(PixelAt(Hwnd(), 100, 140), titleColour);
    EXPECT_EQ(PixelAt(Hwnd(), 150, 100), RGB(255, 167, 167));

    // The window's own timers take it back and close it. (When each step
    // comes is the timeline's rule, tested natively on a scripted clock.)
    ASSERT_TRUE(PumpUntil([&] { return !AtFullSize(); }, 8000));
    ASSERT_TRUE(PumpUntil([&] { return m_popup.IsClosed(); }, 3000));
    EXPECT_FALSE(Visible());
}

std::atomic<int> g_closedCalls{0};
void CountClosed() { ++g_closedCalls; }

TEST_F(PopupWindow, ClickHidesAtOnceAndCloses) {
    g_closedCalls = 0;
    m_popup.SetClosedHandler(&CountClosed);
    m_popup.ShowMessage("WARNING:Click me", 1);
    ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000));
    const RECT r = WindowRect(Hwnd());
    HWND foregroundBefore = ::GetForegroundWindow();

    // A real click in the middle of the popup, through the system's input path.
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    ::SetCursorPos(x, y);
    ASSERT_EQ(::WindowFromPoint(POINT{x, y}), Hwnd());
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(::SendInput(2, clicks, sizeof(INPUT)), 2u);

    // "At once": long before the five seconds of display time are over.
    EXPECT_TRUE(PumpUntil([&] { return m_popup.IsClosed(); }, 2000));
    EXPECT_FALSE(Visible());
    EXPECT_EQ(::GetForegroundWindow(), foregroundBefore);
    EXPECT_EQ(g_closedCalls.load(), 1);  // a waiting thread is woken once

    ExpectNoTimerLeft();
    EXPECT_FALSE(Visible());
    EXPECT_TRUE(m_popup.IsClosed());
}

// A click that comes before the popup has slid out fully ends it just the same.
TEST_F(PopupWindow, ClickDuringTheStartDelayOrTheSlideInHidesAtOnce) {
    struct Case {
        const char* phase;
        unsigned delayMs;
        bool waitForFirstStep;
    };
    const Case cases[] = {{"start delay", 800, false}, {"slide-in", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        g_closedCalls = 0;
        m_popup.SetClosedHandler(&CountClosed);
        m_popup.ShowMessage("WARNING:Clicked early", c.delayMs);
        if (c.waitForFirstStep)
            ASSERT_TRUE(PumpUntil([&] { return Visible() && !AtFullSize(); }, 3000));
        else
            ASSERT_FALSE(Visible());
        ASSERT_FALSE(m_popup.IsClosed());

        ::PostMessageA(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
        ::PostMessageA(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
        EXPECT_TRUE(PumpUntil([&] { return m_popup.IsClosed(); }, 500));
        EXPECT_FALSE(Visible());
        EXPECT_EQ(g_closedCalls.load(), 1);
        ExpectNoTimerLeft();
    }
}

TEST_F(PopupWindow, NewTextWhileSlidingOutRestartsFromZeroSize) {
    m_popup.ShowMessage("INFO:First", 1);
    ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return Visible() && !AtFullSize(); }, 8000));
    ASSERT_FALSE(m_popup.IsClosed());  // sliding out, not yet gone

    m_popup.ShowMessage("SUCCESS:Second\nline two\nline three", 50);
    EXPECT_FALSE(Visible());  // the old one is gone at once
    EXPECT_FALSE(m_popup.IsClosed());
    EXPECT_EQ(WindowText(Hwnd()), "Success: Second\nline two\nline three");

    // The first step after the delay shows the new one one step (3 pixels) out.
    ASSERT_TRUE(PumpUntil([&] { return Visible(); }, 2000));
    const int extent = (Width() == 200) ? Height() : Width();
    EXPECT_EQ(extent, 3);
    ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000));
    EXPECT_FALSE(m_popup.IsClosed());
}

TEST_F(PopupWindow, TextsFromAnotherThreadWhileOwnerIsBusyShowOnlyTheLatest) {
    // Two requests queue up before the window's thread gets to them.
    std::thread caller([&] {
        m_popup.ShowMessage("ERROR:Older", 1);
        m_popup.ShowMessage("INFO:Newer", 1);
    });
    caller.join();
    ASSERT_TRUE(PumpUntil([&] { return Visible(); }, 2000));
    EXPECT_EQ(WindowText(Hwnd()), "Information: Newer");
    // The second posted notification finds nothing left and changes nothing.
    ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000));
    EXPECT_EQ(WindowText(Hwnd()), "Information: Newer");
}

// A followed text (an alert) counts as seen only when it had its display time
// or was clicked; a text that takes its place earlier cuts it short.
TEST_F(PopupWindow, FollowedTextIsSeenOnlyWhenItHadItsTimeOrWasClicked) {
    using End = CMsgWnd::FollowedEnd;
    auto click = [&] {
        ::PostMessageA(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 30));
        ::PostMessageA(Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
    };
    auto replaceAndClickAway = [&] {
        m_popup.ShowMessage("INFO:The last alert again", 1);
        ASSERT_TRUE(PumpUntil([&] { return Visible(); }, 2000));
        click();
    };
    struct Case {
        const char* name;
        std::function<void()> act;  // after the followed text is fully out
        End end;
    };
    const Case cases[] = {
        {"had its display time", [] {}, End::Seen},
        {"clicked", click, End::Seen},
        {"replaced while shown", replaceAndClickAway, End::CutShort},
        {"replaced while sliding back",
         [&] {
             ASSERT_TRUE(PumpUntil([&] { return Visible() && !AtFullSize(); }, 8000));
             replaceAndClickAway();
         },
         End::Seen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_popup.ShowFollowed("ERROR:Followed", 1);
        EXPECT_EQ(End::Open, m_popup.FollowedEndNow());
        ASSERT_TRUE(PumpUntil([&] { return AtFullSize(); }, 3000));
        EXPECT_EQ(End::Open, m_popup.FollowedEndNow());
        c.act();
        ASSERT_TRUE(PumpUntil([&] { return m_popup.IsClosed(); }, 10000));
        EXPECT_EQ(c.end, m_popup.FollowedEndNow());
    }

    // Overwritten by another thread's text before the window's thread took it:
    // it never came out.
    std::thread caller([&] {
        m_popup.ShowFollowed("ERROR:Never out", 1);
        m_popup.ShowMessage("INFO:In its place", 1);
    });
    caller.join();
    EXPECT_EQ(End::CutShort, m_popup.FollowedEndNow());
    ASSERT_TRUE(PumpUntil([&] { return Visible(); }, 2000));
    EXPECT_EQ(WindowText(Hwnd()), "Information: In its place");
    click();
    ASSERT_TRUE(PumpUntil([&] { return m_popup.IsClosed(); }, 2000));
    EXPECT_EQ(End::CutShort, m_popup.FollowedEndNow());
}

// A screen reader may keep the popup's accessible object after the popup is
// gone (program exit): the object must answer without the window, with no
// stale name, and go when the reader lets it go.
TEST(PopupAccessibleObject, OutlivesThePopupWindowWithoutAStaleName) {
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto popup = std::make_unique<CMsgWnd>();
    const HWND hwnd = popup->GetSafeHwnd();
    popup->ShowMessage("ERROR:Backup of C:\\Users\\demo & <co> failed: 100% \"full\"", 0);
    IAccessible* object = nullptr;
    ASSERT_EQ(S_OK, ::AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                 reinterpret_cast<void**>(&object)));
    ASSERT_NE(nullptr, object);
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    ASSERT_EQ(S_OK, object->get_accRole(self, &role));
    EXPECT_EQ(ROLE_SYSTEM_ALERT, role.lVal);
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, object->get_accName(self, &name));
    EXPECT_EQ(std::wstring(L"Error: Backup of C:\\Users\\demo & <co> failed: 100% \"full\""),
              std::wstring(name ? name : L""));
    ::SysFreeString(name);

    popup.reset();
    ASSERT_FALSE(::IsWindow(hwnd));
    name = nullptr;
    EXPECT_EQ(S_OK, object->get_accName(self, &name));
    EXPECT_EQ(std::wstring(), std::wstring(name ? name : L""));
    ::SysFreeString(name);
    VARIANT state{};
    EXPECT_EQ(S_OK, object->get_accState(self, &state));
    LONG x = 0, y = 0, w = 0, h = 0;
    object->accLocation(&x, &y, &w, &h, self);  // the standard object's answer for a dead window
    IDispatch* parent = nullptr;
    if (SUCCEEDED(object->get_accParent(&parent)) && parent) parent->Release();
    EXPECT_EQ(0u, object->Release());
    if (SUCCEEDED(com)) ::CoUninitialize();
}

}  // namespace
