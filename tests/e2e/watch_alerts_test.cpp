// The tray program's worker threads seen from outside: the watch over the
// backup engine (restart, the 30-second question, the web server service) and
// the alert display (one popup at a time, in order; alerts off; left click).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "E2eSupport.h"
#include "TrayDriver.h"
#include "resource.h"
#include "alerts/AlertStore.h"
#include "framework/Handles.h"
#include "notify/PopupLayout.h"
#include "../common/HandleCount.h"
#include "../common/Services.h"
#include "../common/TrayMessages.h"
#include "../common/TrayShellProbe.h"

using namespace e2e;
using traytest::kTrayIconId;

namespace {

const char kRestartQuestion[] = "Prod application has exited. Do you want to restart Prod now?";

class TrayRun : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(JoinShellDesktop());
        static int serial = 0;
        const std::string tag = std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++serial);
        m_engine = "KvEng" + tag + ".exe";
        m_webService = "KvWeb" + tag;
        ::CreateDirectoryA((m_home.Path() + "\\apache").c_str(), nullptr);
        ::CopyFileA((BuildBinDir() + "\\Apache.exe").c_str(), (m_home.Path() + "\\apache\\Apache.exe").c_str(), FALSE);
    }

    void TearDown() override {
        m_tray.Terminate();
        KillProcessesNamed(m_engine);
        const std::string serverPid = ReadFile(m_home.Path() + "\\apache\\Apache.pid");
        if (!serverPid.empty()) KillProcessId(static_cast<DWORD>(std::stoul(serverPid)));
        // The services (m_services) go with the fixture.
    }

    void InstallEngine() { m_home.InstallTool("KelvaneEngine.exe", m_engine); }

    void Start(const std::string& attributes) {
        const std::string config = "Debug=\"1\" KVServiceName=\"" + m_engineService + "\" KVWebServiceName=\"" +
                                   m_webService +
                                   "\" KVProductName=\"Prod\" KVVersion=\"2.0\" KVLanguage=\"English\" KVProcessName=\"" +
                                   m_engine + "\" WCProtocol=\"http\" " + attributes;
        WriteFile(m_home.Conf("KVTrayBranding.conf"), BrandingXml(config));
        ASSERT_TRUE(m_tray.Start(m_home.TrayExe(), "", m_home.Path()));
    }

    bool EngineRunning() const { return !ProcessIdsByName(m_engine).empty(); }
    // Ends the engines running now, once: a copy the watch starts afterwards is
    // what several tests wait for, and must not be ended with them.
    void KillEngine() {
        for (DWORD pid : ProcessIdsByName(m_engine)) KillProcessId(pid);
    }

    int LogCount(const std::string& text) const { return CountIn(m_home.DebugLogPath(), text); }
    // The watch tells the tooltip the engine runs: one finished cycle.
    int RunningCycles() const { return LogCount("message ID 44 "); }

    // A box just being created has no text yet: waits for its text.
    HWND WaitForBox(DWORD timeoutMs) const { return WaitForMessageBox(m_tray.Id(), timeoutMs); }

    // Monitoring on, one watch cycle seen with the engine running, then the
    // engine killed: returns the watch's question box.
    void KillEngineAfterTheFirstCycle(HWND& box) {
        InstallEngine();
        Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
        ASSERT_TRUE(WaitFor([&] { return RunningCycles() >= 1; }, 30000));
        KillEngine();
        box = WaitForBox(25000);
        ASSERT_NE(nullptr, box);
    }

    HWND Popup() const { return FindPopup(m_tray.Id()); }
    bool PopupVisible() const {
        HWND popup = Popup();
        return popup && ::IsWindowVisible(popup);
    }

    // The tray icon's hidden window and the frame, by their class names.
    HWND TrayWindow() const { return WindowOfClassPrefix(m_tray.Id(), "KVWnd:0:"); }
    HWND FrameWindow(DWORD pid = 0) const { return WindowOfClassPrefix(pid ? pid : m_tray.Id(), "KVWnd:8:"); }

    // options: the stand-in's service options (--slow-stop, --fail-after-start).
    void CreateWebService(const std::string& options = "") {
        const std::string exe = m_home.Path() + "\\bin\\KvWebServer.exe";
        ::CopyFileA((BuildBinDir() + "\\KelvaneEngine.exe").c_str(), exe.c_str(), FALSE);
        m_services.Create(m_webService, exe, SERVICE_DEMAND_START, options);
    }
    DWORD WebServiceState() const { return m_services.State(m_webService); }
    void StopWebService() { m_services.Stop(m_webService); }

    // The engine as a service of its own, named like its file without ".exe",
    // started; the program's branding names it from then on.
    void CreateEngineService() {
        InstallEngine();
        const std::string name = m_engine.substr(0, m_engine.size() - 4);
        ASSERT_NO_FATAL_FAILURE(m_services.Create(name, m_home.Path() + "\\bin\\" + m_engine));
        ASSERT_TRUE(m_services.Start(name));
        m_engineService = name;
    }
    // A second copy of the program in a home of its own (under another file
    // name, so that the single-copy check lets it run in this session, as
    // another user's copy would run in its own), with the same branding and
    // an engine of the same name beside it for its Start (one that stops as
    // soon as it starts, when engineStopsAtOnce).
    void StartOtherCopy(SandboxHome& home, Process& process, bool engineStopsAtOnce = false) {
        ::CopyFileA(m_home.TrayExe().c_str(), (home.Path() + "\\bin\\KVTrayOther.exe").c_str(), FALSE);
        ::CopyFileA(m_home.Conf("KVTrayBranding.conf").c_str(), home.Conf("KVTrayBranding.conf").c_str(), FALSE);
        home.InstallTool("KelvaneEngine.exe", m_engine);
        if (engineStopsAtOnce) WriteFile(home.Path() + "\\bin\\" + m_engine + ".exit", "");
        ASSERT_TRUE(process.Start(home.Path() + "\\bin\\KVTrayOther.exe", "", home.Path()));
    }
    static int CountIn(const std::string& path, const std::string& text) { return Occurrences(ReadFile(path), text); }

    // Starts of the web server service so far (the stand-in records each one).
    int WebServerStarts() const {
        const std::string log = ReadFile(m_home.Path() + "\\bin\\KvWebServer.exe.starts.txt");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    // Starts of the engine stand-in so far (it records each one).
    int EngineStarts() const {
        const std::string log = ReadFile(m_home.Path() + "\\bin\\" + m_engine + ".starts.txt");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    // The watch of process pid has armed its wait on the engine: it holds a
    // process handle opened for nothing but waiting (SYNCHRONIZE alone).
    bool WaitsOnTheEngine(DWORD pid) const {
        return WaitFor([&] { return probe::ProcessHandlesWithAccess(pid, SYNCHRONIZE) > 0; }, 20000);
    }

    // The watch has armed its wait on the web server service's stop: it says
    // so in its line of each look, written once its waits are armed. Taking
    // the role wakes the watch once more (before or after its first look,
    // whichever comes first), so the second such look is the one it sleeps in.
    bool WaitsOnTheWebServer() const {
        return WaitFor([&] { return LogCount("on the web server: yes") >= 2; }, 20000);
    }

    // The box of process pid on screen when it asks whether to restart the engine.
    static HWND RestartQuestionOf(DWORD pid) {
        HWND box = FindMessageBox(pid);
        return box && MessageBoxText(box).find(kRestartQuestion) != std::string::npos ? box : nullptr;
    }
    // Kills the engine and returns the question of the watch in process pid
    // (the program's when none is named), or null when none came in time.
    HWND KillEngineAndWaitForTheQuestion(DWORD timeoutMs, DWORD pid = 0) {
        KillEngine();
        HWND box = nullptr;
        WaitFor([&] { return (box = RestartQuestionOf(pid ? pid : m_tray.Id())) != nullptr; }, timeoutMs);
        return box;
    }

    SandboxHome m_home{"kv watch"};
    // Removed after the program has ended (declared before it).
    kvtest::TestServices m_services;
    // The engine's service in the branding: one that does not exist, unless
    // a test runs the engine as a service.
    std::string m_engineService = "KvNoService";
    Process m_tray;
    std::string m_engine;
    std::string m_webService;
};

const char kKeepsStopping[] = "Prod keeps stopping. It will not be restarted until you start it from the menu.";
const char kWebServerKeepsStopping[] =
    "Prod WebServer keeps stopping. It will not be restarted until you choose Restart WebServer or Start.";

// A stop is noticed by the wait on the engine or the service, not by a look:
// looks come every 10 seconds at best. (How fast exactly is a benchmark figure.)
constexpr DWORD kSoonerThanALookMs = 5000;
// The classic look's period, the longest the watch leaves what it cannot wait on.
constexpr DWORD kWatchPeriodMsForTests = 10000;

}  // namespace

