#pragma once
// The hidden main frame. Its constructor brings the process up to the point
// where windows can exist; OnCreate does everything that needs the window,
// in a fixed order. It is never shown; it owns the tray menu's commands and
// is the window the tray menu reports to.
#include <string>

#include "app/ProgramIcons.h"
#include "framework/Framework.h"

class CMainFrame : public CFrameWnd {
public:
    CMainFrame();

    KV_DECLARE_MESSAGE_MAP(CMainFrame)

protected:
    int OnCreate(LPCREATESTRUCT cs) override;

private:
    // A session change (WM_WTSSESSION_CHANGE): the watch role may move.
    LRESULT OnSessionChange(WPARAM change, LPARAM session);

    // Tray menu commands and their update handlers (MainFrameCommands.cpp).
    void OnHelpDocumentation();
    void OnWebConsole();
    void OnStartService();
    void OnStopService();
    void OnToggleMessages();
    void OnRestartWebServer();
    void OnUpdateAppAbout(CCmdUI* cmdUI);
    void OnUpdateHelpDocumentation(CCmdUI* cmdUI);
    void OnUpdateWebConsole(CCmdUI* cmdUI);
    void OnUpdateStartService(CCmdUI* cmdUI);
    void OnUpdateStopService(CCmdUI* cmdUI);
    void OnUpdateToggleMessages(CCmdUI* cmdUI);
    void OnUpdateRestartWebServer(CCmdUI* cmdUI);

    // Recent alerts and the popups submenu (MainFrameAlerts.cpp).
    void OnRecentAlerts();
    // The alert history or the moment Recent alerts was opened changed: the
    // tray's mark and tooltip line follow.
    LRESULT OnAttentionChanged(WPARAM, LPARAM);
    void OnPausePopupsHour();
    void OnPausePopupsTomorrow();
    void OnResumePopups();
    void OnPopupsAll();
    void OnPopupsWarnings();
    void OnPopupsErrors();
    void OnPopupsNotifications();
    void OnUpdateRecentAlerts(CCmdUI* cmdUI);
    void OnUpdatePausePopups(CCmdUI* cmdUI);
    void OnUpdateResumePopups(CCmdUI* cmdUI);
    void OnUpdatePopupsFilter(CCmdUI* cmdUI);
    void OnUpdatePopupsNotifications(CCmdUI* cmdUI);

    // The window icon at the system icon size of the taskbar's DPI, again
    // when the scaling changes; the popup draws the same icon.
    void LoadWindowIcon();
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

    std::string m_processName;   // the backup engine's executable
    std::string m_productTitle;  // caption and tooltip text
    UniqueIcon m_windowIcon;     // the frame's and the popup's icon
    int m_windowIconSize = 0;    // its size in pixels
};

// The frame's style: an overlapped window with the title-update bit, not visible.
constexpr DWORD kMainFrameStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
