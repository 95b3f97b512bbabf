#pragma once
// Alerts given to the shell as the tray icon's notification (a toast on
// Windows 10 and 11, a balloon before): what the shell is given for one alert,
// and when the next one may follow. Portable: the clock is passed in.
//
// One notification at a time: the next is given once the shell reports the
// previous one gone (hidden, timed out, clicked) or after kNotificationTurnMs,
// whichever comes first. The time limit is what paces them where the shell
// reports nothing (Wine's notification area sends no such report).
#include <cstdint>
#include <string>

#include "alerts/AlertAttention.h"

namespace alerts {

constexpr std::int64_t kNotificationTurnMs = 10000;
// The longest text the shell's record holds (256 with its terminating zero).
constexpr std::size_t kNotificationTextMax = 255;
// The longest title it holds (64 with its terminating zero).
constexpr std::size_t kNotificationTitleMax = 63;

// The icon the shell shows with the notification: its own error, warning
// and information pictures, or the tray's own picture (for a success).
enum class NotificationIcon { Error, Warning, Info, TrayPicture };

struct ShellNotificationText {
    std::string text;
    NotificationIcon icon = NotificationIcon::Info;
};

// The notification for an alert ("KIND:message"): the message as the popup
// shows it, cut to kNotificationTextMax bytes on a whole character of the
// shell's code page (cut, as the tooltip's line is cut; bytes when empty); a
// text without one of the four kind words counts as information.
ShellNotificationText NotificationFor(const std::string& alert, const CharCutFn& cut);

// The notification's title (the product title, which the branding may make
// long): cut to kNotificationTitleMax bytes as the text is.
std::string NotificationTitle(const std::string& productTitle, const CharCutFn& cut);

class CNotificationPacer {
public:
    // A notification was handed to the shell at `nowMs`.
    void Given(std::int64_t nowMs);
    // The shell reported the notification gone.
    void ShellReportedGone() { m_busy = false; }
    // True when the next notification may be given.
    bool IsFree(std::int64_t nowMs) const;
    // Milliseconds until IsFree turns true by itself; kForever when it is
    // free already (then only a new hand-over changes it).
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;
    std::uint32_t WaitMs(std::int64_t nowMs) const;

private:
    bool m_busy = false;
    std::int64_t m_givenAt = 0;
};

}  // namespace alerts