TEST_F(TrayRun, StartUpShowsTheNoticeAndStartsTheMissingEngineOnce) {
    InstallEngine();
    Start("Monitor=\"0\" IPCAlertStatus=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));
    // The window's text is the popup's name for screen readers.
    EXPECT_EQ("Success: Prod Tray application started.", WindowText(Popup()));
    ASSERT_TRUE(WaitFor([&] { return EngineRunning(); }, 15000));
    // The engine's web server was asked to start beside it.
    EXPECT_TRUE(WaitFor([&] {
        return ReadFile(m_home.Path() + "\\apache\\Apache.commands.txt").find("-n " + m_webService + " -k start") !=
               std::string::npos;
    }, 10000));
    EXPECT_EQ(1u, ProcessIdsByName(m_engine).size());
}

TEST_F(TrayRun, WithMonitoringOffAKilledEngineStaysDownAndNobodyAsks) {
    InstallEngine();
    Start("Monitor=\"0\" IPCAlertStatus=\"0\" ShowTray=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return TrayWindow() != nullptr && EngineRunning(); }, 20000));
    // The main thread decides at start-up whether the watch runs, and writes
    // the watch's start when it starts it. A left click, handled by that
    // thread's message loop once start-up is over, shows the last alert (kept
    // although alerts are off): once it shows, the decision is in the log.
    const auto clickShows = [&](const std::string& alert) {
        const std::string history = "\toff\t" + alert.substr(alert.find(':') + 1);
        if (!WaitFor([&] { return ReadFile(AlertHistoryPath("Prod")).find(history) != std::string::npos; }, 30000))
            return false;
        PostTrayNotification(TrayWindow(), WM_LBUTTONUP);
        return WaitFor([&] { return PopupVisible() && WindowText(Popup()) == PopupName(alert); }, 10000);
    };
    SendWithKvsend("INFO:Start-up is over");
    ASSERT_TRUE(clickShows("INFO:Start-up is over")) << "history: " << ReadFile(AlertHistoryPath("Prod")).substr(0, 2000);
    EXPECT_EQ(0, LogCount("Engine watch started"));
    // Nor has a watch started some other way finished a look (it writes a
    // line at the end of each). Weaker than the line above: with the engine
    // running and monitoring off, a look lasts 10 s before its line.
    EXPECT_EQ(0, LogCount("Engine watch looked"));
    EXPECT_EQ(0, RunningCycles());

    KillEngine();
    ASSERT_TRUE(WaitFor([&] { return !EngineRunning(); }, 10000));
    // The program goes on handling what comes; the engine stays down and nobody asks.
    SendWithKvsend("WARNING:After the kill");
    EXPECT_TRUE(clickShows("WARNING:After the kill"));
    EXPECT_EQ(nullptr, FindMessageBox(m_tray.Id()));
    EXPECT_FALSE(EngineRunning());
    EXPECT_EQ(0, LogCount("Engine watch"));
}

TEST_F(TrayRun, EngineKilledAfterTheFirstCycleIsRestartedWhenTheQuestionGoesUnanswered) {
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(KillEngineAfterTheFirstCycle(box));
    EXPECT_NE(std::string::npos, MessageBoxText(box).find(kRestartQuestion)) << MessageBoxText(box);
    EXPECT_EQ("Prod 2.0", WindowText(box));
    // Nobody answers: the box closes itself after 30 seconds and the engine comes back.
    const ULONGLONG shown = ::GetTickCount64();
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box) || !::IsWindowVisible(box); }, 45000));
    // 30 s after it was made: found a little after that, gone a little after.
    const ULONGLONG stood = ::GetTickCount64() - shown;
    EXPECT_GE(stood, 25000u);
    EXPECT_LE(stood, 35000u);
    EXPECT_TRUE(WaitFor([&] { return EngineRunning(); }, 10000));
}

