// kvbench_tray: drives the running tray program (KVTray.exe, one per Wine
// prefix: it refuses a second copy) from outside, as the backup service and
// the user would, for the latency and memory figures.
//
//   kvbench_tray desktop
//       waits until the "shell" desktop and its taskbar exist
//   kvbench_tray ready [--exe=KVTray.exe]
//       waits until the program has finished its start-up: its icon window
//       answers (the main thread is past the 5-second start-up pause) and the
//       start-up notice, if any, has gone
//   kvbench_tray latency --alerts=on|off [--samples=N]
//       on:  from the pipe write to the popup's first visible step; after each
//            sample the popup is clicked away, as a user would
//       off: from the pipe write to the moment a left click on the icon shows
//            the new alert, i.e. the alert display thread has taken it off the
//            queue and handed it to the icon; found by clicking the icon
//            again and again (the resolution is one click's round trip)
//       prints: latency <on|off> <samples> <median ms> <p99 ms> <min ms> <max ms> <poll ms>
//       where poll is the median time of one look (alerts off: one click and
//       one read of the popup's text), the resolution of the figure
//   kvbench_tray flood [--count=N] [--writers=W]
//       writes N alerts (alerts should be off: a popup holds the queue for
//       six seconds each), one connection each, from W threads, then waits
//       until the last has been taken off the queue
//       prints: flood <count> <seconds>
//   kvbench_tray memory [--exe=NAME]
//       prints: memory <NAME> <private bytes>   (see bench::PrivateBytes)
//   kvbench_tray detect --engine=NAME [--kills=N]
//       with monitoring on and the engine running: kills the engine N times
//       and times each kill to the restart question on screen; answers No
//       (monitoring off) and starts the engine again with the menu's Start
//       (monitoring on, the crash-loop count forgotten), so that every kill
//       finds the same state
//       prints: detect <kills> <median ms> <min ms> <max ms>
//
// Alert texts are never the Outlook codes 441, 442 or 446, which open boxes.
#include "BenchClock.h"
#include "../tests/common/Pipes.h"
#include "../tests/common/TrayMessages.h"
#include "../tests/common/Wait.h"
#include "../tests/common/WindowProbe.h"
#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "framework/Handles.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kPipeName[] = "\\\\.\\pipe\\Kelvane_Message";
const char kPopupClass[] = "KVTrayMsgWnd";
using traytest::kTrayCallbackMessage;
using traytest::kTrayIconId;

std::string OptionValue(int argc, char** argv, const char* name, const char* fallback)
{
    const std::size_t n = std::strlen(name);
    for (int i = 2; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return argv[i] + n + 1;
    return fallback;
}

DWORD FindProcess(const std::string& exeName)
{
    DWORD found = 0;
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (!ProcessNamesEqual(name, exeName)) return true;
        found = pid;
        return false;
    });
    return found;
}

struct WindowSearch {
    DWORD pid;
    HWND popup = nullptr;
    HWND tray = nullptr;
};

// The popup (its own class) and the icon's hidden window (a 10 x 10 pop-up
// at the origin, never shown) of the program.
BOOL CALLBACK VisitWindow(HWND hwnd, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid) return TRUE;
    char cls[128] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    if (std::strcmp(cls, kPopupClass) == 0) search->popup = hwnd;
    else if (r.left == 0 && r.top == 0 && r.right == 10 && r.bottom == 10 && !::IsWindowVisible(hwnd))
        search->tray = hwnd;
    return TRUE;
}

struct Tray {
    DWORD pid = 0;
    HWND popup = nullptr;
    HWND tray = nullptr;
};

// Waits up to timeoutMs for the program and its two windows.
bool FindTray(const std::string& exeName, Tray& t, DWORD timeoutMs)
{
    const double deadline = bench::Now() + timeoutMs / 1000.0;
    do {
        t.pid = FindProcess(exeName);
        if (t.pid) {
            WindowSearch search{t.pid};
            ::EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
            t.popup = search.popup;
            t.tray = search.tray;
            if (t.popup && t.tray) return true;
        }
        ::Sleep(50);
    } while (bench::Now() < deadline);
    return false;
}

