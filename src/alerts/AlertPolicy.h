#pragma once
// What happens to one alert taken off the queue: shown, merged into a popup
// that waits or is on screen, held while the user must not be disturbed, or
// only recorded (filtered by kind, popups paused, alerts switched off).
// Portable: the clock, the user's presence and the preferences are passed in.
#include <cstdint>
#include <string>

namespace alerts {

// The kind word of an alert ("ERROR:Backup failed"), compared exactly as the
// popup compares it. None: no colon, or a word that is not one of the four.
enum class Kind { None, Error, Warning, Info, Success };

Kind KindOf(const std::string& alert);
// The text without a known kind word and its colon; the whole text otherwise,
// so that KindWord + ":" + MessageOf gives the alert back.
std::string MessageOf(const std::string& alert);
// "ERROR", "WARNING", "INFO", "SUCCESS" or "NONE".
const char* KindWord(Kind kind);
bool ParseKindWord(const std::string& word, Kind& kind);

enum class Fate { Shown, Merged, Held, Filtered, Paused, Off };
// "shown", "merged", "held", "filtered", "paused", "off".
const char* FateWord(Fate fate);
bool ParseFateWord(const std::string& word, Fate& fate);

// Which kinds pop up. The values are the stored preference.
enum class Filter { All = 0, WarningsAndErrors = 1, ErrorsOnly = 2 };

// The user's choices; the defaults are the classic behaviour.
struct Prefs {
    Filter filter = Filter::All;
    std::int64_t pauseUntil = 0;  // UTC seconds since 1970; popups paused while now is before it
    bool mergeRepeats = true;
    bool doNotDisturb = true;     // hold popups while the system says the user is busy
    std::int64_t seenUntil = 0;   // UTC seconds: alerts up to then were seen; 0: none recorded yet
    bool attentionMark = true;    // the tray's mark and tooltip line for what needs attention
    std::int64_t recentOpened = 0;  // UTC seconds: when Recent alerts was last opened; 0: never
    bool shellNotifications = false;  // alerts go to the shell's notifications, not the classic popup
};

bool IsPaused(const Prefs& prefs, std::int64_t now);
// A text without a kind word counts as INFO; SUCCESS ranks with INFO.
bool PassesFilter(Filter filter, Kind kind);

// An equal text waiting or on screen merges only while it is this recent.
constexpr std::int64_t kMergeWindowSeconds = 60;

struct AlertSituation {
    bool alertsOn = true;       // the classic Disable / Enable Messages setting
    Kind kind = Kind::None;
    std::int64_t now = 0;       // UTC seconds
    Prefs prefs;
    bool userBusy = false;      // the system asks not to disturb the user
    bool repeatsRecent = false; // an equal text waits or is on screen, within the merge window
};

// The order of the rules is the answer to "why was it not shown": the classic
// switch first, then the user's filter, the pause, the system's busy state,
// and merging last (only an alert that would pop up can merge).
Fate DecideAlert(const AlertSituation& situation);

}  // namespace alerts