TEST_F(TrayRun, AnsweringNoTurnsMonitoringOffAndAsksNoMore) {
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(KillEngineAfterTheFirstCycle(box));
    // The watch writes a line at each look: with it running, no line of a
    // look without monitoring yet.
    ASSERT_EQ(1, LogCount("Engine watch started."));
    const char kLookWithoutMonitoring[] = "Engine watch looked (monitoring off)";
    ASSERT_EQ(0, LogCount(kLookWithoutMonitoring));
    AnswerMessageBox(box, IDNO);
    ASSERT_TRUE(WaitFor([&] { return FindMessageBox(m_tray.Id()) == nullptr; }, 5000));
    // The look that asked ends without monitoring; the next one finds the
    // engine still down and must leave it so, without a question.
    EXPECT_TRUE(WaitFor([&] {
        return FindMessageBox(m_tray.Id()) != nullptr || EngineRunning() || LogCount(kLookWithoutMonitoring) >= 2;
    }, 30000));
    EXPECT_EQ(nullptr, FindMessageBox(m_tray.Id()));
    EXPECT_FALSE(EngineRunning());
    EXPECT_GE(LogCount(kLookWithoutMonitoring), 2);
}

TEST_F(TrayRun, InTheFirstCycleAMissingEngineIsRestartedWithoutAQuestion) {
    // No engine installed: every start fails with the "file not found" box,
    // which shows when a start was attempted.
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    HWND first = WaitForBox(20000);  // the start at start-up, after its 5 s pause
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0u, MessageBoxText(first).find("Error in starting Prod from Tray. File not found.")) << MessageBoxText(first);
    AnswerMessageBox(first, IDOK);
    // The watch thread's first cycle starts it again at once, without asking.
    HWND second = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        second = FindMessageBox(m_tray.Id());
        return second && second != first && !MessageBoxText(second).empty();
    }, 15000));
    EXPECT_EQ(0u, MessageBoxText(second).find("Error in starting Prod from Tray.")) << MessageBoxText(second);
    AnswerMessageBox(second, IDOK);
}

