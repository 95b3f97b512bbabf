// The tray menu's Recent alerts item and its popups submenu: pause, resume and
// the severity filter. The preferences live in the registry; TheAlertStore()
// reads them afresh whenever the menu or the alert display thread asks.
#include <map>
#include <string>

#include "alerts/AlertAttention.h"
#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertRecentWnd.h"
#include "alerts/AlertStore.h"
#include "alerts/AlertSystemClock.h"
#include "alerts/AlertTime.h"
#include "app/AlertActions.h"
#include "app/MainFrame.h"
#include "app/ShellNotifications.h"
#include "app/SystemTray.h"
#include "branding/KVCustomMessages.h"
#include "control/CatalogueText.h"
#include "resource.h"

namespace {

constexpr long long kPauseHourSeconds = 3600;

enum : int { kMsgAttentionError = 760, kMsgAttentionWarning = 761 };

// What needs attention now, from the history, the moment Recent alerts was
// last opened (as any copy of the program stored it) and the preference.
alerts::AttentionState CurrentAttention(const alerts::AlertClock& now) {
    const std::string product = KVCustomMessages::GetInstance().GetProductName();
    if (!ReadAttentionMarkOn(product)) return alerts::AttentionState();
    const auto toUtc = [](const alerts::CivilTime& local, std::int64_t& utc) {
        const auto system = [](const alerts::CivilTime& t, std::int64_t& out) {
            long long seconds = 0;
            if (!UtcFromLocal(t, seconds)) return false;
            out = seconds;
            return true;
        };
        return alerts::LaterUtcOfLocal(local, system, [](std::int64_t u) { return LocalFromUtc(u); }, utc);
    };
    return alerts::DecideAttention(TheAlertStore().Entries(), ReadRecentAlertsOpened(product), now.utc, toUtc);
}

// Only the value chosen is written: the others stay as they are in the
// registry, even when edited there while the program runs.
void SetFilter(alerts::Filter filter) {
    TheAlertStore().ChangePrefs([filter](alerts::Prefs& prefs) { prefs.filter = filter; });
}

void PauseUntil(long long utcSeconds) {
    TheAlertStore().ChangePrefs([utcSeconds](alerts::Prefs& prefs) { prefs.pauseUntil = utcSeconds; });
}

alerts::Filter FilterOf(UINT id) {
    switch (id) {
        case ID_POPUPS_WARNINGS: return alerts::Filter::WarningsAndErrors;
        case ID_POPUPS_ERRORS: return alerts::Filter::ErrorsOnly;
        default: return alerts::Filter::All;
    }
}

}  // namespace

// A line of the window opens the web console as the menu does, questions and all.
void CMainFrame::OnRecentAlerts() { ShowRecentAlertsWindow(m_hWnd, ID_WEB_CONSOLE); }

LRESULT CMainFrame::OnAttentionChanged(WPARAM, LPARAM) {
    TakeAttentionChange();
    const alerts::AlertClock now = SystemAlertClock();
    const alerts::AttentionState state = CurrentAttention(now);
    std::string line;
    if (state.level != alerts::Attention::None) {
        const int id = state.level == alerts::Attention::Error ? kMsgAttentionError : kMsgAttentionWarning;
        line = alerts::FillAttentionLine(CatalogueText(id), alerts::AttentionTimeText(state.cause.time, now.local),
                                         state.cause.text);
    }
    TheTray().SetAttention(state.level, line);
    ShowRecentAlertsAttention(state.level);
    return 0;
}

void CMainFrame::OnPausePopupsHour() { PauseUntil(SystemAlertClock().utc + kPauseHourSeconds); }

void CMainFrame::OnPausePopupsTomorrow() {
    long long until = 0;
    if (UtcFromLocal(alerts::NextMorning(SystemAlertClock().local), until)) PauseUntil(until);
}

void CMainFrame::OnResumePopups() { PauseUntil(0); }

void CMainFrame::OnPopupsAll() { SetFilter(alerts::Filter::All); }

void CMainFrame::OnPopupsWarnings() { SetFilter(alerts::Filter::WarningsAndErrors); }

void CMainFrame::OnPopupsErrors() { SetFilter(alerts::Filter::ErrorsOnly); }

void CMainFrame::OnPopupsNotifications() {
    const bool on = TheAlertSurface().GetStyle() == PopupStyle::Notifications;
    TheAlertSurface().SetStyle(on ? PopupStyle::Classic : PopupStyle::Notifications);
}

void CMainFrame::OnUpdateRecentAlerts(CCmdUI* cmdUI) {
    const std::size_t unseen = TheAlertStore().Unseen();
    cmdUI->SetText(unseen ? CountedText(kMsgRecentAlertsUnseen, static_cast<long long>(unseen))
                          : CatalogueText(kMsgRecentAlerts));
    // The submenu that follows has no command of its own to ask for its text.
    // Only its caption changes (ModifyMenu would destroy the submenu it replaces).
    if (cmdUI->m_hMenu) {
        const UINT next = cmdUI->m_nIndex + 1;
        if (::GetSubMenu(cmdUI->m_hMenu, static_cast<int>(next))) {
            std::string text = CatalogueText(kMsgPopupsSubmenu);
            MENUITEMINFOA info{};
            info.cbSize = sizeof(info);
            info.fMask = MIIM_STRING;
            info.dwTypeData = &text[0];
            ::SetMenuItemInfoA(cmdUI->m_hMenu, next, TRUE, &info);
        }
    }
}

void CMainFrame::OnUpdatePausePopups(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(cmdUI->m_nID == ID_PAUSE_POPUPS_HOUR ? kMsgPauseHour : kMsgPauseTomorrow));
}

void CMainFrame::OnUpdateResumePopups(CCmdUI* cmdUI) {
    const alerts::Prefs prefs = TheAlertStore().GetPrefs();
    const alerts::AlertClock now = SystemAlertClock();
    const bool paused = alerts::IsPaused(prefs, now.utc);
    if (paused) {
        const alerts::CivilTime until = LocalFromUtc(prefs.pauseUntil);
        // The time alone today; with the date when the pause ends another day.
        std::string when = alerts::FormatCivilTime(until);
        when = until.year == now.local.year && until.month == now.local.month && until.day == now.local.day
                   ? when.substr(11, 5)
                   : when.substr(0, 10) + " " + when.substr(11, 5);
        const std::map<std::string, std::string> extra = {{"$TIME", when}};
        cmdUI->SetText(CatalogueText(kMsgResumePaused, &extra));
    } else {
        cmdUI->SetText(CatalogueText(kMsgResume));
    }
    cmdUI->Enable(paused);
}

void CMainFrame::OnUpdatePopupsFilter(CCmdUI* cmdUI) {
    const int id = cmdUI->m_nID == ID_POPUPS_WARNINGS ? kMsgFilterWarnings
                   : cmdUI->m_nID == ID_POPUPS_ERRORS ? kMsgFilterErrors
                                                       : kMsgFilterAll;
    cmdUI->SetText(CatalogueText(id));
    cmdUI->SetRadio(TheAlertStore().GetPrefs().filter == FilterOf(cmdUI->m_nID));
}

void CMainFrame::OnUpdatePopupsNotifications(CCmdUI* cmdUI) {
    cmdUI->SetText(CatalogueText(kMsgPopupsNotifications));
    cmdUI->SetCheck(TheAlertSurface().GetStyle() == PopupStyle::Notifications);
}