// The text the system keeps for a window of another process: read without
// asking the window's thread (no WM_GETTEXT), so a look costs that thread nothing.
std::string WindowText(HWND hwnd)
{
    char text[2048] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// The tests' bounded wait, with the deadline in seconds and a finer poll.
template <typename Cond>
bool WaitUntil(Cond cond, double seconds, DWORD pollMs = 5)
{
    return kvtest::WaitUntil(cond, static_cast<DWORD>(seconds * 1000), pollMs);
}

UniqueFile OpenServicePipe() { return kvtest::OpenPipeClient(kPipeName, GENERIC_WRITE, 30000, 1); }

// A click on the popup closes it at once; waits until it is hidden.
bool ClickPopupAway(HWND popup)
{
    if (!::IsWindowVisible(popup)) return true;
    ::PostMessageA(popup, WM_LBUTTONUP, 0, 0);
    return WaitUntil([&] { return !::IsWindowVisible(popup); }, 10, 1);
}

bool ClickIcon(const Tray& t)
{
    DWORD_PTR result = 0;
    return ::SendMessageTimeoutA(t.tray, kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP, SMTO_ABORTIFHUNG, 5000,
                                 &result) != 0;
}

// A unique alert; the popup shows the part after the colon.
std::string SampleText(const char* tag, int n, std::string* shown)
{
    *shown = "bench " + std::string(tag) + " " + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(n);
    return "INFO:" + *shown + " backup set checked";
}

int Ready(const std::string& exeName)
{
    Tray t;
    if (!FindTray(exeName, t, 60000)) {
        std::fprintf(stderr, "kvbench_tray: %s or its windows not found\n", exeName.c_str());
        return 1;
    }
    // The main thread serves no messages during its start-up pause: the
    // answer comes once it is past it.
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(t.tray, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result)) return 1;
    // The start-up notice (alerts on) comes a second later and stays about six.
    WaitUntil([&] { return ::IsWindowVisible(t.popup) != FALSE; }, 3, 20);
    if (!WaitUntil([&] { return !::IsWindowVisible(t.popup); }, 20, 20)) return 1;
    ::Sleep(500);
    return 0;
}

int Latency(const std::string& exeName, bool alertsOn, int samples)
{
    Tray t;
    if (!FindTray(exeName, t, 30000)) {
        std::fprintf(stderr, "kvbench_tray: %s or its windows not found\n", exeName.c_str());
        return 1;
    }
    if (!ClickPopupAway(t.popup)) return 1;
    std::vector<double> ms;
    std::vector<double> polls;
    for (int i = 0; i < samples; ++i) {
        std::string shown;
        const std::string text = SampleText(alertsOn ? "on" : "off", i, &shown);
        UniqueFile pipe = OpenServicePipe();
        if (!pipe) {
            std::fprintf(stderr, "kvbench_tray: the service pipe cannot be opened\n");
            return 1;
        }
        bool seen = false;
        const double start = bench::Now();
        if (!kvtest::WritePipe(pipe.get(), text)) return 1;
        double end = start;
        if (alertsOn) {
            // Spins without sleeping: a sleep would round the figure up to the
            // scheduler's tick.
            const double deadline = start + 20;
            for (double look = bench::Now(); look < deadline; look = bench::Now()) {
                seen = ::IsWindowVisible(t.popup) != FALSE;
                polls.push_back((bench::Now() - look) * 1000.0);
                if (seen) break;
                ::SwitchToThread();
            }
            end = bench::Now();
            if (seen && WindowText(t.popup).find(shown) == std::string::npos) {
                std::fprintf(stderr, "kvbench_tray: the popup shows another text: %s\n", WindowText(t.popup).c_str());
                return 1;
            }
        } else {
            const double deadline = start + 20;
            for (double look = bench::Now(); look < deadline; look = bench::Now()) {
                if (!ClickIcon(t)) break;
                seen = WindowText(t.popup).find(shown) != std::string::npos;
                polls.push_back((bench::Now() - look) * 1000.0);
                if (seen) break;
            }
            end = bench::Now();
        }
        pipe.reset();
        if (!seen) {
            std::fprintf(stderr, "kvbench_tray: sample %d not seen within 20 s\n", i);
            return 1;
        }
        ms.push_back((end - start) * 1000.0);
        // Back to rest: no popup, the alert display thread waiting again.
        if (!ClickPopupAway(t.popup)) return 1;
        ::Sleep(50 + i % 7 * 5);
    }
    std::printf("latency %s %d %.2f %.2f %.2f %.2f %.3f\n", alertsOn ? "on" : "off", samples,
                bench::Quantile(ms, 0.5), bench::Quantile(ms, 0.99), bench::Quantile(ms, 0), bench::Quantile(ms, 1),
                bench::Quantile(polls, 0.5));
    return 0;
}

