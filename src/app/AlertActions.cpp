#include "app/AlertActions.h"

#include <map>

#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertStore.h"
#include "app/AppObjects.h"
#include "app/ShellNotifications.h"
#include "app/SystemTray.h"
#include "branding/KVCustomMessages.h"
#include "control/CatalogueText.h"
#include "framework/Win.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"

std::string CountedText(int id, long long count)
{
    const std::map<std::string, std::string> extra = {{"$COUNT", std::to_string(count)}};
    return CatalogueText(id, &extra);
}

std::string CSystemAlertDisplay::PopAlert()
{
    return g_pMessageListener ? g_pMessageListener->PopAlert() : std::string();
}

void CSystemAlertDisplay::NoteTaken(const std::string& alert)
{
    KVCustomMessages::GetInstance().GetSettings().lastAlertText = alert;
    TheTray().SetLastAlertText(g_pMessageListener->GetLastAlert());
}

bool CSystemAlertDisplay::AlertsOn() { return KVCustomMessages::GetInstance().GetSettings().ipcAlertStatus; }

alerts::Prefs CSystemAlertDisplay::GetPrefs() { return TheAlertStore().GetPrefs(); }

bool CSystemAlertDisplay::IsUserBusy() { return ::IsUserBusy(); }

alerts::AlertClock CSystemAlertDisplay::Now() { return SystemAlertClock(); }

void CSystemAlertDisplay::Record(const std::vector<alerts::HistoryEntry>& entries,
                                 const std::vector<alerts::FateChange>& changes)
{
    TheAlertStore().Record(entries, changes);
    NotifyAttentionChanged();
}

void CSystemAlertDisplay::MarkSeenUntil(std::int64_t utc) { TheAlertStore().MarkSeenUntil(utc); }

bool CSystemAlertDisplay::IsPopupClosed() { return TheAlertSurface().IsClosed(); }

bool CSystemAlertDisplay::WasPopupSeen() { return TheAlertSurface().AlertWasSeen(); }

bool CSystemAlertDisplay::MayShowPopup() { return TheAlertSurface().MayShowAlert(); }

void CSystemAlertDisplay::ShowPopup(const std::string& text) { TheAlertSurface().ShowAlert(text); }

void CSystemAlertDisplay::UpdatePopup(const std::string& text) { TheAlertSurface().Update(text); }

std::string CSystemAlertDisplay::RepeatSuffix(int count) { return CountedText(kMsgRepeatSuffix, count); }

std::string CSystemAlertDisplay::HeldSummary(int count) { return CountedText(kMsgHeldSummary, count); }

std::string CSystemAlertDisplay::MoreSummary(int count) { return CountedText(kMsgMoreSummary, count); }
