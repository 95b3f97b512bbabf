// The tray menu's commands and their update handlers. Every handler runs on
// the main thread inside the message loop and blocks it while it works.
#include <string>

#include "app/MainFrame.h"
#include "app/SystemTray.h"
#include "app/WatchMachineState.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "control/AlertStatus.h"
#include "control/BackupApplication.h"
#include "control/CatalogueText.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "control/WebConsole.h"
#include "control/WebConsoleText.h"
#include "resource.h"

namespace {

// Message IDs of the menu texts, the questions and the tooltips.
enum : int {
    kMsgStartItem = 1,
    kMsgStopItem = 2,
    kMsgAboutItem = 3,
    kMsgHelpItem = 4,
    kMsgWebConsoleItem = 5,
    kMsgDisableMessagesItem = 6,
    kMsgEnableMessagesItem = 7,
    kMsgRestartWebServerItem = 8,
    kMsgDisableAlertsQuestion = 31,
    kMsgStartBeforeConsoleQuestion = 37,
    kMsgStopQuestion = 38,
    kMsgStoppingTip = 39,
    kMsgStoppedTip = 40,
    kMsgStartingTip = 41,
    kMsgStartedTip = 42,
};

// The web server needs a moment after its service was stopped or the backup
// application was started before it answers again.
constexpr DWORD kWebServerSettleMs = 2000;

KVCustomMessages& Branding() { return KVCustomMessages::GetInstance(); }
TraySettings& Settings() { return Branding().GetSettings(); }

bool IsEngineRunning() { return IsProcessRunning(Branding().GetProcessName(), 1); }

// Runs "<browser> <target>" maximised. Without a registered browser the line
// would begin with the target itself, and the system would try to run the
// address or the help file as a program; nothing is run then, which is what
// the user sees anyway: nothing opens.
void OpenInBrowser(const std::string& commandLine, const std::string& browser) {
    if (browser.empty()) return;
    ::WinExec(commandLine.c_str(), SW_SHOWMAXIMIZED);
}

}  // namespace

// ---- update handlers ---------------------------------------------------------
// Called for every item when the menu opens, and once more for a command just
// before it runs (a command disabled at that moment does not run).

void CMainFrame::OnUpdateAppAbout(CCmdUI* cmdUI) { cmdUI->SetText(CatalogueText(kMsgAboutItem)); }

void CMainFrame::OnUpdateHelpDocumentation(CCmdUI* cmdUI) { cmdUI->SetText(CatalogueText(kMsgHelpItem)); }

void CMainFrame::OnUpdateWebConsole(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(kMsgWebConsoleItem));
    cmdUI->Enable(IsWebConsoleInstalled());
}

// Start and Stop each take a snapshot of their own, so normally exactly one of
// the two is enabled.
void CMainFrame::OnUpdateStartService(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(kMsgStartItem));
    cmdUI->Enable(!IsEngineRunning());
}

void CMainFrame::OnUpdateStopService(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(kMsgStopItem));
    cmdUI->Enable(IsEngineRunning());
}

void CMainFrame::OnUpdateToggleMessages(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(Settings().ipcAlertStatus ? kMsgDisableMessagesItem : kMsgEnableMessagesItem));
    cmdUI->Enable(IsWebConsoleInstalled());
}

void CMainFrame::OnUpdateRestartWebServer(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(kMsgRestartWebServerItem));
    cmdUI->Enable(IsWebConsoleInstalled());
}

// ---- commands ----------------------------------------------------------------

void CMainFrame::OnStartService() {
    TraySettings& settings = Settings();
    TheTray().ChangeTooltip(CatalogueText(kMsgStartingTip));
    StartBackupApplication();  // reports its own failure
    // The started state is announced even after a failed start; the watch
    // thread corrects icon and tooltip in its next cycle.
    TheTray().ChangeTooltip(CatalogueText(kMsgStartedTip));
    TheTray().ChangeIcon(settings.clientOnServer ? IDI_TRAY_CS_RUNNING : IDI_TRAY_RUNNING);
    // Re-enables a running watch thread; it does not start one.
    settings.monitorService = true;
    // For every copy on the machine: a Stop chosen in any of them is over, and
    // an engine (or web server) that kept stopping is watched again by
    // whichever copy holds the watch role.
    ClearStoppedMachineWide();
    RearmWatchdog();
}

void CMainFrame::OnStopService() {
    KVCustomMessages& branding = Branding();
    TraySettings& settings = branding.GetSettings();
    if (ShowMessageBox(CatalogueText(kMsgStopQuestion), branding.GetProductTitle(), MB_YESNO) == IDNO) return;
    // The watch thread must not offer to restart what the user is stopping,
    // here or in the copy of another session that holds the watch role. Set
    // before the stop: the watch wakes the moment the engine ends. A Start
    // chosen in any copy ends both: this copy's watch takes its monitoring
    // back up at its next look (the Start wakes the holder's at once).
    settings.monitorService = false;
    SetStoppedMachineWide();
    TheTray().ChangeTooltip(CatalogueText(kMsgStoppingTip));
    StopBackupApplication();  // does not wait for the engine to end
    TheTray().ChangeTooltip(CatalogueText(kMsgStoppedTip));
    TheTray().ChangeIcon(settings.clientOnServer ? IDI_TRAY_CS_STOPPED : IDI_TRAY_STOPPED);
}

void CMainFrame::OnWebConsole() {
    KVCustomMessages& branding = Branding();
    if (!IsEngineRunning()) {
        const std::string question = CatalogueText(kMsgStartBeforeConsoleQuestion);
        const std::string caption = branding.GetProductTitle();
        switch (MessageBox(question.c_str(), caption.c_str(), MB_YESNOCANCEL)) {
            case IDYES:
                StartBackupApplication();
                ::Sleep(kWebServerSettleMs);
                break;
            case IDCANCEL:
                return;
            default:  // IDNO: open the console without starting anything
                break;
        }
    }
    branding.DebugLog("Openning webconsole.\n");
    const std::string browser = GetBrowserCommand();
    // The address goes to the browser as one argument, whatever it holds.
    const std::string commandLine = BuildBrowserCommandLine(browser, GetWebConsoleUrl());
    branding.DebugLog("Command to open webconsole [%s].\n", commandLine.c_str());
    OpenInBrowser(commandLine, browser);
}

void CMainFrame::OnHelpDocumentation() {
    const std::string browser = GetBrowserCommand();
    OpenInBrowser(GetHelpCommandLine(browser), browser);
}

void CMainFrame::OnRestartWebServer() {
    // Neither result nor the error text is shown: the watch thread keeps the
    // web server running anyway.
    const std::string service = Branding().GetWebServiceName();
    std::string errorText;
    StopNamedService(service, errorText);
    ::Sleep(kWebServerSettleMs);
    StartNamedService(service, errorText);
    // The user wants it running: a web server that kept stopping is watched again.
    RearmWebServerWatch();
}

void CMainFrame::OnToggleMessages() {
    KVCustomMessages& branding = Branding();
    TraySettings& settings = branding.GetSettings();
    if (settings.ipcAlertStatus) {
        const std::string question = CatalogueText(kMsgDisableAlertsQuestion);
        const std::string caption = branding.GetProductTitle();
        if (MessageBox(question.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION) != IDYES) return;
        settings.ipcAlertStatus = false;
        WriteAlertStatus(false);
    } else {
        // Switching alerts back on needs no confirmation.
        settings.ipcAlertStatus = true;
        WriteAlertStatus(true);
    }
}
