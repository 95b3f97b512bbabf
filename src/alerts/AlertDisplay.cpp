#include "alerts/AlertDisplay.h"

namespace alerts {

namespace {

bool Recent(const WaitingPopup& popup, std::int64_t now) { return now - popup.since < kMergeWindowSeconds; }

// The popup that an equal text would merge into: the one on screen first,
// then the earliest waiting one.
WaitingPopup* MergeTarget(AlertDisplayState& state, const std::string& text, std::int64_t now, bool& onScreen)
{
    onScreen = false;
    if (state.visible && state.onScreen.text == text && Recent(state.onScreen, now)) {
        onScreen = true;
        return &state.onScreen;
    }
    for (WaitingPopup& w : state.waiting)
        if (w.text == text && Recent(w, now)) return &w;
    return nullptr;
}

}  // namespace

std::string PopupText(const WaitingPopup& popup, IAlertDisplay& display)
{
    if (popup.count <= 1) return popup.text;
    return popup.text + display.RepeatSuffix(popup.count);
}

unsigned RunAlertStep(IAlertDisplay& display, AlertDisplayState& state)
{
    if (state.visible && display.IsPopupClosed()) state.visible = false;

    const Prefs prefs = display.GetPrefs();
    const AlertClock clock = display.Now();
    const bool busy = prefs.doNotDisturb && display.IsUserBusy();

    std::vector<HistoryEntry> taken;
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
        WaitingPopup* target = MergeTarget(state, alert, clock.utc, targetOnScreen);
        situation.repeatsRecent = target != nullptr;

        const Fate fate = DecideAlert(situation);
        switch (fate) {
            case Fate::Shown:
                state.waiting.push_back(WaitingPopup{alert, 1, clock.utc});
                break;
            case Fate::Merged:
                ++target->count;
                if (targetOnScreen) display.UpdatePopup(PopupText(*target, display));
                break;
            case Fate::Held:
                state.held.push_back(alert);
                break;
            default:
                break;  // recorded only
        }
        taken.push_back(HistoryEntry{FormatCivilTime(clock.local), situation.kind, fate, MessageOf(alert)});
    }
    if (!taken.empty()) display.Record(taken);

    // The busy state is over: what was held pops up after what already waits.
    if (!busy && !state.held.empty()) {
        if (state.held.size() <= kHeldShownSingly) {
            for (const std::string& alert : state.held) state.waiting.push_back(WaitingPopup{alert, 1, clock.utc});
        } else {
            const std::string summary = "INFO:" + display.HeldSummary(static_cast<int>(state.held.size()));
            state.waiting.push_back(WaitingPopup{summary, 1, clock.utc});
        }
        state.held.clear();
    }

    if (!state.visible && !state.waiting.empty() && !busy) {
        state.onScreen = std::move(state.waiting.front());
        state.waiting.pop_front();
        state.visible = true;
        display.ShowPopup(PopupText(state.onScreen, display));
    }

    if (!state.held.empty() || (busy && !state.waiting.empty())) return kPresencePollMs;
    return kWaitForWake;
}

}  // namespace alerts
