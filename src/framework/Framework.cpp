#include "framework/Framework.h"

#include <map>
#include <mutex>

namespace {

CWinApp* g_pApp = nullptr;

// The dialog being created on this thread: WM_INITDIALOG carries it, but a
// few messages come before that and find no object yet.
const char kWndProp[] = "KVFrameworkWnd";

}  // namespace

// ---- CCmdUI ---------------------------------------------------------------

void CCmdUI::Enable(BOOL on) {
    m_enabled = on != FALSE;
    if (m_hMenu) {
        ::EnableMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
}

void CCmdUI::SetText(const std::string& text) {
    if (!m_hMenu) return;
    // Keep the item's state and ID; only its caption changes.
    const UINT state = ::GetMenuState(m_hMenu, m_nIndex, MF_BYPOSITION);
    const UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    ::ModifyMenuA(m_hMenu, m_nIndex, MF_BYPOSITION | MF_STRING | (keep & ~MF_DEFAULT), m_nID, text.c_str());
    if (keep & MF_DEFAULT) ::SetMenuDefaultItem(m_hMenu, m_nIndex, TRUE);
}

void CCmdUI::SetCheck(BOOL on) {
    if (!m_hMenu) return;
    ::CheckMenuItem(m_hMenu, m_nIndex, MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

void CCmdUI::SetRadio(BOOL on) {
    if (!m_hMenu) return;
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    if (!::GetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info)) return;
    info.fType |= MFT_RADIOCHECK;
    info.fState = on ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
    ::SetMenuItemInfoA(m_hMenu, m_nIndex, TRUE, &info);
}

// ---- CCmdTarget -------------------------------------------------------------

bool CCmdTarget::OnCmdMsg(UINT, CCmdUI*) { return false; }

// ---- CWnd -----------------------------------------------------------------

CWnd::~CWnd() {
    if (m_hWnd && ::IsWindow(m_hWnd)) {
        // The object goes first: make sure no message reaches it afterwards.
        ::RemovePropA(m_hWnd, kWndProp);
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    return hwnd ? static_cast<CWnd*>(::GetPropA(hwnd, kWndProp)) : nullptr;
}

LRESULT CALLBACK CWnd::StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd && message == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        wnd = static_cast<CWnd*>(cs->lpCreateParams);
        if (wnd) {
            wnd->m_hWnd = hwnd;
            ::SetPropA(hwnd, kWndProp, wnd);
        }
    }
    if (!wnd) return ::DefWindowProcA(hwnd, message, wParam, lParam);

    const LRESULT result = wnd->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        ::RemovePropA(hwnd, kWndProp);
        wnd->m_hWnd = nullptr;
        if (g_pApp && g_pApp->m_pMainWnd == wnd) {
            // The main window is gone: the message loop ends.
            g_pApp->m_pMainWnd = nullptr;
            ::PostQuitMessage(0);
        }
        wnd->PostNcDestroy();
    }
    return result;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu) {
    HWND hwnd = ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu,
                                  AfxGetInstanceHandle(), this);
    if (!hwnd) {
        m_hWnd = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE;
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

void CWnd::SetIcon(HICON icon, BOOL bigIcon) {
    if (m_hWnd) ::SendMessageA(m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Menu items and accelerators (no control window) are commands.
    if (message == WM_COMMAND && lParam == 0) {
        result = 0;
        return RouteCommand(LOWORD(wParam));
    }
    return false;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

bool CWnd::RouteCommand(UINT id) {
    // Ask the update handler once more: the state may have changed since the
    // menu opened, and a disabled command must not run.
    CCmdUI state(id);
    OnCmdMsg(id, &state);
    if (state.WasHandled() && !state.IsEnabled()) return true;
    return OnCmdMsg(id, nullptr);
}

// ---- CFrameWnd --------------------------------------------------------------

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, void*) {
    HINSTANCE inst = AfxGetInstanceHandle();
    HICON icon = ::LoadIconA(inst, MAKEINTRESOURCEA(resourceId));
    const char* cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)),
                                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1), icon);
    std::string title = AfxLoadString(resourceId);
    title = title.substr(0, title.find('\n'));
    HMENU menu = ::LoadMenuA(inst, MAKEINTRESOURCEA(resourceId));
    m_hAccel = ::LoadAcceleratorsA(inst, MAKEINTRESOURCEA(resourceId));
    if (!CreateEx(0, cls, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                  parent ? parent->GetSafeHwnd() : nullptr, menu)) {
        if (menu) ::DestroyMenu(menu);
        return FALSE;
    }
    return TRUE;
}

bool CFrameWnd::OnCmdMsg(UINT id, CCmdUI* update) {
    if (CWnd::OnCmdMsg(id, update)) return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, update);
}

