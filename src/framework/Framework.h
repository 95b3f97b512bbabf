#pragma once
// The program's small application framework: an application object with its
// message loop, windows whose message maps are data, a frame window loaded
// from a resource ID, command routing with update handlers, and modal dialogs
// from templates. Only what the tray program uses.
//
// Thread rules: a CWnd belongs to the thread that created its window; its
// handlers run there. AfxGetApp() is set once, before WinMain, and never
// changes; m_pMainWnd is written on the main thread only.
#include "framework/Win.h"

#include <string>
#include <vector>

using CString = std::string;

class CWnd;
class CWinApp;

// The state of one command's menu item (or of a command about to run) that an
// update handler sets. For a command about to run there is no menu: only the
// enabled state is recorded.
class CCmdUI {
public:
    CCmdUI(UINT id, HMENU menu = nullptr, UINT index = 0) : m_nID(id), m_nIndex(index), m_hMenu(menu) {}

    void Enable(BOOL on = TRUE);
    void SetText(const std::string& text);
    // A check mark, or a radio bullet (SetRadio) for one of a group of choices.
    void SetCheck(BOOL on = TRUE);
    void SetRadio(BOOL on = TRUE);

    bool IsEnabled() const { return m_enabled; }
    bool WasHandled() const { return m_handled; }
    void MarkHandled() { m_handled = true; }

    UINT m_nID;
    UINT m_nIndex;
    HMENU m_hMenu;

private:
    bool m_enabled = true;
    bool m_handled = false;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // With update: run the update handler of id. Without: run the command
    // handler. True when this object (or the chain behind it) has one.
    virtual bool OnCmdMsg(UINT id, CCmdUI* update);
};

namespace kvfw {

enum class MapKind { Message, Create, Command, Update };

template <class T>
struct MapEntry {
    MapKind kind;
    UINT code;  // window message, or command ID
    LRESULT (T::*onMessage)(WPARAM, LPARAM) = nullptr;
    int (T::*onCreate)(LPCREATESTRUCT) = nullptr;
    void (T::*onCommand)() = nullptr;
    void (T::*onUpdate)(CCmdUI*) = nullptr;

    static MapEntry Message(UINT msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        MapEntry e{MapKind::Message, msg};
        e.onMessage = fn;
        return e;
    }
    static MapEntry Create(int (T::*fn)(LPCREATESTRUCT)) {
        MapEntry e{MapKind::Create, WM_CREATE};
        e.onCreate = fn;
        return e;
    }
    static MapEntry Command(UINT id, void (T::*fn)()) {
        MapEntry e{MapKind::Command, id};
        e.onCommand = fn;
        return e;
    }
    static MapEntry Update(UINT id, void (T::*fn)(CCmdUI*)) {
        MapEntry e{MapKind::Update, id};
        e.onUpdate = fn;
        return e;
    }
};

template <class T>
bool DispatchWndMsg(T* self, const std::vector<MapEntry<T>>& map, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    for (const auto& e : map) {
        if (e.kind == MapKind::Message && e.code == msg) {
            result = (self->*e.onMessage)(wp, lp);
            return true;
        }
        if (e.kind == MapKind::Create && msg == WM_CREATE) {
            result = (self->*e.onCreate)(reinterpret_cast<LPCREATESTRUCT>(lp));
            return true;
        }
    }
    return false;
}

template <class T>
bool DispatchCmdMsg(T* self, const std::vector<MapEntry<T>>& map, UINT id, CCmdUI* update) {
    for (const auto& e : map) {
        if (e.code != id) continue;
        if (update && e.kind == MapKind::Update) {
            update->MarkHandled();
            (self->*e.onUpdate)(update);
            return true;
        }
        if (!update && e.kind == MapKind::Command) {
            (self->*e.onCommand)();
            return true;
        }
    }
    return false;
}

}  // namespace kvfw

#define KV_DECLARE_MESSAGE_MAP(T)                                                   \
public:                                                                             \
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override; \
    bool OnCmdMsg(UINT id, CCmdUI* update) override;                                \
                                                                                    \
private:                                                                            \
    static const std::vector<kvfw::MapEntry<T>>& MessageMap();

