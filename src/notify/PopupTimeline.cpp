#include "notify/PopupTimeline.h"

namespace popup {

namespace {

TimelineCommand Place(TimelineCommand::Kind kind, const PopupRect& rect) {
    TimelineCommand c;
    c.kind = kind;
    c.rect = rect;
    return c;
}

TimelineCommand Timer(TimelineCommand::Kind kind, std::uintptr_t timer, int ms = 0) {
    TimelineCommand c;
    c.kind = kind;
    c.timer = timer;
    c.ms = ms;
    return c;
}

TimelineCommand Just(TimelineCommand::Kind kind) {
    TimelineCommand c;
    c.kind = kind;
    return c;
}

}  // namespace

void CPopupTimeline::HideInto(TimelineCommands& out) {
    out.push_back(Timer(TimelineCommand::Kind::KillTimer, kSlideInTimer));
    out.push_back(Timer(TimelineCommand::Kind::KillTimer, kDisplayTimer));
    out.push_back(Timer(TimelineCommand::Kind::KillTimer, kSlideOutTimer));
    out.push_back(Just(TimelineCommand::Kind::HideWindow));
    m_phase = TimelinePhase::Hidden;
}

TimelineCommands CPopupTimeline::Show(const SlideStart& start, const PopupMetrics& metrics, int delayMs) {
    TimelineCommands out;
    HideInto(out);
    m_rect = start.rect;
    m_direction = start.direction;
    m_metrics = metrics;
    m_phase = TimelinePhase::Waiting;
    // A negative delay would be a timer of about 49 days.
    if (delayMs > 0)
        out.push_back(Timer(TimelineCommand::Kind::SetTimer, kSlideInTimer, delayMs));
    else
        SlideInInto(out);
    return out;
}

void CPopupTimeline::SlideInInto(TimelineCommands& out) {
    const SlideStep step = SlideInStep(m_rect, m_direction, m_metrics);
    m_rect = step.rect;
    switch (step.action) {
    case SlideAction::Show:
        // The first step replaces the start delay with the step pace.
        out.push_back(Timer(TimelineCommand::Kind::KillTimer, kSlideInTimer));
        out.push_back(Timer(TimelineCommand::Kind::SetTimer, kSlideInTimer, kStepIntervalMs));
        m_phase = TimelinePhase::SlidingIn;
        out.push_back(Place(TimelineCommand::Kind::ShowAt, m_rect));
        break;
    case SlideAction::FullyOut:
        // The display time counts from here, not from the text's arrival.
        out.push_back(Timer(TimelineCommand::Kind::KillTimer, kSlideInTimer));
        out.push_back(Timer(TimelineCommand::Kind::SetTimer, kDisplayTimer, kDisplayTimeMs));
        m_phase = TimelinePhase::Shown;
        out.push_back(Place(TimelineCommand::Kind::MoveTo, m_rect));
        break;
    default:
        out.push_back(Place(TimelineCommand::Kind::MoveTo, m_rect));
        break;
    }
}

TimelineCommands CPopupTimeline::TimerFired(std::uintptr_t id) {
    TimelineCommands out;
    switch (id) {
    case kSlideInTimer:
        if (m_phase == TimelinePhase::Waiting || m_phase == TimelinePhase::SlidingIn) SlideInInto(out);
        break;
    case kDisplayTimer:
        if (m_phase != TimelinePhase::Shown) break;
        out.push_back(Timer(TimelineCommand::Kind::KillTimer, kDisplayTimer));
        out.push_back(Timer(TimelineCommand::Kind::SetTimer, kSlideOutTimer, kStepIntervalMs));
        m_phase = TimelinePhase::SlidingOut;
        break;
    case kSlideOutTimer: {
        if (m_phase != TimelinePhase::SlidingOut) break;
        const SlideStep step = SlideOutStep(m_rect, m_direction, m_metrics);
        m_rect = step.rect;
        if (step.action == SlideAction::Gone) {
            HideInto(out);
            out.push_back(Just(TimelineCommand::Kind::MarkClosed));
        } else {
            out.push_back(Place(TimelineCommand::Kind::MoveTo, m_rect));
        }
        break;
    }
    default:
        break;
    }
    return out;
}

TimelineCommands CPopupTimeline::Click() {
    TimelineCommands out;
    HideInto(out);
    out.push_back(Just(TimelineCommand::Kind::MarkClosed));
    return out;
}

TimelineCommands CPopupTimeline::Hide() {
    TimelineCommands out;
    HideInto(out);
    return out;
}

TimelineCommands CPopupTimeline::Update() const {
    if (m_phase == TimelinePhase::Hidden) return {};
    return {Just(TimelineCommand::Kind::ReplaceText)};
}

}  // namespace popup
