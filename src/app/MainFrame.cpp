#include "app/MainFrame.h"

#include "alerts/AlertAttentionPrefs.h"

#include <direct.h>
#include <wtsapi32.h>

#include <cstdlib>

#include "app/AlertDisplayThread.h"
#include "app/AppObjects.h"
#include "app/ShellNotifications.h"
#include "app/SystemTray.h"
#include "app/WatchRole.h"
#include "app/WatchThreads.h"
#include "branding/KVCustomMessages.h"
#include "control/BackupApplication.h"
#include "control/ProcessWalk.h"
#include "control/SystemQueries.h"
#include "control/UpdateCheck.h"
#include "notify/AlertQueueStore.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"
#include "resource.h"

KV_BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    KV_ON_CREATE(OnCreate)
    KV_ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
    KV_ON_MESSAGE(WM_DPICHANGED, OnDpiChanged)
    KV_ON_MESSAGE(WM_WTSSESSION_CHANGE, OnSessionChange)
    KV_ON_MESSAGE(kAttentionChangedMessage, OnAttentionChanged)
    KV_ON_COMMAND(ID_HELP_DOCUMENTATION, OnHelpDocumentation)
    KV_ON_COMMAND(ID_WEB_CONSOLE, OnWebConsole)
    KV_ON_COMMAND(ID_START_SERVICE, OnStartService)
    KV_ON_COMMAND(ID_STOP_SERVICE, OnStopService)
    KV_ON_COMMAND(ID_DISABLE_MESSAGES, OnToggleMessages)
    KV_ON_COMMAND(ID_RESTART_WEBSERVER, OnRestartWebServer)
    KV_ON_UPDATE_COMMAND_UI(ID_APP_ABOUT, OnUpdateAppAbout)
    KV_ON_UPDATE_COMMAND_UI(ID_HELP_DOCUMENTATION, OnUpdateHelpDocumentation)
    KV_ON_UPDATE_COMMAND_UI(ID_WEB_CONSOLE, OnUpdateWebConsole)
    KV_ON_UPDATE_COMMAND_UI(ID_START_SERVICE, OnUpdateStartService)
    KV_ON_UPDATE_COMMAND_UI(ID_STOP_SERVICE, OnUpdateStopService)
    KV_ON_UPDATE_COMMAND_UI(ID_DISABLE_MESSAGES, OnUpdateToggleMessages)
    KV_ON_UPDATE_COMMAND_UI(ID_RESTART_WEBSERVER, OnUpdateRestartWebServer)
    KV_ON_COMMAND(ID_RECENT_ALERTS, OnRecentAlerts)
    KV_ON_COMMAND(ID_PAUSE_POPUPS_HOUR, OnPausePopupsHour)
    KV_ON_COMMAND(ID_PAUSE_POPUPS_TOMORROW, OnPausePopupsTomorrow)
    KV_ON_COMMAND(ID_RESUME_POPUPS, OnResumePopups)
    KV_ON_COMMAND(ID_POPUPS_ALL, OnPopupsAll)
    KV_ON_COMMAND(ID_POPUPS_WARNINGS, OnPopupsWarnings)
    KV_ON_COMMAND(ID_POPUPS_ERRORS, OnPopupsErrors)
    KV_ON_COMMAND(ID_POPUPS_NOTIFICATIONS, OnPopupsNotifications)
    KV_ON_UPDATE_COMMAND_UI(ID_RECENT_ALERTS, OnUpdateRecentAlerts)
    KV_ON_UPDATE_COMMAND_UI(ID_PAUSE_POPUPS_HOUR, OnUpdatePausePopups)
    KV_ON_UPDATE_COMMAND_UI(ID_PAUSE_POPUPS_TOMORROW, OnUpdatePausePopups)
    KV_ON_UPDATE_COMMAND_UI(ID_RESUME_POPUPS, OnUpdateResumePopups)
    KV_ON_UPDATE_COMMAND_UI(ID_POPUPS_ALL, OnUpdatePopupsFilter)
    KV_ON_UPDATE_COMMAND_UI(ID_POPUPS_WARNINGS, OnUpdatePopupsFilter)
    KV_ON_UPDATE_COMMAND_UI(ID_POPUPS_ERRORS, OnUpdatePopupsFilter)
    KV_ON_UPDATE_COMMAND_UI(ID_POPUPS_NOTIFICATIONS, OnUpdatePopupsNotifications)
