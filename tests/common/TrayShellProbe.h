#pragma once
// What the notification area and a popup menu show, read the way the tests
// need it under Wine. Header only: used by the Windows tests, the end-to-end
// tests and the menu probe that runs inside the tray program.
//
//  - The "shell" virtual desktop holds the taskbar with the notification area;
//    a thread must join it before the shell's windows can be found or the shell
//    will take an icon from it.
//  - The shell keeps each icon's tooltip in a tooltip control of its own
//    process. Its text is read through a buffer placed in that process, as a
//    pointer in a message to another process is not translated.
//  - Menus are per process: ReadPopupMenu works only inside the process whose
//    menu is open.
#include "framework/Win.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace traytest {

// Joins the calling thread to the "shell" desktop. Must run before the thread
// creates any window.
inline bool JoinShellDesktop() {
    HDESK desktop = ::OpenDesktopA("shell", 0, FALSE, GENERIC_ALL);
    return desktop && ::SetThreadDesktop(desktop);
}

// The shell knows an icon of this window and ID: a modification that changes
// nothing succeeds only for a known icon.
inline bool ShellHasIcon(HWND owner, UINT id) {
    NOTIFYICONDATAA nid{};
    nid.cbSize = NOTIFYICONDATAA_V2_SIZE;
    nid.hWnd = owner;
    nid.uID = id;
    nid.uFlags = 0;
    return ::Shell_NotifyIconA(NIM_MODIFY, &nid) != FALSE;
}

namespace detail {

struct TooltipSearch {
    HWND tray;
    std::vector<HWND> tooltips;
};

inline BOOL CALLBACK CollectTooltips(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<TooltipSearch*>(param);
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof(cls));
    if (::lstrcmpiA(cls, "tooltips_class32") == 0 && ::GetWindow(hwnd, GW_OWNER) == search->tray)
        search->tooltips.push_back(hwnd);
    return TRUE;
}

// Memory in another process, released when done.
class RemoteBuffer {
public:
    RemoteBuffer(HANDLE process, SIZE_T size)
        : m_process(process), m_base(::VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
    ~RemoteBuffer() {
        if (m_base) ::VirtualFreeEx(m_process, m_base, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;
    char* get() const { return static_cast<char*>(m_base); }

private:
    HANDLE m_process;
    void* m_base;
};

}  // namespace detail

// An icon the notification area shows now: its tooltip (in the ANSI code
// page) and where it lies, as the shell's tooltip control has it: a rectangle
// in the client coordinates of the shell's window `host`.
struct ShellIcon {
    std::string tooltip;
    HWND host = nullptr;
    RECT rect{};
};

// The icons the notification area shows now. Tooltips of removed icons
// linger in the shell with an empty tool rectangle; they are left out.
inline std::vector<ShellIcon> ShellIcons() {
    std::vector<ShellIcon> icons;
    detail::TooltipSearch search{::FindWindowA("Shell_TrayWnd", nullptr), {}};
    if (!search.tray) return icons;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(search.tray, &pid);
    ::EnumWindows(&detail::CollectTooltips, reinterpret_cast<LPARAM>(&search));
    HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process) return icons;
    {
        constexpr SIZE_T kTextOffset = 1024;
        constexpr int kTextChars = 512;
        detail::RemoteBuffer buffer(process, kTextOffset + kTextChars * sizeof(WCHAR));
        for (HWND tooltip : search.tooltips) {
            if (!buffer.get()) break;
            const LRESULT count = ::SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0);
            for (LRESULT i = 0; i < count; ++i) {
                TTTOOLINFOW info{};
                info.cbSize = sizeof(info);
                ::WriteProcessMemory(process, buffer.get(), &info, sizeof(info), nullptr);
                if (!::SendMessageW(tooltip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i),
                                    reinterpret_cast<LPARAM>(buffer.get())))
                    continue;
                ::ReadProcessMemory(process, buffer.get(), &info, sizeof(info), nullptr);
                if (::IsRectEmpty(&info.rect)) continue;
                ShellIcon icon;
                icon.host = info.hwnd;
                icon.rect = info.rect;
                info.lpszText = reinterpret_cast<LPWSTR>(buffer.get() + kTextOffset);
                const WCHAR zero[kTextChars] = {};
                ::WriteProcessMemory(process, info.lpszText, zero, sizeof(zero), nullptr);
                ::WriteProcessMemory(process, buffer.get(), &info, sizeof(info), nullptr);
                ::SendMessageW(tooltip, TTM_GETTEXTW, kTextChars, reinterpret_cast<LPARAM>(buffer.get()));
                WCHAR wide[kTextChars] = {};
                ::ReadProcessMemory(process, buffer.get() + kTextOffset, wide, sizeof(wide) - sizeof(WCHAR), nullptr);
                char narrow[kTextChars * 2] = {};
                ::WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof(narrow) - 1, nullptr, nullptr);
                icon.tooltip = narrow;
                icons.push_back(icon);
            }
        }
    }
    ::CloseHandle(process);
    return icons;
}

