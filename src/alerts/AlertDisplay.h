#pragma once
// One step of the alert display thread, written against a small interface so
// that its decisions can be run step by step without the system or real time.
// The thread (app/AlertDisplayThread.cpp) loops this step and sleeps in
// between until it is woken (an alert queued, the popup closed) or the step's
// time runs out.
//
// Every alert taken off the queue is decided (DecideAlert) and recorded at
// once. Those that pop up wait here in arrival order, one popup at a time;
// while the user must not be disturbed they are held. A waiting or held alert
// is decided again just before it is shown, from the switches at that moment,
// so Disable Messages, a pause or the filter stop what already waits. Its
// history line says "held" until its fate is known, then what became of it.
// A repeat merges into the equal alert that waits or is on screen, which then
// shows " (N times)". After a busy spell up to kHeldShownSingly held alerts
// pop up in order, more become one summary popup. At most kWaitingLimit
// popups wait and kHeldLimit alerts are held: the oldest extra ones fold into
// one summary popup. Nothing pops up before the start-up notice has gone; a
// popup counts as seen only when the user could see it to its end.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertPolicy.h"
#include "alerts/AlertTime.h"

namespace alerts {

struct AlertClock {
    std::int64_t utc = 0;   // seconds since 1970, as the user's clock says
    CivilTime local;        // the same moment as the user's clock reads it
    std::int64_t tickMs = 0;  // a monotonic clock, for spans: unmoved by a clock set back
};

// A history line whose fate became known after it was recorded.
struct FateChange {
    HistoryEntry line;  // as recorded
    Fate fate;          // what it says now
};

// What the display thread does to the system and the user.
class IAlertDisplay {
public:
    virtual ~IAlertDisplay() = default;
    virtual std::string PopAlert() = 0;                 // empty when none waits
    virtual void NoteTaken(const std::string& alert) = 0;  // the last alert for the icon's left click
    virtual bool AlertsOn() = 0;                        // Disable / Enable Messages
    virtual Prefs GetPrefs() = 0;                       // read afresh: may have changed outside
    virtual bool IsUserBusy() = 0;                      // asked only while do-not-disturb is on
    virtual AlertClock Now() = 0;
    // Once per step that took any alert or learnt a fate, new lines first.
    virtual void Record(const std::vector<HistoryEntry>& entries, const std::vector<FateChange>& changes) = 0;
    // The user saw the alerts up to this UTC time (a popup shown in full).
    virtual void MarkSeenUntil(std::int64_t utc) = 0;
    virtual bool IsPopupClosed() = 0;
    // Asked once the popup this thread showed has closed: true when it stayed
    // its whole display time or was clicked, false when something else took
    // its place first (a left click on the icon, the program's own notice).
    virtual bool WasPopupSeen() = 0;
    // False while the program's start-up notice is still to come or on
    // screen: an alert shown then would be overwritten by it.
    virtual bool MayShowPopup() = 0;
    virtual void ShowPopup(const std::string& text) = 0;    // "KIND:message"
    virtual void UpdatePopup(const std::string& text) = 0;  // the text of the popup on screen
    virtual std::string RepeatSuffix(int count) = 0;        // " (N times)"
    virtual std::string HeldSummary(int count) = 0;         // the summary's message, without a kind word
    virtual std::string MoreSummary(int count) = 0;         // the same for popups past the waiting bound
};

// Bit of a kind in a set of kinds.
inline unsigned KindBit(Kind kind) { return 1u << static_cast<unsigned>(kind); }

struct WaitingPopup {
    std::string text;            // the alert as received ("KIND:message")
    int count = 1;               // the alert and its merged repeats
    std::int64_t sinceMs = 0;    // monotonic, when it was taken off the queue
    std::int64_t utc = 0;        // UTC seconds when it was taken
    std::uint64_t seq = 0;       // its place in the waiting list
    bool hasLine = false;        // its own history line, "held" until it is shown or dropped
    HistoryEntry line;
    bool summary = false;        // stands for `represented` alerts of `kinds`
    int represented = 0;
    unsigned kinds = 0;
    std::uint64_t step = 0;      // the step that recorded `line`, and its place in that step's lines
    std::size_t stepIndex = 0;
};

struct AlertDisplayState {
    // Decided "shown" when taken, not on screen yet; seq rises by one from
    // the front, so a seq finds its popup at once.
    std::deque<WaitingPopup> waiting;
    std::uint64_t nextSeq = 0;
    // The newest waiting popup of each text, for merging repeats.
    std::unordered_map<std::string, std::uint64_t> waitingByText;
    // The oldest popups past the waiting bound, as one; shown before `waiting`.
    bool hasMore = false;
    WaitingPopup more;

    bool visible = false;  // `onScreen` is the popup we showed last
    WaitingPopup onScreen;

    std::deque<WaitingPopup> held;   // taken while the user was busy
    int heldFolded = 0;              // held past the bound: counted, their lines kept "held"
    unsigned heldFoldedKinds = 0;

    std::uint64_t steps = 0;
};

constexpr std::size_t kHeldShownSingly = 3;
constexpr std::size_t kWaitingLimit = 50;
constexpr std::size_t kHeldLimit = 50;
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
