#include "alerts/AlertDisplay.h"

#include <algorithm>

namespace alerts {

namespace {

constexpr std::int64_t kMergeWindowMs = kMergeWindowSeconds * 1000;

bool Recent(const WaitingPopup& popup, std::int64_t tickMs) { return tickMs - popup.sinceMs < kMergeWindowMs; }

// The lines and fate changes of one step, handed to Record at its end.
struct StepLog {
    std::uint64_t step = 0;
    std::vector<HistoryEntry> taken;
    std::vector<FateChange> changes;
};

void SetFate(WaitingPopup& popup, Fate fate, StepLog& log)
{
    if (!popup.hasLine || popup.line.fate == fate) return;
    if (popup.step == log.step) {
        log.taken[popup.stepIndex].fate = fate;  // not written yet: written with its fate
    } else {
        log.changes.push_back(FateChange{popup.line, fate});
    }
    popup.line.fate = fate;
}

// The popup that an equal text would merge into: the one on screen first,
// then the newest waiting one.
WaitingPopup* MergeTarget(AlertDisplayState& state, const std::string& text, std::int64_t tickMs, bool& onScreen)
{
    onScreen = false;
    if (state.visible && !state.onScreen.summary && state.onScreen.text == text && Recent(state.onScreen, tickMs)) {
        onScreen = true;
        return &state.onScreen;
    }
    const auto found = state.waitingByText.find(text);
    if (found == state.waitingByText.end() || state.waiting.empty()) return nullptr;
    const std::uint64_t front = state.waiting.front().seq;
    if (found->second < front || found->second - front >= state.waiting.size()) return nullptr;
    WaitingPopup& popup = state.waiting[static_cast<std::size_t>(found->second - front)];
    return popup.text == text && Recent(popup, tickMs) ? &popup : nullptr;
}

WaitingPopup PopFront(AlertDisplayState& state)
{
    WaitingPopup popup = std::move(state.waiting.front());
    state.waiting.pop_front();
    const auto found = state.waitingByText.find(popup.text);
    if (found != state.waitingByText.end() && found->second == popup.seq) state.waitingByText.erase(found);
    return popup;
}

// Past the bound the oldest waiting popup joins the summary that shows first.
void PushWaiting(AlertDisplayState& state, WaitingPopup popup, StepLog& log)
{
    popup.seq = state.nextSeq++;
    if (!popup.summary) state.waitingByText[popup.text] = popup.seq;
    state.waiting.push_back(std::move(popup));
    while (state.waiting.size() > kWaitingLimit) {
        WaitingPopup oldest = PopFront(state);
        SetFate(oldest, Fate::Merged, log);
        if (!state.hasMore) {
            state.more = WaitingPopup{};
            state.more.summary = true;
            state.hasMore = true;
        }
        state.more.represented += oldest.summary ? oldest.represented : oldest.count;
        state.more.kinds |= oldest.summary ? oldest.kinds : KindBit(KindOf(oldest.text));
        state.more.utc = std::max(state.more.utc, oldest.utc);
        state.more.sinceMs = oldest.sinceMs;
    }
}

// A summary passes the filter when one of the alerts it stands for does.
Kind KindToDecide(const WaitingPopup& popup, Filter filter)
{
    if (!popup.summary) return KindOf(popup.text);
    for (Kind kind : {Kind::Error, Kind::Warning, Kind::Info, Kind::Success, Kind::None})
        if ((popup.kinds & KindBit(kind)) && PassesFilter(filter, kind)) return kind;
    return Kind::Info;
}

// The decision again, for an alert about to be shown: the switches as they
// are now, the user known not to be busy.
Fate DecideAgain(IAlertDisplay& display, const WaitingPopup& popup, const Prefs& prefs, std::int64_t now)
{
    AlertSituation situation;
    situation.alertsOn = display.AlertsOn();
    situation.kind = KindToDecide(popup, prefs.filter);
    situation.now = now;
    situation.prefs = prefs;
    return DecideAlert(situation);
}

void ReleaseHeld(IAlertDisplay& display, AlertDisplayState& state, const Prefs& prefs, const AlertClock& clock,
                 StepLog& log)
{
    std::vector<WaitingPopup> passing;
    for (WaitingPopup& popup : state.held) {
        const Fate fate = DecideAgain(display, popup, prefs, clock.utc);
        if (fate == Fate::Shown) {
            passing.push_back(std::move(popup));
        } else {
            SetFate(popup, fate, log);
        }
    }
    int total = static_cast<int>(passing.size());
    unsigned kinds = 0;
    if (state.heldFolded > 0) {
        WaitingPopup folded;
        folded.summary = true;
        folded.kinds = state.heldFoldedKinds;
        if (DecideAgain(display, folded, prefs, clock.utc) == Fate::Shown) {
            total += state.heldFolded;
            kinds |= state.heldFoldedKinds;
        }
    }
    if (total > 0 && static_cast<std::size_t>(total) <= kHeldShownSingly) {
        for (WaitingPopup& popup : passing) {
            popup.sinceMs = clock.tickMs;
            PushWaiting(state, std::move(popup), log);
        }
    } else if (total > 0) {
        // Their lines stay "held": held, then told of in the summary.
        WaitingPopup summary;
        summary.summary = true;
        summary.represented = total;
        summary.text = "INFO:" + display.HeldSummary(total);
        summary.sinceMs = clock.tickMs;
        for (const WaitingPopup& popup : passing) {
            kinds |= KindBit(KindOf(popup.text));
            summary.utc = std::max(summary.utc, popup.utc);
        }
        summary.kinds = kinds;
        if (state.heldFolded > 0) summary.utc = std::max(summary.utc, clock.utc);
        PushWaiting(state, std::move(summary), log);
    }
    state.held.clear();
    state.heldFolded = 0;
    state.heldFoldedKinds = 0;
}

}  // namespace

std::string PopupText(const WaitingPopup& popup, IAlertDisplay& display)
{
    if (popup.count <= 1) return popup.text;
    return popup.text + display.RepeatSuffix(popup.count);
}

unsigned RunAlertStep(IAlertDisplay& display, AlertDisplayState& state)
{
    StepLog log;
    log.step = ++state.steps;

    if (state.visible && display.IsPopupClosed()) {
        state.visible = false;
        // Shown until it went away by itself or was clicked: seen. One that
        // another text replaced before its time still counts as unseen.
        if (display.WasPopupSeen()) display.MarkSeenUntil(state.onScreen.utc);
    }

    const Prefs prefs = display.GetPrefs();
    const AlertClock clock = display.Now();
    const bool busy = prefs.doNotDisturb && display.IsUserBusy();

    for (;;) {
        const std::string alert = display.PopAlert();
        if (alert.empty()) break;
        display.NoteTaken(alert);

        AlertSituation situation;
        situation.alertsOn = display.AlertsOn();
        situation.kind = KindOf(alert);
        situation.now = clock.utc;
        situation.prefs = prefs;
        situation.userBusy = busy;
        bool targetOnScreen = false;
        WaitingPopup* target = MergeTarget(state, alert, clock.tickMs, targetOnScreen);
        situation.repeatsRecent = target != nullptr;

        const Fate fate = DecideAlert(situation);
        HistoryEntry line{FormatCivilTime(clock.local), situation.kind, fate, MessageOf(alert)};
        if (fate == Fate::Merged) {
            // Seen with the popup that counts it.
            ++target->count;
            target->utc = std::max(target->utc, clock.utc);
        }
        if (fate == Fate::Merged && targetOnScreen) display.UpdatePopup(PopupText(*target, display));
        if (fate == Fate::Shown || fate == Fate::Held) {
            // Not shown yet: "held" until it is shown or dropped.
            line.fate = Fate::Held;
            WaitingPopup popup;
            popup.text = alert;
            popup.sinceMs = clock.tickMs;
            popup.utc = clock.utc;
            popup.hasLine = true;
            popup.line = line;
            popup.step = log.step;
            popup.stepIndex = log.taken.size();
            log.taken.push_back(line);
            if (fate == Fate::Shown) {
                PushWaiting(state, std::move(popup), log);
            } else {
                state.held.push_back(std::move(popup));
                if (state.held.size() > kHeldLimit) {
                    // Counted for the summary after the busy spell; the line stays "held".
                    ++state.heldFolded;
                    state.heldFoldedKinds |= KindBit(KindOf(state.held.front().text));
                    state.held.pop_front();
                }
            }
            continue;
        }
        log.taken.push_back(line);
    }

    // The busy state is over: what was held and still passes pops up after
    // what already waits.
    if (!busy && (!state.held.empty() || state.heldFolded > 0)) ReleaseHeld(display, state, prefs, clock, log);

    // Until the start-up notice has gone, alerts wait, still "held": shown
    // now, they would be overwritten by it while their lines said "shown".
    const bool mayShow = !state.visible && !busy && (state.hasMore || !state.waiting.empty()) && display.MayShowPopup();
    while (mayShow && !state.visible && (state.hasMore || !state.waiting.empty())) {
        WaitingPopup next;
        if (state.hasMore) {
            next = std::move(state.more);
            next.text = "INFO:" + display.MoreSummary(next.represented);
            state.hasMore = false;
        } else {
            next = PopFront(state);
        }
        const Fate fate = DecideAgain(display, next, prefs, clock.utc);
        SetFate(next, fate, log);
        if (fate != Fate::Shown) continue;  // not shown after all; its line says why
        state.onScreen = std::move(next);
        state.visible = true;
        display.ShowPopup(PopupText(state.onScreen, display));
    }

    if (!log.taken.empty() || !log.changes.empty()) display.Record(log.taken, log.changes);

    if (!state.held.empty() || state.heldFolded > 0 || (busy && (state.hasMore || !state.waiting.empty())))
        return kPresencePollMs;
    return kWaitForWake;
}

}  // namespace alerts