#define KV_BEGIN_MESSAGE_MAP(T, Base)                                                        \
    bool T::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {          \
        return kvfw::DispatchWndMsg(this, MessageMap(), message, wParam, lParam, result) ||  \
               Base::OnWndMsg(message, wParam, lParam, result);                              \
    }                                                                                        \
    bool T::OnCmdMsg(UINT id, CCmdUI* update) {                                              \
        return kvfw::DispatchCmdMsg(this, MessageMap(), id, update) || Base::OnCmdMsg(id, update); \
    }                                                                                        \
    const std::vector<kvfw::MapEntry<T>>& T::MessageMap() {                                  \
        using ThisClass = T;                                                                 \
        static const std::vector<kvfw::MapEntry<T>> map = {
// Command maps of objects that are not windows (the application object).
#define KV_DECLARE_COMMAND_MAP(T)                    \
public:                                              \
    bool OnCmdMsg(UINT id, CCmdUI* update) override; \
                                                     \
private:                                             \
    static const std::vector<kvfw::MapEntry<T>>& MessageMap();

#define KV_BEGIN_COMMAND_MAP(T, Base)                                                               \
    bool T::OnCmdMsg(UINT id, CCmdUI* update) {                                                     \
        return kvfw::DispatchCmdMsg(this, MessageMap(), id, update) || Base::OnCmdMsg(id, update); \
    }                                                                                               \
    const std::vector<kvfw::MapEntry<T>>& T::MessageMap() {                                         \
        using ThisClass = T;                                                                        \
        static const std::vector<kvfw::MapEntry<T>> map = {

#define KV_ON_MESSAGE(msg, fn) kvfw::MapEntry<ThisClass>::Message(msg, &ThisClass::fn),
#define KV_ON_CREATE(fn) kvfw::MapEntry<ThisClass>::Create(&ThisClass::fn),
#define KV_ON_COMMAND(id, fn) kvfw::MapEntry<ThisClass>::Command(id, &ThisClass::fn),
#define KV_ON_UPDATE_COMMAND_UI(id, fn) kvfw::MapEntry<ThisClass>::Update(id, &ThisClass::fn),
#define KV_END_MESSAGE_MAP() \
    };                       \
    return map;              \
    }

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;
    ~CWnd() override;

    BOOL CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU menu);
    BOOL DestroyWindow();
    HWND GetSafeHwnd() const { return m_hWnd; }

    int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
    void SetIcon(HICON icon, BOOL bigIcon);

    // Message handling: WindowProc gives the message to the message map
    // (OnWndMsg) and falls back to the system's default handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Called after the window is gone (WM_NCDESTROY); frames delete themselves here.
    virtual void PostNcDestroy() {}
    // A message of this window or of one of its child windows, before it is
    // translated and dispatched: true when it was handled here (a keyboard
    // accelerator, dialog keys) and must go no further.
    virtual bool PreTranslateMessage(MSG* msg) { return false; }

    static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static CWnd* FromHandlePermanent(HWND hwnd);

    HWND m_hWnd = nullptr;

protected:
    // Runs a menu or accelerator command through the update handler first;
    // a command whose update handler disables it is not run.
    bool RouteCommand(UINT id);
};

class CFrameWnd : public CWnd {
public:
    // Registers the frame's class with icon resourceId, takes the title from
    // string resourceId (up to its first line break) and the menu and
    // accelerators of the same ID, and creates the window. The window is not
    // shown. FALSE when creation failed (for example OnCreate returned -1).
    BOOL LoadFrame(UINT resourceId, DWORD style, CWnd* parent = nullptr, void* context = nullptr);

    // Commands not handled by the frame go to the application object.
    bool OnCmdMsg(UINT id, CCmdUI* update) override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    // The frame's accelerators, for keys pressed in the frame or its children.
    bool PreTranslateMessage(MSG* msg) override;
    HACCEL GetAccelerators() const { return m_hAccel; }

protected:
    virtual int OnCreate(LPCREATESTRUCT cs) { return 0; }
    void PostNcDestroy() override;  // a frame is allocated with new and owns itself

private:
    void OnInitMenuPopup(HMENU popup);
    HACCEL m_hAccel = nullptr;
};

// Style bit of a frame that adds the document's name to the title; kept for the
// frame's style value, ignored by the system for top-level windows.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000L;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_templateId(templateId), m_pParent(parent) {}
    virtual INT_PTR DoModal();

protected:
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK();
    virtual void OnCancel();

private:
    static INT_PTR CALLBACK StaticDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    UINT m_templateId;
    CWnd* m_pParent;
};

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int Run();
    virtual int ExitInstance() { return 0; }

    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;
    std::string m_appName;  // from string resource 57344 when not given
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
std::string AfxLoadString(UINT id);
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

// Offers a message taken off the queue to the windows it belongs to: its own
// window, then each parent up to the top-level window, so that keys pressed in
// one window never reach another window's accelerators. True when one of them
// handled it; the message loop then neither translates nor dispatches it.
bool AfxPreTranslateMessage(MSG* msg);

// Entry point body: sets up the application object and runs it.
int AfxWinMain(HINSTANCE instance);
