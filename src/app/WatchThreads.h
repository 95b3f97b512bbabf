#pragma once
// The watch thread, which runs for the whole life of the program (the alert
// display thread is in AlertDisplayThread.h).
//
// Thread rules: ServiceWatchThread runs one watch cycle whenever the engine or the
// web server stops (it sleeps on their handles and notifications), and looks
// every 10 seconds where it cannot wait. It ends with the process. g_firstWatchCycle
// is touched by the watch thread only.

#include <cstdint>
#include <string>

#include "app/WatchCycle.h"
#include "framework/Win.h"

class CSystemTray;

extern bool g_firstWatchCycle;

// The watch's actions on the real system: the engine's process, the web server
// service, the tray icon given, the 30-second question and the backup
// application's start. Names are read once, when the thread starts.
class CSystemWatchActions : public IWatchActions {
public:
    explicit CSystemWatchActions(CSystemTray& tray);

    bool IsEngineRunning() override;
    void ChangeTooltip(int messageId) override;
    void ChangeIcon(int iconId) override;
    WebServerState GetWebServerState() override;
    bool StartWebServer() override;
    int AskRestart() override;
    void StartBackupApplication() override;
    void Sleep(unsigned milliseconds) override;
    std::uint64_t NowMs() override;
    void ReportKeepsStopping() override;
    void ReportWebServerKeepsStopping() override;
    bool StoppedByUser() override;
    void ClearStoppedByUser() override;
    bool TakeStopChosenHere() override;
    bool HoldsRoleNow() override;

private:
    CSystemTray& m_tray;
    const std::string m_processName;
    const std::string m_productTitle;
    const std::string m_webServiceName;
};

void __cdecl ServiceWatchThread(void*);

// Starts a thread body with the run-time library's thread start.
bool StartWorkerThread(void(__cdecl* body)(void*));

// Wakes the watch thread for a look at once (auto-reset event; lives as long
// as the process): the role was taken or given up, the menu started the engine.
HANDLE WatchWakeEvent();

// The menu's Start: an engine or a web server that kept stopping is
// restarted again, by whichever copy holds the watch role, and the watch
// looks at once. Safe from any thread.
void RearmWatchdog();

// The menu's Restart WebServer: a web server that kept stopping is restarted
// again. Safe from any thread.
void RearmWebServerWatch();
