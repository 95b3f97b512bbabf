#pragma once
// When the popup does what: the start delay, the slide in step by step, the
// display time once it is fully out, the slide back and the close; a click or
// a hide request ending it at once, a new text starting it again from zero
// size. CPopupTimeline takes the window's events and answers with the system
// calls to make, in order; CMsgWnd carries them out with its window timers
// and SetWindowPos, and does nothing on its own. No clock inside: time is
// whatever the timers say, so a scripted timer queue can drive it.
//
// Thread rules: none of its own; CMsgWnd calls it on the window's thread only.
#include <cstdint>
#include <vector>

#include "notify/PopupLayout.h"

namespace popup {

// The window timers: each one periodic, as window timers are, until killed.
constexpr std::uintptr_t kSlideInTimer = 100;   // the start delay, then every slide-in step
constexpr std::uintptr_t kDisplayTimer = 101;   // the display time
constexpr std::uintptr_t kSlideOutTimer = 102;  // every slide-out step

// Where the popup is. Timers that arrive in a phase other than their own were
// already on their way when they were killed; they are dropped.
enum class TimelinePhase { Hidden, Waiting, SlidingIn, Shown, SlidingOut };

// One thing for the window to do.
struct TimelineCommand {
    enum class Kind {
        ShowAt,      // place the window at `rect`, topmost, show it, don't activate it
        MoveTo,      // place the window at `rect`, z-order unchanged, don't activate it
        SetTimer,    // (re)start timer `timer` at `ms`
        KillTimer,   // stop timer `timer`
        HideWindow,  // hide the window
        MarkClosed,  // the popup has gone: IsClosed() turns true
        ReplaceText  // the new text takes the place of the one on screen
    };
    Kind kind = Kind::MoveTo;
    PopupRect rect;
    std::uintptr_t timer = 0;
    int ms = 0;

    bool operator==(const TimelineCommand& o) const {
        return kind == o.kind && rect == o.rect && timer == o.timer && ms == o.ms;
    }
};
using TimelineCommands = std::vector<TimelineCommand>;

class CPopupTimeline {
public:
    // A new text: whatever is on screen goes at once with its timers, and the
    // window starts again from `start` (zero size at the taskbar's edge).
    // `delayMs` is the time before the first slide step; 0 (or less) takes it
    // at once.
    TimelineCommands Show(const SlideStart& start, const PopupMetrics& metrics, int delayMs);

    // Timer `id` went off.
    TimelineCommands TimerFired(std::uintptr_t id);

    // A click on the popup: it goes at once and is closed.
    TimelineCommands Click();

    // Stop the animation and hide the window; closed stays as it is.
    TimelineCommands Hide();

    // A new text for the message on screen (or waiting to come out): it takes
    // the old one's place and the slide and the display time go on as they
    // were. Nothing when no message is on screen.
    TimelineCommands Update() const;

    TimelinePhase Phase() const { return m_phase; }
    // The window's rectangle as far as the slide has gone.
    const PopupRect& Rect() const { return m_rect; }

private:
    void HideInto(TimelineCommands& out);
    void SlideInInto(TimelineCommands& out);

    TimelinePhase m_phase = TimelinePhase::Hidden;
    PopupRect m_rect;
    SlideDirection m_direction = SlideDirection::Up;
    PopupMetrics m_metrics;
};

}  // namespace popup