TEST_F(TrayRun, AStoppedWebServerServiceIsStartedAgainWithoutWaitingForACycle) {
    CreateWebService();
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    ASSERT_TRUE(WaitFor([&] { return RunningCycles() >= 1 && WebServiceState() == SERVICE_RUNNING; }, 30000));
    // The watch sleeps on the service's stop notification now.
    ASSERT_TRUE(WaitsOnTheWebServer());
    StopWebService();
    ASSERT_TRUE(WaitFor([&] { return WebServiceState() != SERVICE_RUNNING; }, 10000));
    // Well inside the 10-second period of a look: the stop itself woke the watch.
    EXPECT_TRUE(WaitFor([&] { return WebServiceState() == SERVICE_RUNNING; }, kSoonerThanALookMs))
        << "state " << WebServiceState() << ", debug log:\n" << ReadFile(m_home.DebugLogPath());
}

TEST_F(TrayRun, ThreeAlertsWrittenTogetherAreShownOneAfterAnotherInOrder) {
    InstallEngine();
    Start("Monitor=\"0\" IPCAlertStatus=\"1\"");
    // Past the start-up notice.
    ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    SendWithKvsend("ERROR:First alert");
    SendWithKvsend("WARNING:Second alert");
    SendWithKvsend("INFO:Third alert");
    std::vector<std::string> seen;
    WaitFor([&] {
        if (PopupVisible()) {
            const std::string text = WindowText(Popup());
            if (seen.empty() || seen.back() != text) seen.push_back(text);
        }
        return seen.size() == 3 && !PopupVisible();
    }, 40000);
    EXPECT_EQ((std::vector<std::string>{"Error: First alert", "Warning: Second alert", "Information: Third alert"}),
              seen);
}

TEST_F(TrayRun, WithAlertsOffNoneIsShownAndALeftClickShowsTheLastOne) {
    InstallEngine();
    Start("Monitor=\"0\" IPCAlertStatus=\"0\" ShowTray=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return TrayWindow() != nullptr && EngineRunning(); }, 20000));
    // Every popup from here on, as it shows: before any alert a left click
    // shows nothing, and the alerts show nothing either. The last click,
    // handled after all of them, shows the last alert: up to then the
    // program had every chance to show what it must not.
    std::vector<std::string> seen;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        // Windows are found on the thread's own desktop: the program's is "shell".
        if (!JoinShellDesktop()) ADD_FAILURE() << "no \"shell\" desktop for the watcher";
        while (watching) {
            if (PopupVisible()) {
                const std::string text = WindowText(Popup());
                if (seen.empty() || seen.back() != text) seen.push_back(text);
            }
            ::Sleep(10);
        }
    });
    // Handled before the first alert is sent (a posted click could wait in
    // the queue of a slow program until after it, and show it rightly).
    DWORD_PTR handled = 0;
    ASSERT_NE(0, ::SendMessageTimeoutA(TrayWindow(), traytest::kTrayCallbackMessage, kTrayIconId, WM_LBUTTONUP,
                                       SMTO_NORMAL, 30000, &handled));
    SendWithKvsend("ERROR:Hidden one");
    SendWithKvsend("WARNING:Hidden two");
    // Both decided (the history keeps them as not shown) before the click.
    // (Two kvsend starts and a history write: seconds under the emulated 32-bit Wine on a loaded machine.)
    EXPECT_TRUE(WaitFor([&] { return ReadFile(AlertHistoryPath("Prod")).find("WARNING\toff\tHidden two") != std::string::npos; },
                        30000))
        << "history: " << ReadFile(AlertHistoryPath("Prod")).substr(0, 2000) << "\nlog: " << [&] {
               const std::string log = ReadFile(m_home.DebugLogPath());
               return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
           }();
    PostTrayNotification(TrayWindow(), WM_LBUTTONUP);
    const bool shown = WaitFor([&] { return PopupVisible() && WindowText(Popup()) == "Warning: Hidden two"; }, 5000);
    watching = false;
    watcher.join();
    EXPECT_TRUE(shown);
    // (The last click's popup may or may not have been caught by the watcher.)
    for (const std::string& text : seen) EXPECT_EQ("Warning: Hidden two", text) << "shown before the last click";
}

