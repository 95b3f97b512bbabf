#include "alerts/NotificationPacing.h"

#include <algorithm>

#include "alerts/AlertPolicy.h"
#include "notify/PopupLayout.h"

namespace alerts {

namespace {

// The start of text that fits in maxBytes, on a whole character by cut (on
// any byte when cut is empty).
std::string CutToFit(const std::string& text, std::size_t maxBytes, const CharCutFn& cut) {
    const std::size_t keep = cut ? std::min(cut(text, maxBytes), maxBytes) : maxBytes;
    return text.substr(0, keep);
}

}  // namespace

ShellNotificationText NotificationFor(const std::string& alert, const CharCutFn& cut) {
    ShellNotificationText n;
    // The same split as the popup's: an unknown word before a colon is not shown either.
    const popup::KindAndMessage parts = popup::SplitKindWord(alert);
    n.text = CutToFit(parts.message, kNotificationTextMax, cut);
    switch (KindOf(alert)) {
        case Kind::Error: n.icon = NotificationIcon::Error; break;
        case Kind::Warning: n.icon = NotificationIcon::Warning; break;
        case Kind::Success: n.icon = NotificationIcon::TrayPicture; break;
        default: n.icon = NotificationIcon::Info; break;
    }
    return n;
}

std::string NotificationTitle(const std::string& productTitle, const CharCutFn& cut) {
    return CutToFit(productTitle, kNotificationTitleMax, cut);
}

void CNotificationPacer::Given(std::int64_t nowMs) {
    m_busy = true;
    m_givenAt = nowMs;
}

bool CNotificationPacer::IsFree(std::int64_t nowMs) const {
    // A clock that reads earlier than the hand-over cannot be trusted to
    // count the turn down: the turn is over rather than never.
    return !m_busy || nowMs - m_givenAt >= kNotificationTurnMs || nowMs < m_givenAt;
}

std::uint32_t CNotificationPacer::WaitMs(std::int64_t nowMs) const {
    if (IsFree(nowMs)) return kForever;
    return static_cast<std::uint32_t>(kNotificationTurnMs - (nowMs - m_givenAt));
}

}  // namespace alerts
