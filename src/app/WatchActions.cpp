// The watch thread's actions on the real system (kept apart from the threads so
// that a benchmark can run watch cycles without the program's globals).
#include <string>

#include "app/SystemTray.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "control/BackupApplication.h"
#include "control/CatalogueText.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "framework/Win.h"
#include "notify/AlertQueueStore.h"

CSystemWatchActions::CSystemWatchActions(CSystemTray& tray)
    : m_tray(tray),
      m_processName(KVCustomMessages::GetInstance().GetProcessName()),
      m_productTitle(KVCustomMessages::GetInstance().GetProductTitle()),
      m_webServiceName(KVCustomMessages::GetInstance().GetWebServiceName()) {}

bool CSystemWatchActions::IsEngineRunning() {
    m_engineSeenRunning = IsProcessRunning(m_processName, 1);
    return m_engineSeenRunning;
}

void CSystemWatchActions::ChangeTooltip(int messageId) { m_tray.ChangeTooltip(CatalogueText(messageId)); }

void CSystemWatchActions::ChangeIcon(int iconId) { m_tray.ChangeIcon(static_cast<UINT>(iconId)); }

bool CSystemWatchActions::IsWebServerRunning() { return IsServiceRunning(m_webServiceName); }

void CSystemWatchActions::StartWebServer() {
    std::string errorText;  // discarded: the next cycle tries again
    StartNamedService(m_webServiceName, errorText);
}

int CSystemWatchActions::AskRestart() {
    return TimedMessageBox(nullptr, CatalogueText(kMsgRestartQuestion), m_productTitle, MB_YESNO | MB_ICONQUESTION,
                           kRestartQuestionTimeoutMs);
}

void CSystemWatchActions::StartBackupApplication() {
    m_restarted = true;
    ::StartBackupApplication();
}

void CSystemWatchActions::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

std::uint64_t CSystemWatchActions::NowMs() { return ::GetTickCount64(); }

void CSystemWatchActions::ReportKeepsStopping() {
    const std::string text = CatalogueText(kMsgKeepsStopping);
    KVCustomMessages::GetInstance().DebugLog("The engine stopped again after %d restarts within %d minutes: not "
                                             "restarted until Start from the menu or %d minutes from now.\n",
                                             kCrashLoopRestarts, static_cast<int>(kCrashLoopWindowMs / 60000),
                                             static_cast<int>(kCrashLoopRearmMs / 60000));
    // Through the alert queue, like the service's alerts: shown in the popup
    // when alerts are on, after whatever is queued before it.
    CSectionGuard guard(&AlertLock());
    AlertQueueStore().PushNotice("ERROR:" + text);
}
