// kvbench_watch: memory of an hour of service watching, run back to back.
//
// The watch thread's cycle (RunWatchCycle) with the system calls the tray
// program makes (engine process lookup, tooltip and icon of a real tray
// icon, web server service query and start, restart question, engine start)
// and one change only: the 10-second pauses are counted, not slept. 360
// cycles are the hour. The tray program itself cannot be sped up (its
// timings are fixed and it has no speed switch), so the cycles run here, in a
// process that brings up the icon the way the program's start-up does.
//
// Run it in a home whose conf names an engine that runs and a web server
// service that exists: each cycle should then find both running, the watch's
// state through a quiet hour.
//
//   kvbench_watch [--cycles=N] [--warmup=N]
// Prints
//   watch <cycles> <private bytes before> <after> <seconds> <processor ms> <engine seen> <web server seen>
//   watch-calls <ms in engine lookups> <tooltip changes> <icon changes> <web server queries>
// (wall time summed over the cycles: where a cycle's time goes)
// Exit code 1 when the engine was not seen running in every cycle, 2 when
// the icon could not be added (no "shell" desktop).
#include "BenchClock.h"
#include "app/SystemTray.h"
#include "app/WatchCycle.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "control/BackupApplication.h"
#include "control/CatalogueText.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "framework/Handles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

CSystemTray g_tray;

// The program's own actions, each timed; only the pause is counted instead of slept.
class CBenchWatchActions : public CSystemWatchActions {
public:
    CBenchWatchActions() : CSystemWatchActions(g_tray) {}

    bool IsEngineRunning() override {
        Timed timed(engineMs);
        const bool running = CSystemWatchActions::IsEngineRunning();
        if (running) ++engineSeen;
        return running;
    }
    void ChangeTooltip(int messageId) override {
        Timed timed(tooltipMs);
        CSystemWatchActions::ChangeTooltip(messageId);
    }
    void ChangeIcon(int iconId) override {
        Timed timed(iconMs);
        CSystemWatchActions::ChangeIcon(iconId);
    }
    WebServerState GetWebServerState() override {
        Timed timed(webServerMs);
        const WebServerState state = CSystemWatchActions::GetWebServerState();
        if (state == WebServerState::Running) ++webServerSeen;
        return state;
    }
    // The one departure from the program: the hour runs back to back.
    void Sleep(unsigned milliseconds) override { sleptMs += milliseconds; }

    int engineSeen = 0;
    int webServerSeen = 0;
    unsigned long long sleptMs = 0;
    // Wall time spent in each kind of call, milliseconds.
    double engineMs = 0, tooltipMs = 0, iconMs = 0, webServerMs = 0;

private:
    struct Timed {
        explicit Timed(double& total) : m_total(total), m_start(bench::Now()) {}
        ~Timed() { m_total += (bench::Now() - m_start) * 1000.0; }
        double& m_total;
        double m_start;
    };
};

double ProcessorMs()
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

}  // namespace

int main(int argc, char** argv)
{
    int cycles = 360;
    int warmup = 6;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cycles=", 9) == 0) cycles = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--warmup=", 9) == 0) warmup = std::atoi(argv[i] + 9);
    }
    if (cycles < 1 || warmup < 0) {
        std::fprintf(stderr, "usage: kvbench_watch [--cycles=N] [--warmup=N]\n");
        return 3;
    }

    // The icon lives in the notification area of the "shell" desktop; this
    // thread joins it before it makes any window.
    HDESK shell = ::OpenDesktopA("shell", 0, FALSE, GENERIC_ALL);
    if (!shell || !::SetThreadDesktop(shell)) {
        std::fprintf(stderr, "kvbench_watch: no \"shell\" desktop\n");
        return 2;
    }
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    TraySettings& settings = branding.GetSettings();
    if (!BringUpTrayIcon(g_tray, nullptr)) {
        std::fprintf(stderr, "kvbench_watch: the tray icon could not be added\n");
        return 2;
    }
    settings.monitorService = true;

    // The cycles run on a thread of their own, as in the program, while this
    // thread serves the icon's window.
    CBenchWatchActions actions;
    bool firstCycle = true;
    SIZE_T before = 0, after = 0;
    double seconds = 0, processorMs = 0;
    UniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread watch([&] {
        for (int i = 0; i < warmup; ++i)
            if (RunWatchCycle(actions, settings, firstCycle) == WatchCycleEnd::Pause) actions.Sleep(kWatchPeriodMs);
        actions.engineSeen = actions.webServerSeen = 0;
        actions.engineMs = actions.tooltipMs = actions.iconMs = actions.webServerMs = 0;
        before = bench::PrivateBytes(::GetCurrentProcess());
        const double start = bench::Now();
        const double startCpu = ProcessorMs();
        for (int i = 0; i < cycles; ++i)
            if (RunWatchCycle(actions, settings, firstCycle) == WatchCycleEnd::Pause) actions.Sleep(kWatchPeriodMs);
        seconds = bench::Now() - start;
        processorMs = ProcessorMs() - startCpu;
        after = bench::PrivateBytes(::GetCurrentProcess());
        ::SetEvent(done.get());
    });
    HANDLE finished = done.get();
    while (::MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    watch.join();
    g_tray.DeleteTrayIcon();

    std::printf("watch %d %llu %llu %.3f %.1f %d %d\n", cycles, static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(after), seconds, processorMs, actions.engineSeen,
                actions.webServerSeen);
    std::printf("watch-calls %.1f %.1f %.1f %.1f\n", actions.engineMs, actions.tooltipMs, actions.iconMs,
                actions.webServerMs);
    if (actions.engineSeen != cycles) {
        std::fprintf(stderr, "kvbench_watch: the engine %s was seen running in %d of %d cycles\n",
                     branding.GetProcessName().c_str(), actions.engineSeen, cycles);
        return 1;
    }
    return 0;
}
