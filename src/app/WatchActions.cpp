// The watch thread's actions on the real system (kept apart from the threads so
// that a benchmark can run watch cycles without the program's globals).
#include <string>

#include "app/ServiceStopWait.h"
#include "app/SystemTray.h"
#include "app/WatchMachineState.h"
#include "app/WatchRole.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "control/BackupApplication.h"
#include "control/CatalogueText.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "framework/Handles.h"
#include "framework/Win.h"
#include "notify/AlertQueueStore.h"

CSystemWatchActions::CSystemWatchActions(CSystemTray& tray)
    : m_tray(tray),
      m_processName(KVCustomMessages::GetInstance().GetProcessName()),
      m_productTitle(KVCustomMessages::GetInstance().GetProductTitle()),
      m_webServiceName(KVCustomMessages::GetInstance().GetWebServiceName()) {}

bool CSystemWatchActions::IsEngineRunning() { return IsProcessRunning(m_processName, 1); }

void CSystemWatchActions::ChangeTooltip(int messageId) { m_tray.ChangeTooltip(CatalogueText(messageId)); }

void CSystemWatchActions::ChangeIcon(int iconId) { m_tray.ChangeIcon(static_cast<UINT>(iconId)); }

WebServerState CSystemWatchActions::GetWebServerState() {
    if (m_webServiceName.empty()) return WebServerState::Unknown;
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    UniqueScHandle service;
    switch (OpenServiceState(manager.get(), m_webServiceName, service)) {
        case ServiceRunState::Running:
            // Starting counts as running: a second start would only be refused.
            return WebServerState::Running;
        case ServiceRunState::Stopping:
            return WebServerState::Stopping;
        case ServiceRunState::Stopped:
            return WebServerState::Stopped;
        default:
            return WebServerState::Unknown;
    }
}

bool CSystemWatchActions::StartWebServer() {
    std::string errorText;  // discarded: the next cycle tries again
    return StartNamedService(m_webServiceName, errorText);
}

int CSystemWatchActions::AskRestart() {
    return TimedMessageBox(nullptr, CatalogueText(kMsgRestartQuestion), m_productTitle, MB_YESNO | MB_ICONQUESTION,
                           kRestartQuestionTimeoutMs);
}

void CSystemWatchActions::StartBackupApplication() { ::StartBackupApplication(); }

void CSystemWatchActions::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

std::uint64_t CSystemWatchActions::NowMs() { return ::GetTickCount64(); }

void CSystemWatchActions::ReportKeepsStopping() {
    const std::string text = CatalogueText(kMsgKeepsStopping);
    KVCustomMessages::GetInstance().DebugLog("The engine stopped again after %d restarts within %d minutes: not "
                                             "restarted until Start from the menu or %d minutes from now.\n",
                                             kCrashLoopRestarts, static_cast<int>(kCrashLoopWindowMs / 60000),
                                             static_cast<int>(kCrashLoopRearmMs / 60000));
    // Through the alert queue, like the service's alerts: shown in the popup
    // when alerts are on, after whatever is queued before it, and kept as the
    // last alert, so that a left click tells why the engine stays down.
    CSectionGuard guard(&AlertLock());
    AlertQueueStore().PushAlert("ERROR:" + text);
}

void CSystemWatchActions::ReportWebServerKeepsStopping() {
    const std::string text = CatalogueText(kMsgWebServerKeepsStopping);
    KVCustomMessages::GetInstance().DebugLog("The web server service %s stopped again after %d restarts within %d "
                                             "minutes: not restarted until Restart WebServer or Start from the menu "
                                             "or %d minutes from now.\n",
                                             m_webServiceName.c_str(), kCrashLoopRestarts,
                                             static_cast<int>(kCrashLoopWindowMs / 60000),
                                             static_cast<int>(kCrashLoopRearmMs / 60000));
    CSectionGuard guard(&AlertLock());
    AlertQueueStore().PushAlert("WARNING:" + text);
}

bool CSystemWatchActions::StoppedByUser() { return IsStoppedMachineWide(); }

void CSystemWatchActions::ClearStoppedByUser() {
    KVCustomMessages::GetInstance().DebugLog("The engine runs again after a Stop from the menu: watched again.\n");
    ClearStoppedMachineWide();
}

bool CSystemWatchActions::TakeStopChosenHere() { return ::TakeStopChosenHere(); }

bool CSystemWatchActions::HoldsRoleNow() { return HoldsWatchRole(); }