TEST_F(TrayRun, ACloseRequestToTheHiddenFrameEndsTheProgramWithCodeZeroWhileItsThreadsRun) {
    InstallEngine();
    // Both worker threads run while the program ends.
    Start("Monitor=\"1\" IPCAlertStatus=\"1\" ShowTray=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return RunningCycles() >= 1; }, 30000));
    HWND tray = TrayWindow();
    ASSERT_NE(nullptr, tray);
    ASSERT_TRUE(traytest::ShellHasIcon(tray, kTrayIconId));
    ASSERT_NE(nullptr, FrameWindow());
    ::PostMessageA(FrameWindow(), WM_CLOSE, 0, 0);
    // A clean end with the threads still running: exit code 0, no crash in
    // the process-wide objects' destruction. (Wine also drops the icon of a
    // destroyed window, so the icon's absence shows the end, not which step
    // removed it: the removal itself is a Windows test of the tray icon.)
    DWORD code = 1234;
    ASSERT_TRUE(m_tray.WaitExit(15000, &code));
    EXPECT_EQ(0u, code);
    EXPECT_FALSE(traytest::ShellHasIcon(tray, kTrayIconId));
}

// How the engine runs: as a program the tray starts, or as a service.
struct EngineKillCase {
    const char* name;
    bool asService;
};

void PrintTo(const EngineKillCase& c, std::ostream* os) { *os << c.name; }

class EngineKill : public TrayRun, public testing::WithParamInterface<EngineKillCase> {};

TEST_P(EngineKill, IsNoticedWithoutWaitingForALook) {
    if (GetParam().asService) {
        ASSERT_NO_FATAL_FAILURE(CreateEngineService());
        ASSERT_TRUE(WaitFor([&] { return EngineRunning(); }, 10000));
    } else {
        InstallEngine();
    }
    ASSERT_NO_FATAL_FAILURE(Start("Monitor=\"1\" IPCAlertStatus=\"0\""));
    ASSERT_TRUE(WaitFor([&] { return RunningCycles() >= 1; }, 30000));
    ASSERT_TRUE(WaitsOnTheEngine(m_tray.Id()));
    EXPECT_NE(nullptr, KillEngineAndWaitForTheQuestion(kSoonerThanALookMs));
}

INSTANTIATE_TEST_SUITE_P(TrayRun, EngineKill,
                         testing::Values(EngineKillCase{"Program", false}, EngineKillCase{"Service", true}),
                         [](const testing::TestParamInfo<EngineKillCase>& info) { return std::string(info.param.name); });

TEST_F(TrayRun, AnEngineThatStopsAtOnceGetsThreeRestartsThenOneAlertAndNoQuestionUntilStart) {
    InstallEngine();
    WriteFile(m_home.Path() + "\\bin\\" + m_engine + ".exit", "");
    Start("Monitor=\"1\" IPCAlertStatus=\"1\" ShowTray=\"1\"");
    // Start-up starts it once. The watch restarts it: in its first cycle without
    // asking when it is gone by then, otherwise (and later) after the
    // question, answered Yes here.
    const auto watchRestarts = [&] { return EngineStarts() - 1; };
    ASSERT_TRUE(WaitFor([&] {
        if (HWND box = RestartQuestionOf(m_tray.Id())) AnswerMessageBox(box, IDYES);
        return watchRestarts() >= 3;
    }, 60000)) << watchRestarts() << " restarts";
    // It stops a fourth time: the alert, and no question.
    ASSERT_TRUE(WaitFor([&] { return PopupVisible() && PopupMessage(WindowText(Popup())) == kKeepsStopping; },
                        15000));
    EXPECT_EQ(1, LogCount("not restarted until Start from the menu"));
    // No question, then or in the next look: that look has ended once the one
    // after it reads the stopped engine's tooltip text (a question would hold
    // the watch before that).
    const int looks = LogCount("message ID 45 ");
    EXPECT_TRUE(WaitFor([&] { return FindMessageBox(m_tray.Id()) != nullptr || LogCount("message ID 45 ") >= looks + 2; },
                        45000));
    EXPECT_EQ(nullptr, FindMessageBox(m_tray.Id()));
    EXPECT_EQ(4, EngineStarts());
    // Kept as the last alert: once the popup has gone, a left click tells
    // again why the engine stays down.
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 20000));
    PostTrayNotification(TrayWindow(), WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return PopupVisible() && PopupMessage(WindowText(Popup())) == kKeepsStopping; },
                        5000));

    // The menu's Start: started once more, and the next stop is asked about again.
    HWND frame = FrameWindow();
    ASSERT_NE(nullptr, frame);
    ::PostMessageA(frame, WM_COMMAND, ID_START_SERVICE, 0);
    ASSERT_TRUE(WaitFor([&] { return EngineStarts() == 5; }, 10000));
    HWND box = WaitForBox(15000);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::string::npos, MessageBoxText(box).find(kRestartQuestion)) << MessageBoxText(box);
    EXPECT_EQ(1, LogCount("not restarted until Start from the menu"));
}