// The tooltip texts of the icons the notification area shows now.
inline std::vector<std::string> ShellTooltips() {
    std::vector<std::string> texts;
    for (const ShellIcon& icon : ShellIcons()) texts.push_back(icon.tooltip);
    return texts;
}

inline bool ShellShowsTooltip(const std::string& text) {
    for (const std::string& shown : ShellTooltips())
        if (shown == text) return true;
    return false;
}

// Where the shell draws the icon's picture, in screen coordinates: Wine's
// shell draws its own copy of the icon 2 pixels inside the icon's place.
inline RECT PictureSquare(const ShellIcon& icon) {
    RECT square = icon.rect;
    ::InflateRect(&square, -2, -2);
    ::MapWindowPoints(icon.host, nullptr, reinterpret_cast<POINT*>(&square), 2);
    return square;
}

// One item of an open popup menu as the user sees it.
struct MenuItem {
    UINT id = 0;
    bool separator = false;
    bool enabled = true;
    bool isDefault = false;
    bool checked = false;
    bool radio = false;  // drawn with a dot, not a tick, when checked
    std::string text;
    std::vector<MenuItem> submenu;  // the items of the submenu it opens
};

// Every popup menu window (class #32768) on screen that process pid shows:
// the menu and the submenus open from it.
inline std::vector<HWND> PopupMenuWindows(DWORD pid) {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{pid, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char cls[16] = {};
            ::GetClassNameA(hwnd, cls, sizeof(cls));
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && ::lstrcmpA(cls, "#32768") == 0 && ::IsWindowVisible(hwnd)) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The popup menu window (class #32768) that a thread of process pid shows, or nothing.
inline HWND FindPopupMenuWindow(DWORD pid) {
    const std::vector<HWND> windows = PopupMenuWindows(pid);
    return windows.empty() ? nullptr : windows.front();
}

// The items of a menu with those of its submenus, in this process.
inline std::vector<MenuItem> ReadMenu(HMENU menu) {
    std::vector<MenuItem> items;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof(text) - 1;
        ::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info);
        MenuItem item;
        item.id = info.wID;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.enabled = (info.fState & (MFS_DISABLED | MFS_GRAYED)) == 0;
        item.isDefault = (info.fState & MFS_DEFAULT) != 0;
        item.checked = (info.fState & MFS_CHECKED) != 0;
        item.radio = (info.fType & MFT_RADIOCHECK) != 0;
        item.text = text;
        if (info.hSubMenu) item.submenu = ReadMenu(info.hSubMenu);
        items.push_back(item);
    }
    return items;
}

// The menu that a popup menu window shows (MN_GETHMENU), or nothing.
inline HMENU MenuOfWindow(HWND menuWindow) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(menuWindow, MN_GETHMENU, 0, 0, SMTO_NORMAL, 5000, &result)) return nullptr;
    return reinterpret_cast<HMENU>(result);
}

// Reads the menu of an open popup menu window, in the process that shows it.
inline std::vector<MenuItem> ReadPopupMenu(HWND menuWindow) {
    HMENU menu = MenuOfWindow(menuWindow);
    return menu ? ReadMenu(menu) : std::vector<MenuItem>();
}

// Presses a key in an open popup menu: the menu's own loop takes the key from
// its thread's queue, whoever posted it.
inline void PressMenuKey(HWND menuWindow, WPARAM key) {
    ::PostMessageA(menuWindow, WM_KEYDOWN, key, 1);
    ::PostMessageA(menuWindow, WM_KEYUP, key, 0xC0000001);
}

// Chooses an item of the tray menu by keyboard, as a user would: Down from no
// selection goes to the first item, and each further Down skips separators
// (positions 2 and 6), then Enter.
inline void ChooseTrayMenuItem(HWND menuWindow, int position) {
    const int presses = position + 1 - (position > 2 ? 1 : 0) - (position > 6 ? 1 : 0);
    for (int i = 0; i < presses; ++i) PressMenuKey(menuWindow, VK_DOWN);
    PressMenuKey(menuWindow, VK_RETURN);
}

}  // namespace traytest
