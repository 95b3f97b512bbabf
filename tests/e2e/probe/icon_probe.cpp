// Loaded into the running tray program by the end-to-end picture tests: an
// icon handle means something only in the process that made it, so which
// picture a window of the program carries can only be told there. Writes, for
// each top-level window of the program, which of the program's own icon
// resources its small icon (WM_GETICON ICON_SMALL) is, to
// <this dll>.report.txt, and unloads itself.
//
// Report: one line per window, "class|id": id is the icon resource whose
// image at the icon's size has the same colour and mask bits, 0 when the
// window has no small icon, -1 when it matches none of them. Written under
// another name and renamed, so a reader never sees half of it.
#include <cstdio>
#include <string>
#include <vector>

#include "framework/Win.h"

#include "../../common/Pixels.h"

namespace {

using kvtest::IconBits;
using kvtest::ReadIconBits;

BOOL CALLBACK CollectIconId(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

// The numbered icon resource of the program whose image at the icon's size
// is this icon; 0 for no icon, -1 when none is.
int IconResource(HICON icon) {
    if (!icon) return 0;
    const IconBits shown = ReadIconBits(icon);
    if (shown.width == 0) return -1;
    HMODULE program = ::GetModuleHandleA(nullptr);
    std::vector<UINT> ids;
    ::EnumResourceNamesA(program, RT_GROUP_ICON, &CollectIconId, reinterpret_cast<LONG_PTR>(&ids));
    for (UINT id : ids) {
        HICON candidate = static_cast<HICON>(
            ::LoadImageA(program, MAKEINTRESOURCEA(id), IMAGE_ICON, shown.width, shown.width, LR_DEFAULTCOLOR));
        const bool same = candidate && ReadIconBits(candidate) == shown;
        if (candidate) ::DestroyIcon(candidate);
        if (same) return static_cast<int>(id);
    }
    return -1;
}

struct Windows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    auto* windows = reinterpret_cast<Windows*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == windows->pid) windows->found.push_back(hwnd);
    return TRUE;
}

DWORD WINAPI Probe(void* module) {
    HMODULE self = static_cast<HMODULE>(module);
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(self, path, MAX_PATH - 32);
    const std::string report = std::string(path) + ".report.txt";
    const std::string partial = report + ".part";

    Windows windows{::GetCurrentProcessId(), {}};
    ::EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&windows));
    if (FILE* f = std::fopen(partial.c_str(), "w")) {
        for (HWND hwnd : windows.found) {
            char cls[128] = {};
            ::GetClassNameA(hwnd, cls, sizeof(cls));
            DWORD_PTR icon = 0;
            ::SendMessageTimeoutA(hwnd, WM_GETICON, ICON_SMALL, 0, SMTO_NORMAL, 5000, &icon);
            std::fprintf(f, "%s|%d\n", cls, IconResource(reinterpret_cast<HICON>(icon)));
        }
        std::fclose(f);
        ::MoveFileExA(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    ::FreeLibraryAndExitThread(self, 0);
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        // The work runs on a thread of its own, once the loader has let go.
        HANDLE thread = ::CreateThread(nullptr, 0, &Probe, instance, 0, nullptr);
        if (thread) ::CloseHandle(thread);
    }
    return TRUE;
}
