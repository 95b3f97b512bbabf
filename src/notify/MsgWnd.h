#pragma once
// The popup message window: a small borderless-looking window that slides out
// of the screen edge next to the taskbar, stays five seconds and slides back,
// or goes at once on a click. One text at a time; a new text replaces the one
// on screen and starts again from zero size.
//
// Thread rules: the window belongs to the thread that constructed the object
// (the main thread: the process-wide popup is built during static
// initialisation). Its timers and painting run there.
//   - ShowMessage and HideMessage may be called from any thread. From another
//     thread they leave the request in a locked slot and post a notification
//     to the window's thread; no pointer travels in a message.
//   - IsClosed may be called from any thread; a waiting thread can also be
//     woken by the closed handler instead of polling.
//   - SetIcon, SetWindowText and everything else: the window's thread only.
#include "framework/Framework.h"
#include "framework/Handles.h"
#include "notify/PopupKind.h"
#include "notify/PopupLayout.h"
#include "notify/PopupTimeline.h"

#include <atomic>
#include <mutex>
#include <utility>

class CMsgWnd : public CWnd {
public:
    // Creates the fonts and the hidden window. Works before WinMain runs.
    CMsgWnd();
    ~CMsgWnd() override;

    // Shows `text` ("KIND:message" or a bare message). `delay` is the time in
    // milliseconds before the first slide step; 0 takes it at once. From the
    // moment this returns, IsClosed() is false until the popup has gone.
    void ShowMessage(CString text, int delay) { Show(std::move(text), delay, false); }

    // How the text of the last ShowFollowed call fared.
    enum class FollowedEnd {
        Open,      // waiting to come out or on screen
        Seen,      // it stayed its whole display time, or the user clicked it
        CutShort,  // another text took its place first, or it never came out
    };
    // ShowMessage for a text whose fate the caller wants to know (an alert,
    // which counts as seen only when it was); ask FollowedEndNow once
    // IsClosed() is true. Any thread.
    void ShowFollowed(CString text, int delay) { Show(std::move(text), delay, true); }
    FollowedEnd FollowedEndNow() const;

    // Replaces the text of the message on screen (a repeat count that grew)
    // without starting its slide or its display time again. Any thread; it
    // changes nothing when no message is on screen or a newer one waits.
    void UpdateMessage(CString text);

    // True while no message is on screen (also before the first one).
    bool IsClosed() const { return m_closed.load(); }

    // Called on the window's thread each time IsClosed() turns true (slide-out
    // over, click). Must be quick and safe from any thread (e.g. SetEvent).
    void SetClosedHandler(void (*handler)()) { m_closedHandler = handler; }

    // Stops the animation and hides the window; does not change IsClosed().
    void HideMessage();

    // The icon drawn at the left of the title bar, at the system icon size
    // for the popup's DPI; not owned. Does not repaint.
    void SetIcon(HICON icon) { m_icon = icon; }

    // The lengths the popup is laid out with now: those of the DPI of the
    // taskbar's monitor when the last text was shown (or at construction).
    const popup::PopupMetrics& Metrics() const { return m_metrics; }
    // The fonts created for that DPI (for inspection; owned by the popup).
    HFONT TitleFont() const { return static_cast<HFONT>(m_titleFont.get()); }
    HFONT BodyFont() const { return static_cast<HFONT>(m_bodyFont.get()); }
    // Lengths and fonts for this DPI (taken again from the taskbar's monitor
    // at the next text). Public so that a test can give the popup a DPI other
    // than the system's, which Wine never reports.
    void UseDpi(UINT dpi);

    // The window text: the product title at start-up; later the popup's
    // accessible name, the kind's word and the message ("Error: Backup
    // failed"), or the message alone without a kind word.
    void SetWindowText(const CString& text);

    // Lays a message out for the six-line body.
    static CString FormatBody(const CString& message) { return popup::FormatBody(message); }

    // Window timers.
    static constexpr UINT_PTR kSlideInTimer = popup::kSlideInTimer;
    static constexpr UINT_PTR kDisplayTimer = popup::kDisplayTimer;
    static constexpr UINT_PTR kSlideOutTimer = popup::kSlideOutTimer;

private:
    KV_DECLARE_MESSAGE_MAP(CMsgWnd)

    struct PendingShow {
        CString text;
        int delay = 0;
        bool followed = false;
    };

    void Show(CString text, int delay, bool followed);

    static const char* RegisterClassOnce();
    bool OnOwnThread() const;
    void ApplyPendingShow();
    // The body's text and tint from a "KIND:message" text.
    void SetBody(const CString& text);
    void StartSlide(int delay);
    void HideNow();
    // Does what the timeline says, in its order. `text` is the new text for a
    // ReplaceText command (an update).
    void Carry(const popup::TimelineCommands& commands, const CString* text = nullptr);
    void MarkClosed();
    void Place(const popup::PopupRect& r, HWND insertAfter, UINT flags);

    LRESULT OnTimer(WPARAM id, LPARAM);
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnMouseActivate(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnShowPending(WPARAM, LPARAM);
    LRESULT OnHideRequest(WPARAM, LPARAM);
    LRESULT OnSettingChange(WPARAM, LPARAM);
    LRESULT OnUpdatePending(WPARAM, LPARAM);
    LRESULT OnGetObject(WPARAM, LPARAM);
    // The kind's glyph in `box`: `ink` strokes, on the kind's tint when `tinted`.
    void DrawKindGlyph(HDC dc, const popup::PopupRect& box, COLORREF ink, bool tinted) const;
    void ApplyPendingUpdate();

    COLORREF m_bodyColour = RGB(255, 255, 255);
    popup::PopupKind m_kind = popup::PopupKind::None;
    CString m_body;  // the laid-out message the body shows
    HICON m_icon = nullptr;
    UniqueGdiObject m_bodyFont;
    UniqueGdiObject m_titleFont;
    std::atomic<bool> m_closed{true};
    std::atomic<void (*)()> m_closedHandler{nullptr};
    popup::PopupMetrics m_metrics;
    // The start delay, the slide, the display time: when what happens.
    popup::CPopupTimeline m_timeline;

    // The request a ShowMessage call left for the window's thread.
    mutable std::mutex m_pendingLock;
    bool m_hasPending = false;
    PendingShow m_pending;
    bool m_hasUpdate = false;
    CString m_update;
    // The followed text: still in the slot, or taken by the window's thread,
    // and how it ended. Under m_pendingLock.
    bool m_followedInSlot = false;
    FollowedEnd m_followedEnd = FollowedEnd::Seen;
};
