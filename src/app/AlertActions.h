#pragma once
// The alert display's actions on the real system: the alert queue, the
// settings and the tray icon's last alert, the popup window, the clock, the
// user's presence, the preferences and the history of TheAlertStore().
// Used by the alert display thread only.
#include <string>
#include <vector>

#include "alerts/AlertDisplay.h"

class CSystemAlertDisplay : public alerts::IAlertDisplay {
public:
    std::string PopAlert() override;
    void NoteTaken(const std::string& alert) override;
    bool AlertsOn() override;
    alerts::Prefs GetPrefs() override;
    bool IsUserBusy() override;
    alerts::AlertClock Now() override;
    void Record(const std::vector<alerts::HistoryEntry>& entries) override;
    bool IsPopupClosed() override;
    void ShowPopup(const std::string& text) override;
    void UpdatePopup(const std::string& text) override;
    std::string RepeatSuffix(int count) override;
    std::string HeldSummary(int count) override;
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
};

// The catalogue text of `id` with $COUNT replaced by `count`.
std::string CountedText(int id, long long count);

// The clock of the alert display and the pause: UTC seconds and local time.
alerts::AlertClock SystemAlertClock();
// A UTC time (seconds since 1970) as the user's local clock reads it.
alerts::CivilTime LocalFromUtc(long long utcSeconds);
// A local time as UTC seconds; false when the system cannot convert it.
bool UtcFromLocal(const alerts::CivilTime& local, long long& utcSeconds);
