#include "app/ShellNotifications.h"

#include "alerts/AlertRecentWnd.h"
#include "alerts/AlertStore.h"
#include "app/AppObjects.h"
#include "app/ShellCodePage.h"
#include "app/SystemTray.h"
#include "app/AlertDisplayThread.h"
#include "branding/KVCustomMessages.h"
#include "framework/Handles.h"
#include "notify/MsgWnd.h"
#include "resource.h"

namespace {

// Windows 7 and later keep a notification with this flag back during the
// user's quiet time; older headers may lack the name.
#ifndef NIIF_RESPECT_QUIET_TIME
#define NIIF_RESPECT_QUIET_TIME 0x00000080
#endif

DWORD InfoFlags(alerts::NotificationIcon icon) {
    DWORD flags = NIIF_RESPECT_QUIET_TIME;
    switch (icon) {
        case alerts::NotificationIcon::Error: return flags | NIIF_ERROR;
        case alerts::NotificationIcon::Warning: return flags | NIIF_WARNING;
        case alerts::NotificationIcon::TrayPicture: return flags | NIIF_USER;
        default: return flags | NIIF_INFO;
    }
}

void ShowOnPopup(const std::string& text, int delay, bool followed) {
    if (followed)
        ThePopup().ShowFollowed(text, delay);
    else
        ThePopup().ShowMessage(text, delay);
}

}  // namespace

PopupStyle ReadPopupStyle(const std::string& productName) {
    return ReadAlertPrefs(productName).shellNotifications ? PopupStyle::Notifications : PopupStyle::Classic;
}

bool WritePopupStyle(const std::string& productName, PopupStyle style) {
    return ChangeAlertPrefs(productName,
                            [style](alerts::Prefs& p) { p.shellNotifications = style == PopupStyle::Notifications; });
}

void OnShellNotificationNote(UINT note) { TheAlertSurface().OnShellNote(note); }

std::int64_t CAlertSurface::NowMs() { return static_cast<std::int64_t>(::GetTickCount64()); }

PopupStyle CAlertSurface::GetStyle() {
    // Read afresh each time, as the other popup preferences are: an edit of
    // the value counts while the program runs.
    return ReadPopupStyle(KVCustomMessages::GetInstance().GetProductName());
}

void CAlertSurface::SetStyle(PopupStyle style) {
    WritePopupStyle(KVCustomMessages::GetInstance().GetProductName(), style);
}

void CAlertSurface::ShowAs(const std::string& text, int popupDelay, bool followed) {
    // One hand-over at a time, without the state's lock: the shell may call
    // back into the tray window's thread while it takes the record, and that
    // thread takes the state's lock for the shell's reports.
    std::unique_lock<std::mutex> handOver(m_showLock, std::defer_lock);
    const HWND trayWnd = TheTray().GetSafeHwnd();
    if (trayWnd && ::GetWindowThreadProcessId(trayWnd, nullptr) == ::GetCurrentThreadId()) {
        // The icon's window (the start-up notice) never waits for another
        // hand-over, which may be stuck in a shell call: the popup shows it.
        if (!handOver.try_lock()) {
            ShowOnPopup(text, popupDelay, followed);
            return;
        }
    } else {
        handOver.lock();
    }
    if (GetStyle() == PopupStyle::Notifications) {
        const alerts::ShellNotificationText n = alerts::NotificationFor(text, &CutInShellCodePage);
        const std::string title =
            alerts::NotificationTitle(KVCustomMessages::GetInstance().GetProductTitle(), &CutInShellCodePage);
        if (TheTray().ShowNotification(title, n.text, InfoFlags(n.icon))) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lastOnShell = true;
            m_pacer.Given(NowMs());
            return;
        }
        KVCustomMessages::GetInstance().DebugLog("The shell refused the notification: shown as a popup.\n");
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lastOnShell = false;
    }
    ShowOnPopup(text, popupDelay, followed);
}

bool CAlertSurface::AlertWasSeen() {
    {
        // The shell's notification had its turn: the shell decides how long
        // it shows, and nothing of ours replaces it.
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_lastOnShell) return true;
    }
    return ThePopup().FollowedEndNow() == CMsgWnd::FollowedEnd::Seen;
}

void CAlertSurface::ShowStartupNotice(const std::string& text) {
    Show(text, 1000);
    m_startup = Startup::NoticeOut;
    // The display thread may be asleep with no time set: a notice given to
    // the shell ends by time, which it must start counting.
    WakeAlertDisplay();
}

void CAlertSurface::NoStartupNotice() {
    m_startup = Startup::Over;
    WakeAlertDisplay();
}

bool CAlertSurface::MayShowAlert() {
    switch (m_startup.load()) {
        case Startup::Awaited: return false;
        case Startup::NoticeOut:
            // Gone, or replaced by a left click that has gone too.
            if (!IsClosed()) return false;
            m_startup = Startup::Over;
            return true;
        default: return true;
    }
}

void CAlertSurface::Update(const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_lastOnShell) return;
    }
    ThePopup().UpdateMessage(text);
}

bool CAlertSurface::IsClosed() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_lastOnShell) return m_pacer.IsFree(NowMs());
    }
    return ThePopup().IsClosed();
}

DWORD CAlertSurface::WaitMs() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_lastOnShell) return INFINITE;
    const std::uint32_t wait = m_pacer.WaitMs(NowMs());
    return wait == alerts::CNotificationPacer::kForever ? INFINITE : static_cast<DWORD>(wait);
}

void CAlertSurface::OnShellNote(UINT note) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pacer.ShellReportedGone();
    }
    WakeAlertDisplay();
    if (note != NIN_BALLOONUSERCLICK) return;
    // Through the frame, as the menu item comes: the window then gets the
    // frame's command for its lines. Before the frame exists, the window alone.
    CWnd* mainWnd = AfxGetMainWnd();
    HWND frame = mainWnd ? mainWnd->GetSafeHwnd() : nullptr;
    if (!frame || !::PostMessageA(frame, WM_COMMAND, ID_RECENT_ALERTS, 0)) ShowRecentAlertsWindow();
}

CAlertSurface& TheAlertSurface() {
    static CAlertSurface* surface = new CAlertSurface();  // never destroyed: see the header
    return *surface;
}