KV_END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    // The configuration files and the debug log are found relative to the
    // current folder, so the home folder must be current before the branding
    // singleton's first use. Without a home folder the current folder stays
    // as it was.
    const std::string home = GetHomePath();
    if (!home.empty()) _chdir(home.c_str());

    // The first use of the branding singleton loads the configuration.
    KVCustomMessages::GetInstance();

    // A second copy ends here, before any window exists, without a word.
    // exit() runs the normal process end, which destroys the process-wide objects.
    if (IsAnotherInstanceRunning(GetExecutableName())) std::exit(0);

    // An update under way ends the program inside the check; an update
    // whose progress cannot be read means: run, but do not watch the engine.
    if (CheckInterruptedUpdate()) KVCustomMessages::GetInstance().GetSettings().monitorService = false;

    // The whole program, with every thread it starts, runs at idle priority.
    ::SetPriorityClass(::GetCurrentProcess(), IDLE_PRIORITY_CLASS);

    // The alert display thread's wake-up is in place before the first text can
    // arrive, set without the alert lock while no other thread runs. Taken when
    // the alert display thread starts, the lock could hold start-up for as long
    // as a question that a text received meanwhile keeps open.
    AlertQueueStore().SetPushHandler(&WakeAlertDisplay);

    // The listener exists from here; it serves the pipe, whose name is
    // the machine's, while this copy holds the watch role (the first copy
    // takes it at once). From then on the service's texts are received and queued.
    g_pMessageListener = new CMessageListener();
    g_pMessageListener->Init();
    StartWatchRole(g_pMessageListener, WatchWakeEvent());
}

void CMainFrame::LoadWindowIcon() {
    const int size = GetSystemMetricForDpi(SM_CXICON, GetTaskbarDpi());
    if (m_windowIcon && size == m_windowIconSize) return;
    const bool clientOnServer = KVCustomMessages::GetInstance().GetSettings().clientOnServer;
    UniqueIcon icon = LoadProgramIconAt(clientOnServer ? IDI_WINDOW_CLIENT_ON_SERVER : IDI_WINDOW, size);
    SetIcon(icon.get(), FALSE);
    ThePopup().SetIcon(icon.get());
    // Neither holds the old icon any more.
    m_windowIcon = std::move(icon);
    m_windowIconSize = size;
}

LRESULT CMainFrame::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    if (m_windowIcon && IsDisplaySettingChange(wParam, lParam)) LoadWindowIcon();
    return 0;
}

LRESULT CMainFrame::OnDpiChanged(WPARAM, LPARAM) {
    // Nothing to move or resize: the frame is never shown.
    if (m_windowIcon) LoadWindowIcon();
    return 0;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CFrameWnd::OnCreate(cs) == -1) return -1;

    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    TraySettings& settings = branding.GetSettings();
    m_processName = branding.GetProcessName();
    m_productTitle = branding.GetProductTitle();

    // The shell's reports on the icon's notifications pace the next one.
    TheTray().SetNotificationHandler(&OnShellNotificationNote);
    // The tray icon, when configured; its failure ends the program.
    if (settings.showTray && !BringUpTrayIcon(TheTray(), &ThePopup())) return -1;
    // The attention shows once the alert display thread has read the history.
    SetAttentionListener(GetSafeHwnd());

    // The window icon, from the program's own resources, at the system
    // icon size of the taskbar's DPI: what LoadIcon gives at 100 %, and what
    // the popup draws in its title bar.
    // The popup window gets the same icon and the product title.
    LoadWindowIcon();
    ThePopup().SetWindowText(m_productTitle);

    // The alert display thread sleeps until an alert is queued (the wake-up is
    // in place since the constructor) or the popup closes. The history is read before it starts.
    ThePopup().SetClosedHandler(&WakeAlertDisplay);
    StartAlertDisplay();

    // The engine gets a moment to come up by itself (a service starting
    // with Windows) before the tray starts it. The main thread serves no
    // messages meanwhile, as designed.
    ::Sleep(5000);
    if (!IsProcessRunning(m_processName, 1)) StartBackupApplication();

    // The engine watch is decided once: monitoring switched on later does not start the thread.
    if (settings.monitorService) StartWorkerThread(ServiceWatchThread);
    // The watch role follows the console from one user's session to another's.
    ::WTSRegisterSessionNotification(GetSafeHwnd(), NOTIFY_FOR_ALL_SESSIONS);

    // The start-up notice; OnCreate does not wait for it to go away.
    // Alerts that came meanwhile wait until it has gone (or until it is
    // known that there is none): the notice would overwrite them.
    if (settings.ipcAlertStatus) {
        std::string notice;
        branding.GetMessage(43, notice);
        TheAlertSurface().ShowStartupNotice("SUCCESS:" + branding.ExpandPlaceholders(notice));
        if (!ThePopup().IsClosed()) ::Sleep(20);
    } else {
        TheAlertSurface().NoStartupNotice();
    }

    return 0;
}

LRESULT CMainFrame::OnSessionChange(WPARAM change, LPARAM) {
    NoteSessionChange(static_cast<unsigned>(change));
    return 0;
}
