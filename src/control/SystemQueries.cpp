#include "control/SystemQueries.h"

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "framework/Handles.h"

namespace {

// A thread timer's callback: ending the message box's modal loop with a quit
// message is the one way to close a box we did not create ourselves.
// (MessageBoxTimeout would be simpler, but Wine's ignores its timeout.)
void CALLBACK QuitOnTimeout(HWND, UINT, UINT_PTR, DWORD)
{
    ::PostQuitMessage(0);
}

}  // namespace

int TimedMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style,
                    DWORD timeoutMs)
{
    // No window: the timer belongs to this thread and is dispatched by the
    // box's own modal loop, so boxes on several threads do not disturb each other.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, timeoutMs, &QuitOnTimeout);
    const int result = ::MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    if (timer != 0) ::KillTimer(nullptr, timer);

    // The modal loop puts the quit message back into the queue when it ends on
    // one; take it out so that it cannot end the caller's own loop.
    MSG msg;
    if (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return 0;
    return result;
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT style)
{
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

bool FileExists(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsProcessRunning(const std::string& exeName, int count)
{
    const std::string wanted = UpperName(exeName);
    int found = 0;
    bool met = false;
    WalkProcesses([&](const std::string& name, DWORD) {
        if (UpperName(name) == wanted && ++found == count) met = true;
        return !met;
    });
    return met;
}

void KillProcess(const std::string& exeName)
{
    const std::string wanted = UpperName(exeName);
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (UpperName(name) != wanted) return true;
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
        if (!process) return true;  // not ours to end: try the next one of that name
        ::TerminateProcess(process.get(), 0);
        return false;
    });
}