// Two copies of the program of one product (the second under another file
// name, so that the single-copy check lets it run in the same session, as a
// second user's copy would run in its own): one serves the pipe and watches;
// when it ends, the other takes both over.
TEST_F(TrayRun, WhenTheRoleHolderEndsTheOtherCopyTakesOverThePipeAndTheWatch) {
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return LogCount("Watch role taken") == 1 && RunningCycles() >= 1; }, 30000));

    SandboxHome otherHome("kv watch other");
    ::CopyFileA(m_home.TrayExe().c_str(), (otherHome.Path() + "\\bin\\KVTrayOther.exe").c_str(), FALSE);
    ::CopyFileA(m_home.Conf("KVTrayBranding.conf").c_str(), otherHome.Conf("KVTrayBranding.conf").c_str(), FALSE);
    Process other;
    ASSERT_TRUE(other.Start(otherHome.Path() + "\\bin\\KVTrayOther.exe", "", otherHome.Path()));
    const auto otherLogCount = [&](const std::string& text) { return CountIn(otherHome.DebugLogPath(), text); };
    // The other copy runs and follows the engine, but without the role.
    ASSERT_TRUE(WaitFor([&] { return otherLogCount("message ID 44 ") >= 1; }, 30000));
    EXPECT_EQ(0, otherLogCount("Watch role taken"));
    const auto shows = [&](DWORD pid, const std::string& text) {
        HWND window = FindPopup(pid);
        return window && ::IsWindowVisible(window) && PopupMessage(WindowText(window)) == text;
    };
    // Past both start-up notices.
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible() && FindPopup(other.Id()) && !::IsWindowVisible(FindPopup(other.Id())); },
                        20000));
    SendWithKvsend("INFO:to the holder");
    EXPECT_TRUE(WaitFor([&] { return shows(m_tray.Id(), "to the holder"); }, 10000));
    EXPECT_FALSE(shows(other.Id(), "to the holder"));

    m_tray.Terminate();
    ASSERT_TRUE(WaitFor([&] { return otherLogCount("Watch role taken") == 1; }, 10000));
    SendWithKvsend("INFO:to the new holder");
    EXPECT_TRUE(WaitFor([&] { return shows(other.Id(), "to the new holder"); }, 10000));
    // And it is the watchdog now: a killed engine brings its question.
    ASSERT_TRUE(WaitsOnTheEngine(other.Id()));
    EXPECT_NE(nullptr, KillEngineAndWaitForTheQuestion(10000, other.Id()));
    other.Terminate();
}

TEST_F(TrayRun, AWebServerServiceThatStopsSlowlyIsStartedAgainOnceItHasStopped) {
    CreateWebService("--slow-stop");
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    ASSERT_TRUE(WaitFor([&] { return RunningCycles() >= 1 && WebServiceState() == SERVICE_RUNNING; }, 30000));
    ASSERT_TRUE(WaitsOnTheWebServer());
    const int starts = WebServerStarts();
    const ULONGLONG stopAsked = ::GetTickCount64();
    StopWebService();
    // Two seconds in STOP_PENDING (a start then is refused), then stopped, and
    // started again within ten seconds of that.
    ASSERT_TRUE(WaitFor([&] { return WebServerStarts() > starts; }, 2000 + kWatchPeriodMsForTests + 3000))
        << "state " << WebServiceState();
    EXPECT_GE(::GetTickCount64() - stopAsked, 1500u);
    EXPECT_TRUE(WaitFor([&] { return WebServiceState() == SERVICE_RUNNING; }, 5000));
}