bool CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case WM_CREATE:
            result = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
            return true;
        case WM_INITMENUPOPUP:
            // A popup menu owned by the frame is opening: every item asks its
            // update handler for its text and state.
            if (!HIWORD(lParam)) OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
            result = 0;
            return true;
        default:
            return CWnd::OnWndMsg(message, wParam, lParam, result);
    }
}

bool CFrameWnd::PreTranslateMessage(MSG* msg) {
    return m_hAccel && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST &&
           ::TranslateAcceleratorA(m_hWnd, m_hAccel, msg);
}

void CFrameWnd::OnInitMenuPopup(HMENU popup) {
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separator or submenu
        CCmdUI item(id, popup, static_cast<UINT>(i));
        OnCmdMsg(id, &item);
    }
}

void CFrameWnd::PostNcDestroy() { delete this; }

// ---- CDialog ----------------------------------------------------------------

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParent ? m_pParent->GetSafeHwnd() : nullptr;
    if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->GetSafeHwnd();
    return ::DialogBoxParamA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(m_templateId), owner, StaticDlgProc,
                             reinterpret_cast<LPARAM>(this));
}

void CDialog::OnOK() { ::EndDialog(m_hWnd, IDOK); }
void CDialog::OnCancel() { ::EndDialog(m_hWnd, IDCANCEL); }

INT_PTR CALLBACK CDialog::StaticDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* dlg = static_cast<CDialog*>(FromHandlePermanent(hwnd));
    if (message == WM_INITDIALOG) {
        dlg = reinterpret_cast<CDialog*>(lParam);
        dlg->m_hWnd = hwnd;
        ::SetPropA(hwnd, kWndProp, static_cast<CWnd*>(dlg));
        return dlg->OnInitDialog();
    }
    if (!dlg) return FALSE;
    switch (message) {
        case WM_COMMAND:
            // Enter and Escape (and the caption's close button) arrive as IDOK/IDCANCEL.
            if (LOWORD(wParam) == IDOK) { dlg->OnOK(); return TRUE; }
            if (LOWORD(wParam) == IDCANCEL) { dlg->OnCancel(); return TRUE; }
            break;
        case WM_NCDESTROY:
            ::RemovePropA(hwnd, kWndProp);
            dlg->m_hWnd = nullptr;
            break;
        default:
            break;
    }
    LRESULT result = 0;
    if (dlg->OnWndMsg(message, wParam, lParam, result)) {
        ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
        return TRUE;
    }
    return FALSE;
}

// ---- CWinApp ----------------------------------------------------------------

CWinApp::CWinApp() { g_pApp = this; }

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::Run() {
    MSG msg;
    for (;;) {
        const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (AfxPreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ExitInstance();
    return static_cast<int>(msg.wParam);
}

bool AfxPreTranslateMessage(MSG* msg) {
    // Thread messages have no window; nor have the windows of other
    // frameworks (a message box's) an object here. An owned top-level window
    // (a dialog over the frame) is not a child: the walk stops there, and its
    // owner's accelerators stay out of it.
    for (HWND hwnd = msg->hwnd; hwnd;) {
        CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
        if (wnd && wnd->PreTranslateMessage(msg)) return true;
        if (!(::GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) break;
        hwnd = ::GetParent(hwnd);
    }
    return false;
}

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp && g_pApp->m_hInstance) return g_pApp->m_hInstance;
    return ::GetModuleHandleA(nullptr);
}

std::string AfxLoadString(UINT id) {
    char buffer[1024] = {};
    const int n = ::LoadStringA(AfxGetInstanceHandle(), id, buffer, sizeof(buffer));
    return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // One class per distinct set of arguments, named after them.
    static std::mutex lock;
    static std::map<std::string, std::string> names;
    char name[128];
    wsprintfA(name, "KVWnd:%x:%p:%p:%p", classStyle, static_cast<void*>(cursor), static_cast<void*>(background),
              static_cast<void*>(icon));
    std::lock_guard<std::mutex> guard(lock);
    auto it = names.find(name);
    if (it != names.end()) return it->second.c_str();
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = CWnd::StaticWndProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    if (!::RegisterClassA(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return "";
    return names.emplace(name, name).first->second.c_str();
}

int AfxWinMain(HINSTANCE instance) {
    CWinApp* app = AfxGetApp();
    if (!app) return -1;
    app->m_hInstance = instance;
    if (app->m_appName.empty()) app->m_appName = AfxLoadString(57344);
    if (!app->InitInstance()) {
        // Creation failed: end without a message.
        if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
        return app->ExitInstance();
    }
    return app->Run();
}
