#pragma once
// Where an alert that pops up is shown: the classic sliding popup, or, when
// the user chose "Show as Windows notifications", the tray icon's own
// notification (a toast in the notification center on Windows 10 and 11, a
// balloon before), one at a time as CNotificationPacer paces them. When the
// shell refuses the notification (no icon, or the icon is being added again
// after the shell restarted) the alert falls back to the classic popup.
//
// Thread rules: every operation may be called from any thread (the alert
// display thread shows, updates and asks; the main thread shows the start-up
// notice, changes the style and passes on the shell's reports; the start-up
// notice's state is a single atomic value). One lock
// guards the pacing, held only for its reads and changes;
// a second one keeps two hand-overs from overlapping. Neither is held while
// a window runs, and the state's lock never while the shell is called. The
// tray window's thread never waits for the second: while another hand-over
// runs, its alert goes to the classic popup.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "alerts/NotificationPacing.h"
#include "framework/Win.h"

// The stored preference `PopupStyle` (DWORD) beside the other popup preferences.
enum class PopupStyle : DWORD { Classic = 0, Notifications = 1 };

// Missing or unknown values are the classic popup.
PopupStyle ReadPopupStyle(const std::string& productName);
bool WritePopupStyle(const std::string& productName, PopupStyle style);

class CAlertSurface {
public:
    // The stored choice, read afresh each time.
    PopupStyle GetStyle();
    // Saves the choice (only its own value); it holds from the next alert on.
    void SetStyle(PopupStyle style);

    // Shows "KIND:message" the chosen way. `popupDelay` is the classic
    // popup's delay before its first slide step.
    void Show(const std::string& text, int popupDelay) { ShowAs(text, popupDelay, false); }
    // The alert display thread's alert, whose end it asks AlertWasSeen about
    // once IsClosed() is true: false when it was cut short (the classic popup
    // replaced before its display time was over).
    void ShowAlert(const std::string& text) { ShowAs(text, 1, true); }
    bool AlertWasSeen();

    // The start-up notice, or word that there is none this time (alerts
    // off). Alerts wait for it: MayShowAlert is false until the notice has
    // been decided and, when shown, has gone.
    void ShowStartupNotice(const std::string& text);
    void NoStartupNotice();
    bool MayShowAlert();
    // A merged repeat's new text: the classic popup on screen shows it; a
    // notification already given stays as the shell shows it (a new one would
    // be a second toast in the notification center).
    void Update(const std::string& text);
    // True when the next alert may be shown: the classic popup closed, or
    // the notification's turn over.
    bool IsClosed();
    // How long the alert display thread may sleep before IsClosed turns true
    // by itself (INFINITE when only a wake-up can change it).
    DWORD WaitMs();

    // A report of the shell on the icon's notification (NIN_BALLOONHIDE,
    // NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK), on the tray window's thread.
    // A click opens the Recent alerts window.
    void OnShellNote(UINT note);

private:
    enum class Startup { Awaited, NoticeOut, Over };

    static std::int64_t NowMs();
    void ShowAs(const std::string& text, int popupDelay, bool followed);

    std::mutex m_showLock;
    std::mutex m_lock;
    bool m_lastOnShell = false;  // the last alert went to the shell, not the popup
    std::atomic<Startup> m_startup{Startup::Awaited};
    alerts::CNotificationPacer m_pacer;
};

// Passes the shell's report on to TheAlertSurface() (the tray's handler).
void OnShellNotificationNote(UINT note);

// The process-wide one; made on first use and never destroyed (the alert
// display thread may use it while static objects are torn down at exit).
CAlertSurface& TheAlertSurface();