TEST_F(TrayRun, AWebServerServiceThatFailsAfterEachStartGetsThreeRestartsThenOneWarningUntilRestartWebServer) {
    CreateWebService("--fail-after-start");
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"1\"");
    // Restarted as fast as it fails, three times; the fourth stop brings the warning.
    ASSERT_TRUE(WaitFor([&] { return PopupVisible() && PopupMessage(WindowText(Popup())) == kWebServerKeepsStopping; },
                        60000))
        << WebServerStarts() << " starts";
    EXPECT_EQ(1, LogCount("not restarted until Restart WebServer or Start"));
    const int starts = WebServerStarts();
    // Given up: it stays stopped while the warning is shown and after.
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 20000));
    EXPECT_EQ(starts, WebServerStarts());
    EXPECT_EQ(1, LogCount("not restarted until Restart WebServer or Start"));
    // The menu's Restart WebServer (offered where the web console is
    // installed) starts it and re-arms the watch, which restarts it again
    // after its next failure.
    for (const char* folder : {"\\php", "\\htmlgui"}) ::CreateDirectoryA((m_home.Path() + folder).c_str(), nullptr);
    HWND frame = FrameWindow();
    ASSERT_NE(nullptr, frame);
    ::PostMessageA(frame, WM_COMMAND, ID_RESTART_WEBSERVER, 0);
    EXPECT_TRUE(WaitFor([&] { return WebServerStarts() >= starts + 2; }, 20000)) << WebServerStarts() - starts;
}

// Two copies of the program (arranged as above): Stop chosen in the copy
// without the role holds for the holder too, until Start in that copy.
TEST_F(TrayRun, StopInTheCopyWithoutTheRoleKeepsTheEngineDownUntilStartThereBringsTheWatchdogBack) {
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    ASSERT_TRUE(WaitFor([&] { return LogCount("Watch role taken") == 1 && RunningCycles() >= 1; }, 30000));

    SandboxHome otherHome("kv watch other");
    Process other;
    ASSERT_NO_FATAL_FAILURE(StartOtherCopy(otherHome, other));
    const auto otherLogCount = [&](const std::string& text) { return CountIn(otherHome.DebugLogPath(), text); };
    ASSERT_TRUE(WaitFor([&] { return otherLogCount("message ID 44 ") >= 1; }, 30000));
    ASSERT_EQ(0, otherLogCount("Watch role taken"));
    HWND otherFrame = FrameWindow(other.Id());
    ASSERT_NE(nullptr, otherFrame);

    const int holderSawStopped = LogCount("message ID 45 ");
    ::PostMessageA(otherFrame, WM_COMMAND, ID_STOP_SERVICE, 0);
    HWND question = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        question = FindMessageBox(other.Id());
        return question && !MessageBoxText(question).empty();
    }, 10000));
    AnswerMessageBox(question, IDYES);
    ASSERT_TRUE(WaitFor([&] { return !EngineRunning(); }, 15000));
    // The holder has seen the engine stop...
    ASSERT_TRUE(WaitFor([&] { return LogCount("message ID 45 ") > holderSawStopped; }, 15000));
    // ...and for a minute neither restarts it nor asks.
    EXPECT_FALSE(WaitFor([&] {
        return EngineRunning() || FindMessageBox(m_tray.Id()) != nullptr || FindMessageBox(other.Id()) != nullptr;
    }, 60000));

    // Start in the same copy: the engine runs, and the holder watches it again.
    const int holderSawRunning = RunningCycles();
    ::PostMessageA(otherFrame, WM_COMMAND, ID_START_SERVICE, 0);
    ASSERT_TRUE(WaitFor([&] { return EngineRunning(); }, 15000));
    ASSERT_TRUE(WaitFor([&] { return RunningCycles() > holderSawRunning; }, 20000));
    ASSERT_TRUE(WaitsOnTheEngine(m_tray.Id()));
    EXPECT_NE(nullptr, KillEngineAndWaitForTheQuestion(15000));
    other.Terminate();
}

// Two copies (arranged as above): Stop chosen in the holder, then Start in
// the other copy, whose engine stops as soon as it starts (so it is never
// seen running twice): the holder watches again at once and asks.
TEST_F(TrayRun, StopInTheHolderAndStartInTheOtherCopyBringsTheWatchdogBackAtOnce) {
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    ASSERT_TRUE(WaitFor([&] { return LogCount("Watch role taken") == 1 && RunningCycles() >= 1; }, 30000));

    SandboxHome otherHome("kv watch other");
    Process other;
    ASSERT_NO_FATAL_FAILURE(StartOtherCopy(otherHome, other, true));
    ASSERT_TRUE(WaitFor([&] { return CountIn(otherHome.DebugLogPath(), "message ID 44 ") >= 1; }, 30000));
    ASSERT_EQ(0, CountIn(otherHome.DebugLogPath(), "Watch role taken"));
    HWND otherFrame = FrameWindow(other.Id());
    ASSERT_NE(nullptr, otherFrame);

    const char kLookWithoutMonitoring[] = "Engine watch looked (monitoring off)";
    const int looksWithout = LogCount(kLookWithoutMonitoring);
    HWND frame = FrameWindow();
    ASSERT_NE(nullptr, frame);
    ::PostMessageA(frame, WM_COMMAND, ID_STOP_SERVICE, 0);
    HWND question = WaitForBox(10000);
    ASSERT_NE(nullptr, question);
    AnswerMessageBox(question, IDYES);
    ASSERT_TRUE(WaitFor([&] { return !EngineRunning(); }, 15000));
    // The holder's look after the stop leaves the engine down and asks nothing.
    ASSERT_TRUE(WaitFor([&] { return LogCount(kLookWithoutMonitoring) > looksWithout; }, 15000));
    EXPECT_EQ(nullptr, FindMessageBox(m_tray.Id()));

    ::PostMessageA(otherFrame, WM_COMMAND, ID_START_SERVICE, 0);
    EXPECT_TRUE(WaitFor([&] { return RestartQuestionOf(m_tray.Id()) != nullptr; }, 20000))
        << "the holder did not watch again after Start in the other copy";
    other.Terminate();
}

