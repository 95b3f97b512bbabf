#pragma once
// The alert display's actions on the real system: the alert queue, the
// settings and the tray icon's last alert, the popup window, the clock, the
// user's presence, the preferences and the history of TheAlertStore().
// Used by the alert display thread only.
#include <string>
#include <vector>

#include "alerts/AlertDisplay.h"
#include "alerts/AlertSystemClock.h"

class CSystemAlertDisplay : public alerts::IAlertDisplay {
public:
    std::string PopAlert() override;
    void NoteTaken(const std::string& alert) override;
    bool AlertsOn() override;
    alerts::Prefs GetPrefs() override;
    bool IsUserBusy() override;
    alerts::AlertClock Now() override;
    void Record(const std::vector<alerts::HistoryEntry>& entries,
                const std::vector<alerts::FateChange>& changes) override;
    void MarkSeenUntil(std::int64_t utc) override;
    bool IsPopupClosed() override;
    bool WasPopupSeen() override;
    bool MayShowPopup() override;
    void ShowPopup(const std::string& text) override;
    void UpdatePopup(const std::string& text) override;
    std::string RepeatSuffix(int count) override;
    std::string HeldSummary(int count) override;
    std::string MoreSummary(int count) override;
};

// Message IDs of the texts the alert display and the Recent alerts item use.
enum AlertMessage {
    kMsgRecentAlerts = 700,
    kMsgRecentAlertsUnseen = 701,
    kMsgPopupsSubmenu = 702,
    kMsgPauseHour = 703,
    kMsgPauseTomorrow = 704,
    kMsgResume = 705,
    kMsgResumePaused = 706,
    kMsgFilterAll = 707,
    kMsgFilterWarnings = 708,
    kMsgFilterErrors = 709,
    kMsgRepeatSuffix = 714,
    kMsgHeldSummary = 715,
    kMsgMoreSummary = 721,
    kMsgPopupsNotifications = 774,
};

// The catalogue text of `id` with $COUNT replaced by `count`.
std::string CountedText(int id, long long count);
