#pragma once
// The two worker threads that run for the whole life of the program.
//
// Thread rules: AlertDisplayThread loops alerts::RunAlertStep: it takes
// alerts off the queue and drives the popup window through its thread-safe
// calls; ServiceWatchThread runs one
// watch cycle every 10 seconds. Both end with the process. g_firstWatchCycle
// is touched by the watch thread only.

#include <string>

#include "app/WatchCycle.h"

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
    bool IsWebServerRunning() override;
    void StartWebServer() override;
    int AskRestart() override;
    void StartBackupApplication() override;
    void Sleep(unsigned milliseconds) override;

private:
    CSystemTray& m_tray;
    const std::string m_processName;
    const std::string m_productTitle;
    const std::string m_webServiceName;
};

void __cdecl AlertDisplayThread(void*);
void __cdecl ServiceWatchThread(void*);

// Starts a thread body with the run-time library's thread start.
bool StartWorkerThread(void(__cdecl* body)(void*));

// Wakes the alert display thread: an alert was queued or the popup closed.
// Safe from any thread, before or after the thread runs.
void WakeAlertDisplay();
