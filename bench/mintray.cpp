// mintray: the smallest Win32 program that keeps an icon in the notification
// area. It is the yardstick of the idle benchmark: whatever the tray program
// costs beyond this, at rest, is its own doing.
//
// A hidden top-level window, one Shell_NotifyIconA(NIM_ADD), a message loop,
// nothing else: no timers, no threads, no configuration. Runs until it is
// ended from outside (or a WM_CLOSE reaches its window).
//
// Built a second time as mintray_libs.exe (KV_MINTRAY_LIBS): the same program
// with the system libraries the tray program loads brought up as it does
// (OLE initialised, common controls, sockets, sessions), so that its memory
// shows what those libraries cost by themselves.
#include "framework/Win.h"

#ifdef KV_MINTRAY_LIBS
#include <commctrl.h>
#include <ole2.h>
#include <winsock2.h>
#include <wtsapi32.h>
#endif

namespace {

constexpr UINT kCallbackMessage = WM_USER + 10;
constexpr UINT kIconId = 1;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
#ifdef KV_MINTRAY_LIBS
    if (FAILED(::OleInitialize(nullptr))) return 3;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    WSADATA wsa{};
    ::WSAStartup(MAKEWORD(1, 1), &wsa);
    ::SysFreeString(::SysAllocString(L""));  // oleaut32, as the automation calls use it
#endif
    WNDCLASSA wc{};
    wc.lpfnWndProc = &WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "KVBenchMinTray";
    if (!::RegisterClassA(&wc)) return 1;
    // Top-level and never shown, like the tray program's own icon window.
    HWND hwnd = ::CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr);
    if (!hwnd) return 1;

    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
    nid.hWnd = hwnd;
    nid.uID = kIconId;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = kCallbackMessage;
    nid.hIcon = ::LoadIconA(nullptr, IDI_APPLICATION);  // a shared system icon: nothing to destroy
    ::lstrcpynA(nid.szTip, "mintray", sizeof nid.szTip);
    // Without a notification area (no shell desktop) there is nothing to measure.
    if (!::Shell_NotifyIconA(NIM_ADD, &nid)) return 2;
#ifdef KV_MINTRAY_LIBS
    ::WTSRegisterSessionNotification(hwnd, NOTIFY_FOR_THIS_SESSION);
#endif

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::Shell_NotifyIconA(NIM_DELETE, &nid);
    return 0;
}