// The role's mutex cannot be made while another kind of object holds its
// name: the program says so in its debug log, serves the pipe itself (no
// other copy does), tries again with a growing pause, and takes the role
// once the name is free.
TEST_F(TrayRun, WhenTheRoleMutexCannotBeMadeThePipeIsStillServedAndTheMutexTriedAgainLessOften) {
    UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, "Global\\Prod_TrayWatchRole"));
    ASSERT_TRUE(squatter);
    InstallEngine();
    Start("Monitor=\"1\" IPCAlertStatus=\"1\"");
    ASSERT_TRUE(WaitFor([&] { return LogCount("without the mutex") == 1; }, 30000));
    // Past the start-up notice.
    ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    SendWithKvsend("INFO:served without the mutex");
    EXPECT_TRUE(WaitFor([&] { return PopupVisible() && PopupMessage(WindowText(Popup())) == "served without the mutex"; },
                        10000));
    // Tries with pauses growing 1, 2, 4 and 8 seconds, as the log's own lines
    // give them in their order (not counted when this test gets to look: a
    // slow machine may look after the fifth try).
    ASSERT_TRUE(WaitFor([&] { return LogCount("trying again in 8 s") == 1; }, 20000));
    std::vector<std::string> pauses;
    const std::string log = ReadFile(m_home.DebugLogPath());
    const std::string tag = "Watch role: no mutex";
    const std::string again = "trying again in ";
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
        const size_t from = log.find(again, at);
        const size_t to = from == std::string::npos ? from : log.find(" s.", from);
        if (to == std::string::npos) break;
        pauses.push_back(log.substr(from + again.size(), to - from - again.size()));
    }
    ASSERT_GE(pauses.size(), 4u);
    pauses.resize(4);
    EXPECT_EQ((std::vector<std::string>{"1", "2", "4", "8"}), pauses);
    squatter.reset();
    // A later try makes the mutex and takes the role.
    EXPECT_TRUE(WaitFor([&] { return LogCount("Watch role taken") == 1; }, 25000));
}

// Two copies, an engine that stops as soon as it starts: the holder gives up
// on it; Start chosen in the copy without the role re-arms the holder's
// watch, which asks about the next stop again.
TEST_F(TrayRun, StartInTheCopyWithoutTheRoleRearmsTheHolderThatGaveUp) {
    InstallEngine();
    WriteFile(m_home.Path() + "\\bin\\" + m_engine + ".exit", "");
    Start("Monitor=\"1\" IPCAlertStatus=\"0\"");
    ASSERT_TRUE(WaitFor([&] {
        if (HWND box = RestartQuestionOf(m_tray.Id())) AnswerMessageBox(box, IDYES);
        return LogCount("not restarted until Start from the menu") == 1;
    }, 60000));
    ASSERT_TRUE(WaitFor([&] { return FindMessageBox(m_tray.Id()) == nullptr; }, 5000));

    SandboxHome otherHome("kv watch other");
    Process other;
    ASSERT_NO_FATAL_FAILURE(StartOtherCopy(otherHome, other, true));
    ASSERT_TRUE(WaitFor([&] { return CountIn(otherHome.DebugLogPath(), "message ID 45 ") >= 1; }, 30000));
    HWND otherFrame = FrameWindow(other.Id());
    ASSERT_NE(nullptr, otherFrame);
    // Still given up: the holder neither restarts nor asks.
    EXPECT_EQ(nullptr, FindMessageBox(m_tray.Id()));

    ::PostMessageA(otherFrame, WM_COMMAND, ID_START_SERVICE, 0);
    EXPECT_TRUE(WaitFor([&] { return RestartQuestionOf(m_tray.Id()) != nullptr; }, 20000));
    EXPECT_EQ(1, LogCount("not restarted until Start from the menu"));
    other.Terminate();
}