int Flood(const std::string& exeName, int count, int writers)
{
    Tray t;
    if (!FindTray(exeName, t, 30000)) return 1;
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    const double start = bench::Now();
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&] {
            for (int n; (n = next++) < count;) {
                // Lengths from a short line up to a full read of 511 bytes.
                std::string text = "WARNING:flood " + std::to_string(n) + " ";
                text.append(static_cast<std::size_t>(n * 37 % 480), 'x');
                UniqueFile pipe = OpenServicePipe();
                if (!pipe || !kvtest::WritePipe(pipe.get(), text)) {
                    ++failed;
                    continue;
                }
                // As the pipe client tool does: the reader has it before our end goes.
                ::FlushFileBuffers(pipe.get());
            }
        });
    }
    for (std::thread& th : threads) th.join();
    // The queue is first in, first out: once a last marker has been taken,
    // every flood alert has been taken before it.
    std::string shown;
    const std::string marker = SampleText("flood-end", count, &shown);
    {
        UniqueFile pipe = OpenServicePipe();
        if (!pipe || !kvtest::WritePipe(pipe.get(), marker)) return 1;
        ::FlushFileBuffers(pipe.get());
    }
    const bool drained = WaitUntil(
        [&] { return ClickIcon(t) && WindowText(t.popup).find(shown) != std::string::npos; }, 120, 50);
    const double seconds = bench::Now() - start;
    ClickPopupAway(t.popup);
    if (!drained || failed > 0) {
        std::fprintf(stderr, "kvbench_tray: flood: %d writes failed, queue %s\n", failed.load(),
                     drained ? "drained" : "not drained in time");
        return 1;
    }
    std::printf("flood %d %.3f\n", count, seconds);
    return 0;
}

struct FrameSearch {
    DWORD pid;
    HWND frame;
};

BOOL CALLBACK VisitFrame(HWND hwnd, LPARAM param)
{
    auto* s = reinterpret_cast<FrameSearch*>(param);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(hwnd, &owner);
    char cls[128] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (owner == s->pid && std::strncmp(cls, "KVWnd:8:", 8) == 0) s->frame = hwnd;
    return TRUE;
}

// The program's hidden frame: the top-level window of its process whose
// class the framework registered with CS_DBLCLKS ("KVWnd:8:...").
HWND FindFrame(DWORD pid)
{
    FrameSearch search{pid, nullptr};
    ::EnumWindows(&VisitFrame, reinterpret_cast<LPARAM>(&search));
    return search.frame;
}

// A message box (#32770) of the process with its text filled in.
HWND FindQuestion(DWORD pid) { return kvtest::FindMessageBox(pid); }

