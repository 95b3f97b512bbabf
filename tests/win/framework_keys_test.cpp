// The message loop's routing of keys: a frame's accelerators answer keys
// pressed in the frame or its child windows, and no others; a window that
// takes its own keys (dialog keys) sees them before anything else.
#include <gtest/gtest.h>

#include "framework/Framework.h"
#include "resource.h"

#include <algorithm>

namespace {

// A frame with the program's accelerator table, counting the commands it gets.
class CCountingFrame : public CFrameWnd {
public:
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        if (message == WM_COMMAND && LOWORD(wParam) == ID_EDIT_COPY) {
            ++copies;
            result = 0;
            return true;
        }
        return CFrameWnd::OnWndMsg(message, wParam, lParam, result);
    }
    void PostNcDestroy() override {}  // on the test's stack
    int copies = 0;
};

// A window that takes every key offered to it.
class CKeyTaker : public CWnd {
public:
    bool PreTranslateMessage(MSG*) override {
        ++taken;
        return true;
    }
    int taken = 0;
};

// Ctrl held down, as this thread's input state says.
class ControlHeld {
public:
    ControlHeld() {
        ::GetKeyboardState(m_saved);
        BYTE keys[256];
        std::copy(m_saved, m_saved + 256, keys);
        keys[VK_CONTROL] = keys[VK_LCONTROL] = 0x80;
        ::SetKeyboardState(keys);
    }
    ~ControlHeld() { ::SetKeyboardState(m_saved); }

private:
    BYTE m_saved[256] = {};
};

}  // namespace

TEST(FrameworkKeys, FrameAcceleratorsAnswerOnlyKeysPressedInTheFrameOrItsChildren) {
    // The program's shape: the frame is the application's main window.
    CWinApp app;
    CCountingFrame frame;
    ASSERT_TRUE(frame.LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    app.m_pMainWnd = &frame;
    ASSERT_NE(nullptr, frame.GetAccelerators());
    HWND child = ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, frame.GetSafeHwnd(), nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    HWND owned = ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, frame.GetSafeHwnd(), nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    HWND other = ::CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    // A child of the frame that takes its own keys, and a control inside it.
    CKeyTaker taker;
    ASSERT_TRUE(taker.CreateEx(0, AfxRegisterWndClass(0), "", WS_CHILD, 0, 0, 10, 10, frame.GetSafeHwnd(), nullptr));
    HWND inTaker = ::CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, taker.GetSafeHwnd(), nullptr,
                                     ::GetModuleHandleA(nullptr), nullptr);
    ControlHeld control;

    struct Case {
        const char* name;
        HWND hwnd;
        bool handled;
        int copies;  // commands the frame's Ctrl+C accelerator sent
        int taken;   // keys the key taker took
    } cases[] = {
        {"the frame", frame.GetSafeHwnd(), true, 1, 0},
        {"a child of the frame", child, true, 1, 0},
        {"a window the frame owns", owned, false, 0, 0},
        {"another top-level window", other, false, 0, 0},
        {"a thread message", nullptr, false, 0, 0},
        {"inside a child that takes its own keys", inTaker, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame.copies = 0;
        taker.taken = 0;
        MSG msg{c.hwnd, WM_KEYDOWN, 'C', 0x002E0001, 0, {}};
        EXPECT_EQ(c.handled, AfxPreTranslateMessage(&msg));
        EXPECT_EQ(c.copies, frame.copies);
        EXPECT_EQ(c.taken, taker.taken);
    }
    app.m_pMainWnd = nullptr;  // its end is not the program's here
    ::DestroyWindow(other);
    ::DestroyWindow(owned);
    frame.DestroyWindow();
}
