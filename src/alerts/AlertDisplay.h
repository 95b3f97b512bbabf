#pragma once
// One step of the alert display thread, written against a small interface so
// that its decisions can be run step by step without the system or real time.
// The thread (app/WatchThreads.cpp) loops this step and sleeps in between
// until it is woken (an alert queued, the popup closed) or the step's time
// runs out.
//
// Every alert taken off the queue is decided at once (DecideAlert) and
// recorded; those that pop up wait here in arrival order, one popup at a
// time. A repeat merges into the equal alert that waits or is on screen,
// which then shows " (N times)". While the user must not be disturbed, alerts
// are held; afterwards up to kHeldShownSingly of them pop up in order, more
// become one summary popup.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertPolicy.h"
#include "alerts/AlertTime.h"

namespace alerts {

struct AlertClock {
    std::int64_t utc = 0;  // seconds since 1970
    CivilTime local;       // the same moment as the user's clock reads it
};

// What the display thread does to the system and the user.
class IAlertDisplay {
public:
    virtual ~IAlertDisplay() = default;
    virtual std::string PopAlert() = 0;                 // empty when none waits
    virtual void NoteTaken(const std::string& alert) = 0;  // the last alert for the icon's left click
    virtual bool AlertsOn() = 0;                        // Disable / Enable Messages
    virtual Prefs GetPrefs() = 0;
    virtual bool IsUserBusy() = 0;                      // asked only while do-not-disturb is on
    virtual AlertClock Now() = 0;
    virtual void Record(const std::vector<HistoryEntry>& entries) = 0;  // once per step that took any
    virtual bool IsPopupClosed() = 0;
    virtual void ShowPopup(const std::string& text) = 0;    // "KIND:message"
    virtual void UpdatePopup(const std::string& text) = 0;  // the text of the popup on screen
    virtual std::string RepeatSuffix(int count) = 0;        // " (N times)"
    virtual std::string HeldSummary(int count) = 0;         // the summary's message, without a kind word
};

struct WaitingPopup {
    std::string text;        // the alert as received
    int count = 1;           // the alert and its merged repeats
    std::int64_t since = 0;  // UTC seconds when it was taken off the queue
};

struct AlertDisplayState {
    std::deque<WaitingPopup> waiting;  // decided "shown", not on screen yet
    bool visible = false;              // `onScreen` is the popup we showed last
    WaitingPopup onScreen;
    std::vector<std::string> held;     // taken while the user was busy
};

constexpr std::size_t kHeldShownSingly = 3;
// While alerts are held or wait for the user, the step looks again this often.
constexpr unsigned kPresencePollMs = 1000;
constexpr unsigned kWaitForWake = 0xFFFFFFFFu;

// The popup text with its count: "ERROR:Backup failed (3 times)".
std::string PopupText(const WaitingPopup& popup, IAlertDisplay& display);

// Returns how long the thread may sleep until the next step when nothing
// wakes it: kPresencePollMs while something waits for the user, else
// kWaitForWake.
unsigned RunAlertStep(IAlertDisplay& display, AlertDisplayState& state);

}  // namespace alerts
