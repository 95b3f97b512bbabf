// Loaded into the running tray program by the end-to-end menu tests: menus
// live in the process that shows them, so what the tray menu shows can only
// be read there. Waits up to 10 seconds for the program's open popup menu,
// writes what it shows to <this dll>.report.txt and unloads itself. It leaves
// the menu open: the test closes it or chooses an item, as a user would.
//
// Report: one line per item, "id|separator|enabled|default|text"; the single
// line "no menu" when none opened in time. Written under another name and
// renamed, so a reader never sees half of it.
#include <cstdio>
#include <string>

#include "../../common/TrayShellProbe.h"

namespace {

DWORD WINAPI Probe(void* module)
{
    HMODULE self = static_cast<HMODULE>(module);
    HWND menuWindow = nullptr;
    const ULONGLONG end = ::GetTickCount64() + 10000;
    while (!(menuWindow = traytest::FindPopupMenuWindow(::GetCurrentProcessId())) && ::GetTickCount64() < end)
        ::Sleep(20);

    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(self, path, MAX_PATH - 32);
    const std::string report = std::string(path) + ".report.txt";
    const std::string partial = report + ".part";
    if (FILE* f = std::fopen(partial.c_str(), "w")) {
        if (!menuWindow) std::fprintf(f, "no menu\n");
        if (menuWindow) {
            for (const traytest::MenuItem& item : traytest::ReadPopupMenu(menuWindow))
                std::fprintf(f, "%u|%d|%d|%d|%s\n", item.id, item.separator ? 1 : 0, item.enabled ? 1 : 0,
                             item.isDefault ? 1 : 0, item.text.c_str());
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