int Detect(const std::string& exeName, const std::string& engine, int kills)
{
    Tray t;
    if (!FindTray(exeName, t, 30000) || engine.empty()) {
        std::fprintf(stderr, "kvbench_tray: %s or its windows not found\n", exeName.c_str());
        return 1;
    }
    const HWND frame = FindFrame(t.pid);
    if (!frame) {
        std::fprintf(stderr, "kvbench_tray: no frame window\n");
        return 1;
    }
    constexpr UINT kStartCommand = 32771;  // ID_START_SERVICE
    std::vector<double> ms;
    for (int i = 0; i < kills; ++i) {
        DWORD pid = 0;
        if (!WaitUntil([&] { return (pid = FindProcess(engine)) != 0; }, 30, 20)) {
            std::fprintf(stderr, "kvbench_tray: kill %d: no engine running\n", i);
            return 1;
        }
        // The watch looks once more after a start before it sleeps on the engine.
        ::Sleep(1500);
        UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (!process) return 1;
        const double start = bench::Now();
        ::TerminateProcess(process.get(), 1);
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = FindQuestion(t.pid)) != nullptr; }, 60, 1)) {
            std::fprintf(stderr, "kvbench_tray: kill %d: no question within 60 s\n", i);
            return 1;
        }
        ms.push_back((bench::Now() - start) * 1000.0);
        ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
        if (!WaitUntil([&] { return FindQuestion(t.pid) == nullptr; }, 10, 10)) return 1;
        ::PostMessageA(frame, WM_COMMAND, kStartCommand, 0);
    }
    std::printf("detect %d %.1f %.1f %.1f\n", kills, bench::Quantile(ms, 0.5), bench::Quantile(ms, 0.0),
                bench::Quantile(ms, 1.0));
    return 0;
}

int Memory(const std::string& exeName)
{
    const DWORD pid = FindProcess(exeName);
    UniqueHandle process(pid ? ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid) : nullptr);
    const SIZE_T bytes = process ? bench::PrivateBytes(process.get()) : 0;
    if (bytes == 0) {
        std::fprintf(stderr, "kvbench_tray: no memory figure for %s (process %lu, error %lu)\n", exeName.c_str(),
                     pid, ::GetLastError());
        return 1;
    }
    std::printf("memory %s %llu\n", exeName.c_str(), static_cast<unsigned long long>(bytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const std::string exe = OptionValue(argc, argv, "--exe", "KVTray.exe");
    if (command == "memory") return Memory(exe);

    // The program's windows are on the "shell" desktop; this thread joins it
    // before it looks for them.
    HDESK shell = nullptr;
    WaitUntil([&] { return (shell = ::OpenDesktopA("shell", 0, FALSE, GENERIC_ALL)) != nullptr; },
              command == "desktop" ? 30 : 0, 100);
    if (!shell || !::SetThreadDesktop(shell)) {
        std::fprintf(stderr, "kvbench_tray: no \"shell\" desktop\n");
        return 2;
    }
    if (command == "desktop")
        return WaitUntil([] { return ::FindWindowA("Shell_TrayWnd", nullptr) != nullptr; }, 30, 100) ? 0 : 2;
    if (command == "ready") return Ready(exe);
    if (command == "latency") {
        const std::string alerts = OptionValue(argc, argv, "--alerts", "on");
        return Latency(exe, alerts == "on", std::atoi(OptionValue(argc, argv, "--samples", "100").c_str()));
    }
    if (command == "detect")
        return Detect(exe, OptionValue(argc, argv, "--engine", ""),
                      std::atoi(OptionValue(argc, argv, "--kills", "20").c_str()));
    if (command == "flood")
        return Flood(exe, std::atoi(OptionValue(argc, argv, "--count", "10000").c_str()),
                     std::atoi(OptionValue(argc, argv, "--writers", "4").c_str()));
    std::fprintf(stderr,
                 "usage: kvbench_tray desktop\n"
                 "       kvbench_tray ready|memory [--exe=NAME]\n"
                 "       kvbench_tray latency --alerts=on|off [--samples=N]\n"
                 "       kvbench_tray flood [--count=N] [--writers=W]\n"
                 "       kvbench_tray detect --engine=NAME [--kills=N]\n");
    return 3;
}
