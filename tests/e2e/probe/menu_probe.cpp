// Loaded into the running tray program by the end-to-end menu tests: menus
// live in the process that shows them, so what the tray menu shows can only
// be read there. Waits up to 10 seconds for the program's open popup menu,
// writes what it shows to <this dll>.report.txt and unloads itself. It leaves
// the menu open: the test closes it or chooses an item, as a user would.
//
// Report: one line per item, "id|separator|enabled|default|checked|radio|depth|text",
// the items of a submenu after the item that opens it at depth 1; the single
// line "no menu" when none opened in time. With a submenu open, the menu it
// was opened from is the one reported. Written under another name and
// renamed, so a reader never sees half of it.
#include <cstdio>
#include <string>
#include <vector>

#include "../../common/TrayShellProbe.h"
#include "../../common/Wait.h"

namespace {

void WriteItems(FILE* f, const std::vector<traytest::MenuItem>& items, int depth)
{
    for (const traytest::MenuItem& item : items) {
        std::fprintf(f, "%u|%d|%d|%d|%d|%d|%d|%s\n", item.id, item.separator ? 1 : 0, item.enabled ? 1 : 0,
                     item.isDefault ? 1 : 0, item.checked ? 1 : 0, item.radio ? 1 : 0, depth, item.text.c_str());
        WriteItems(f, item.submenu, depth + 1);
    }
}

// Of the open menus, the one that none of the others opened.
HMENU RootMenu(HWND anyMenuWindow)
{
    std::vector<HMENU> menus;
    for (HWND window : traytest::PopupMenuWindows(::GetCurrentProcessId()))
        if (HMENU menu = traytest::MenuOfWindow(window)) menus.push_back(menu);
    for (HMENU candidate : menus) {
        bool opened = false;
        for (HMENU other : menus)
            for (int i = 0; other != candidate && i < ::GetMenuItemCount(other); ++i)
                opened = opened || ::GetSubMenu(other, i) == candidate;
        if (!opened) return candidate;
    }
    return traytest::MenuOfWindow(anyMenuWindow);
}

DWORD WINAPI Probe(void* module)
{
    HMODULE self = static_cast<HMODULE>(module);
    HWND menuWindow = nullptr;
    kvtest::WaitUntil([&] { return (menuWindow = traytest::FindPopupMenuWindow(::GetCurrentProcessId())) != nullptr; },
                      10000, 20);

    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(self, path, MAX_PATH - 32);
    const std::string report = std::string(path) + ".report.txt";
    const std::string partial = report + ".part";
    if (FILE* f = std::fopen(partial.c_str(), "w")) {
        if (!menuWindow) std::fprintf(f, "no menu\n");
        if (menuWindow) {
            HMENU menu = RootMenu(menuWindow);
            if (menu) WriteItems(f, traytest::ReadMenu(menu), 0);
        }
        std::fclose(f);
        ::MoveFileExA(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ::FreeLibraryAndExitThread(self, 0);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // The work runs on a thread of its own, once the loader has let go.
        HANDLE thread = ::CreateThread(nullptr, 0, &Probe, instance, 0, nullptr);
        if (thread) ::CloseHandle(thread);
    }
    return TRUE;
}
