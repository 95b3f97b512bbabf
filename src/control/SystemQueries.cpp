#include "control/SystemQueries.h"

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "framework/Handles.h"

namespace {

// How often the time-out looks again while an answer is on its way, and how
// long it lets that go on before it closes the box all the same.
constexpr UINT kAnswerRecheckMs = 50;
constexpr int kAnswerRechecks = 20;

thread_local int t_rechecks = 0;

// (Declared stdcall: 32-bit Windows calls enumeration callbacks that way.)
BOOL CALLBACK FindMessageBoxWindow(HWND hwnd, LPARAM param)
{
    char cls[16] = {};
    if (::GetClassNameA(hwnd, cls, sizeof cls) && std::string(cls) == "#32770") {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND ThreadMessageBox()
{
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindMessageBoxWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A thread timer's callback, run by the box's own modal loop. The box is ended
// with 0, the time-out's answer, as the system's own timed boxes end theirs.
// (MessageBoxTimeout would be simpler, but Wine's ignores its timeout.) A
// click, a key or a button's command already queued when the time is up is the
// user's answer: the loop takes it first, and the time-out looks again shortly.
void CALLBACK EndBoxOnTimeout(HWND, UINT, UINT_PTR id, DWORD)
{
    if (HIWORD(::GetQueueStatus(QS_INPUT | QS_POSTMESSAGE)) != 0 && t_rechecks++ < kAnswerRechecks) {
        ::SetTimer(nullptr, id, kAnswerRecheckMs, &EndBoxOnTimeout);
        return;
    }
    if (HWND box = ThreadMessageBox())
        ::EndDialog(box, 0);
    else
        ::PostQuitMessage(0);  // ends whatever modal loop runs here
}

}  // namespace

int TimedMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style,
                    DWORD timeoutMs)
{
    // No window: the timer belongs to this thread and is dispatched by the
    // box's own modal loop, so boxes on several threads do not disturb each other.
    t_rechecks = 0;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, timeoutMs, &EndBoxOnTimeout);
    const int result = ::MessageBoxA(owner, text.c_str(), caption.c_str(), style);
    if (timer != 0) ::KillTimer(nullptr, timer);

    // A quit message ends the modal loop, which puts it back into the queue;
    // take it out so that it cannot end the caller's own loop.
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

LeadBytePredicate LeadBytesOf(UINT codePage)
{
    return [codePage](unsigned char c) { return ::IsDBCSLeadByteEx(codePage, c) != FALSE; };
}

std::string DnsHostNameUtf8()
{
    // Asked in UTF-16: the ANSI calls give "?" for a letter outside the ANSI
    // code page, and a host of "?" is refused.
    wchar_t name[256] = {};
    DWORD length = static_cast<DWORD>(sizeof name / sizeof name[0]);
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &length) || length == 0) return std::string();
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), &utf8[0], size, nullptr, nullptr);
    return utf8;
}
