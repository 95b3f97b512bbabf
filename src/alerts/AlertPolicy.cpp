#include "alerts/AlertPolicy.h"

namespace alerts {

namespace {

struct KindName {
    Kind kind;
    const char* word;
};
const KindName kKinds[] = {
    {Kind::Error, "ERROR"}, {Kind::Warning, "WARNING"}, {Kind::Info, "INFO"}, {Kind::Success, "SUCCESS"},
    {Kind::None, "NONE"},
};

struct FateName {
    Fate fate;
    const char* word;
};
const FateName kFates[] = {
    {Fate::Shown, "shown"},       {Fate::Merged, "merged"}, {Fate::Held, "held"},
    {Fate::Filtered, "filtered"}, {Fate::Paused, "paused"}, {Fate::Off, "off"},
};

}  // namespace

Kind KindOf(const std::string& alert)
{
    const std::string::size_type colon = alert.find(':');
    if (colon == std::string::npos) return Kind::None;
    const std::string word = alert.substr(0, colon);
    Kind kind = Kind::None;
    // "NONE:" is not a kind word of the service's; it stays part of the text.
    if (word == "NONE" || !ParseKindWord(word, kind)) return Kind::None;
    return kind;
}

std::string MessageOf(const std::string& alert)
{
    if (KindOf(alert) == Kind::None) return alert;
    return alert.substr(alert.find(':') + 1);
}

const char* KindWord(Kind kind)
{
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.word;
    return "NONE";
}

bool ParseKindWord(const std::string& word, Kind& kind)
{
    for (const KindName& k : kKinds) {
        if (word == k.word) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

const char* FateWord(Fate fate)
{
    for (const FateName& f : kFates)
        if (f.fate == fate) return f.word;
    return "shown";
}

bool ParseFateWord(const std::string& word, Fate& fate)
{
    for (const FateName& f : kFates) {
        if (word == f.word) {
            fate = f.fate;
            return true;
        }
    }
    return false;
}

bool IsPaused(const Prefs& prefs, std::int64_t now) { return now < prefs.pauseUntil; }

bool PassesFilter(Filter filter, Kind kind)
{
    switch (filter) {
        case Filter::ErrorsOnly:
            return kind == Kind::Error;
        case Filter::WarningsAndErrors:
            return kind == Kind::Error || kind == Kind::Warning;
        case Filter::All:
        default:
            return true;
    }
}

Fate DecideAlert(const AlertSituation& s)
{
    if (!s.alertsOn) return Fate::Off;
    if (!PassesFilter(s.prefs.filter, s.kind)) return Fate::Filtered;
    if (IsPaused(s.prefs, s.now)) return Fate::Paused;
    if (s.prefs.doNotDisturb && s.userBusy) return Fate::Held;
    if (s.prefs.mergeRepeats && s.repeatsRecent) return Fate::Merged;
    return Fate::Shown;
}

}  // namespace alerts
