#include "notify/MsgWnd.h"

#include <cstddef>
#include <string>
#include <vector>

#include "branding/KVCustomMessages.h"
#include "control/CatalogueText.h"
#include "framework/DisplaySettings.h"
#include "notify/KindGlyph.h"
#include "notify/PopupAccessible.h"
#include "notify/PopupKind.h"

namespace {

// Requests posted to the window's own thread by ShowMessage / HideMessage
// called elsewhere. They carry nothing: the text waits in the object's slot.
constexpr UINT kShowPendingMessage = WM_APP + 0x31;
constexpr UINT kHideRequestMessage = WM_APP + 0x32;
constexpr UINT kUpdatePendingMessage = WM_APP + 0x33;

const char kClassName[] = "KVTrayMsgWnd";

// The metrics record as it was before Vista added iPaddedBorderWidth: older
// systems reject the longer record, and nothing here needs the extra field.
constexpr UINT kMetricsSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
static_assert(kMetricsSize == 340, "the pre-Vista NONCLIENTMETRICSA is 340 bytes");

COLORREF ToColorRef(const popup::PopupRgb& c) { return RGB(c.red, c.green, c.blue); }

// A font from the system's non-client metrics; the GUI default font when the
// metrics cannot be read, so a paint never runs without a font.
template <typename Adjust>
HFONT CreateMetricsFont(LOGFONTA NONCLIENTMETRICSA::*which, Adjust adjust) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = kMetricsSize;
    if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, kMetricsSize, &metrics, 0))
        return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA lf = metrics.*which;
    adjust(lf);
    HFONT font = ::CreateFontIndirectA(&lf);
    return font ? font : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

// BeginPaint / EndPaint.
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) : m_hwnd(hwnd) { m_dc = ::BeginPaint(hwnd, &m_ps); }
    ~PaintScope() { ::EndPaint(m_hwnd, &m_ps); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return m_dc; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc = nullptr;
};

// GetWindowDC / ReleaseDC: the whole window, border included.
class WindowDc {
public:
    explicit WindowDc(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetWindowDC(hwnd)) {}
    ~WindowDc() {
        if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC dc() const { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// Selects an object into a DC and puts the previous one back.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) : m_dc(dc), m_old(::SelectObject(dc, obj)) {}
    ~SelectGuard() {
        if (m_old && m_old != HGDI_ERROR) ::SelectObject(m_dc, m_old);
    }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

void Fill(HDC dc, int x, int y, int width, int height, COLORREF colour) {
    UniqueGdiObject brush(::CreateSolidBrush(colour));
    const RECT r{x, y, x + width, y + height};
    ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

}  // namespace

KV_BEGIN_MESSAGE_MAP(CMsgWnd, CWnd)
    KV_ON_MESSAGE(WM_TIMER, OnTimer)
    KV_ON_MESSAGE(WM_PAINT, OnPaint)
    KV_ON_MESSAGE(WM_ERASEBKGND, OnEraseBkgnd)
    KV_ON_MESSAGE(WM_MOUSEACTIVATE, OnMouseActivate)
    KV_ON_MESSAGE(WM_LBUTTONUP, OnLButtonUp)
    KV_ON_MESSAGE(kShowPendingMessage, OnShowPending)
    KV_ON_MESSAGE(kHideRequestMessage, OnHideRequest)
    KV_ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
    KV_ON_MESSAGE(WM_SYSCOLORCHANGE, OnSettingChange)
    KV_ON_MESSAGE(kUpdatePendingMessage, OnUpdatePending)
    KV_ON_MESSAGE(WM_GETOBJECT, OnGetObject)
KV_END_MESSAGE_MAP()

const char* CMsgWnd::RegisterClassOnce() {
    // Registered here rather than through the application object: the
    // process-wide popup is built before WinMain, when the application has no
    // instance handle yet; the module handle of the executable is the same one.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CWnd::StaticWndProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        // A hand over the popup says "click me": a click closes it.
        wc.hCursor = ::LoadCursorA(nullptr, IDC_HAND);
        wc.lpszClassName = kClassName;
        return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered ? kClassName : nullptr;
}

CMsgWnd::CMsgWnd() {
    UseDpi(GetTaskbarDpi());

    // Hidden, with a thin border, and a tool window so that it never gets a
    // taskbar button.
    if (const char* cls = RegisterClassOnce())
        CreateEx(WS_EX_TOOLWINDOW, cls, "", WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr);
    m_closed = true;
}

CMsgWnd::~CMsgWnd() {
    // The window goes before the fonts it paints with.
    DestroyWindow();
}

void CMsgWnd::UseDpi(UINT dpi) {
    if (m_bodyFont && m_titleFont && m_metrics.dpi == static_cast<int>(dpi)) return;
    m_metrics = popup::GetPopupMetrics(static_cast<int>(dpi));
    // Fonts made for the density rather than stretched: the system's metrics
    // are given for the system DPI, which the taskbar's monitor need not have.
    const int systemDpi = static_cast<int>(GetSystemDpi());
    const int height = m_metrics.titleFontHeight;
    m_bodyFont.reset(CreateMetricsFont(&NONCLIENTMETRICSA::lfStatusFont, [&](LOGFONTA& lf) {
        lf.lfHeight = ::MulDiv(lf.lfHeight, m_metrics.dpi, systemDpi);
    }));
    m_titleFont.reset(CreateMetricsFont(&NONCLIENTMETRICSA::lfMessageFont, [&](LOGFONTA& lf) {
        lf.lfHeight = height;
        lf.lfWeight = FW_BOLD;
        lf.lfUnderline = FALSE;
    }));
}

bool CMsgWnd::OnOwnThread() const {
    return m_hWnd && ::GetWindowThreadProcessId(m_hWnd, nullptr) == ::GetCurrentThreadId();
}

void CMsgWnd::SetWindowText(const CString& text) {
    if (m_hWnd) ::SetWindowTextA(m_hWnd, text.c_str());
}

void CMsgWnd::Show(CString text, int delay, bool followed) {
    if (!m_hWnd) {
        // No window could be made: nothing will ever show, so never "open".
        if (followed) {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            m_followedEnd = FollowedEnd::CutShort;
        }
        return;
    }
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // A followed text still in the slot never comes out now. One on
        // screen is judged when this text takes its place (ApplyPendingShow).
        if (m_followedEnd == FollowedEnd::Open && m_followedInSlot) m_followedEnd = FollowedEnd::CutShort;
        if (followed) {
            m_followedEnd = FollowedEnd::Open;
            m_followedInSlot = true;
        }
        m_pending.text = std::move(text);
        m_pending.delay = delay;
        m_pending.followed = followed;
        m_hasPending = true;
        m_closed = false;
    }
    if (OnOwnThread()) {
        ApplyPendingShow();
        return;
    }
    if (!::PostMessageA(m_hWnd, kShowPendingMessage, 0, 0)) {
        // The window's thread will never see this request (window gone, queue
        // full): report the popup closed so that callers waiting for it go on.
        {
            std::lock_guard<std::mutex> guard(m_pendingLock);
            m_hasPending = false;
            m_closed = true;
            if (m_followedEnd == FollowedEnd::Open && m_followedInSlot) m_followedEnd = FollowedEnd::CutShort;
        }
        if (auto handler = m_closedHandler.load()) handler();
    }
}

CMsgWnd::FollowedEnd CMsgWnd::FollowedEndNow() const {
    std::lock_guard<std::mutex> guard(m_pendingLock);
    return m_followedEnd;
}

LRESULT CMsgWnd::OnShowPending(WPARAM, LPARAM) {
    ApplyPendingShow();
    return 0;
}

void CMsgWnd::ApplyPendingShow() {
    PendingShow request;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        // Several requests may have been posted before this thread got to
        // them: only the latest text counts, the rest find the slot empty.
        if (!m_hasPending) return;
        request = std::move(m_pending);
        m_hasPending = false;
        if (m_followedEnd == FollowedEnd::Open && !m_followedInSlot) {
            // The followed text on screen gives way: seen when its display
            // time was already over, cut short before that.
            m_followedEnd = m_timeline.Phase() == popup::TimelinePhase::SlidingOut ? FollowedEnd::Seen
                                                                                    : FollowedEnd::CutShort;
        }
        if (request.followed) m_followedInSlot = false;
    }
    SetBody(request.text);
    StartSlide(request.delay);
}

void CMsgWnd::SetBody(const CString& text) {
    const popup::KindAndMessage parts = popup::SplitKindWord(text);
    // The kind word is never shown as such: it tints the body and picks the
    // title's glyph, and a screen reader hears it in people's words.
    m_bodyColour = ToColorRef(popup::GetKindTint(parts.kind));
    m_kind = popup::PopupKindOf(parts.kind);
    m_body = FormatBody(parts.message);
    const int wordId = popup::KindWordMessageId(m_kind);
    SetWindowText(popup::AccessibleName(wordId ? CatalogueText(wordId) : std::string(), parts.message));
}

void CMsgWnd::UpdateMessage(CString text) {
    if (!m_hWnd) return;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        m_update = std::move(text);
        m_hasUpdate = true;
    }
    if (OnOwnThread())
        ApplyPendingUpdate();
    else
        ::PostMessageA(m_hWnd, kUpdatePendingMessage, 0, 0);
}

LRESULT CMsgWnd::OnUpdatePending(WPARAM, LPARAM) {
    ApplyPendingUpdate();
    return 0;
}

void CMsgWnd::ApplyPendingUpdate() {
    CString text;
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        if (!m_hasUpdate) return;
        text = std::move(m_update);
        m_hasUpdate = false;
        // A show request still in the slot is newer than the popup on screen.
        if (m_hasPending) return;
    }
    Carry(m_timeline.Update(), &text);
}

void CMsgWnd::StartSlide(int delay) {
    // The taskbar may have moved to a monitor of another density, or the
    // user changed the scaling, since the last text.
    UseDpi(GetTaskbarDpi());

    RECT work{};
    if (!::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        work = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    const popup::SlideStart start =
        popup::GetSlideStart({work.left, work.top, work.right, work.bottom}, ::GetSystemMetrics(SM_CYSCREEN), m_metrics);
    // Any message on screen goes at once, with its timers, before the new one starts.
    Carry(m_timeline.Show(start, m_metrics, delay));
}

void CMsgWnd::HideMessage() {
    if (!m_hWnd) return;
    if (OnOwnThread())
        HideNow();
    else
        ::PostMessageA(m_hWnd, kHideRequestMessage, 0, 0);
}

LRESULT CMsgWnd::OnHideRequest(WPARAM, LPARAM) {
    HideNow();
    return 0;
}

void CMsgWnd::HideNow() { Carry(m_timeline.Hide()); }

void CMsgWnd::Carry(const popup::TimelineCommands& commands, const CString* text) {
    using Kind = popup::TimelineCommand::Kind;
    for (const popup::TimelineCommand& c : commands) {
        switch (c.kind) {
        case Kind::ShowAt:
            Place(c.rect, HWND_TOPMOST, SWP_SHOWWINDOW);
            // Shown without the focus, so a screen reader learns of it only by the event.
            AnnouncePopupAlert(m_hWnd);
            break;
        case Kind::MoveTo: Place(c.rect, nullptr, SWP_NOZORDER); break;
        case Kind::SetTimer: ::SetTimer(m_hWnd, c.timer, static_cast<UINT>(c.ms), nullptr); break;
        case Kind::KillTimer: ::KillTimer(m_hWnd, c.timer); break;
        case Kind::HideWindow: ::ShowWindow(m_hWnd, SW_HIDE); break;
        case Kind::MarkClosed: MarkClosed(); break;
        case Kind::ReplaceText:
            if (text) {
                SetBody(*text);
                ::InvalidateRect(m_hWnd, nullptr, FALSE);
                AnnouncePopupNameChange(m_hWnd);
            }
            break;
        }
    }
}

void CMsgWnd::MarkClosed() {
    // A text handed over by another thread and not yet taken keeps the popup
    // open: the caller that handed it over is waiting for that one to close.
    {
        std::lock_guard<std::mutex> guard(m_pendingLock);
        if (m_hasPending) return;
        m_closed = true;
        // Closed by its own time or by a click: the text on screen was seen.
        if (m_followedEnd == FollowedEnd::Open && !m_followedInSlot) m_followedEnd = FollowedEnd::Seen;
    }
    if (auto handler = m_closedHandler.load()) handler();
}

void CMsgWnd::Place(const popup::PopupRect& r, HWND insertAfter, UINT flags) {
    ::SetWindowPos(m_hWnd, insertAfter, r.left, r.top, r.Width(), r.Height(), flags | SWP_NOACTIVATE);
}

LRESULT CMsgWnd::OnTimer(WPARAM id, LPARAM) {
    Carry(m_timeline.TimerFired(id));
    return 0;
}

LRESULT CMsgWnd::OnEraseBkgnd(WPARAM, LPARAM) {
    return TRUE;  // the paint covers every pixel
}

LRESULT CMsgWnd::OnGetObject(WPARAM wParam, LPARAM lParam) { return AnswerPopupGetObject(m_hWnd, wParam, lParam); }

LRESULT CMsgWnd::OnMouseActivate(WPARAM, LPARAM) {
    // A click only closes the popup: it must not take the focus from the
    // program the user is working in.
    return MA_NOACTIVATE;
}

LRESULT CMsgWnd::OnLButtonUp(WPARAM, LPARAM) {
    Carry(m_timeline.Click());
    return 0;
}

LRESULT CMsgWnd::OnSettingChange(WPARAM, LPARAM) {
    // High contrast switched on or off, or the colours it uses changed: the
    // next paint asks again, so a popup on screen is painted anew.
    if (m_hWnd && ::IsWindowVisible(m_hWnd)) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    }
    return 0;
}

void CMsgWnd::DrawKindGlyph(HDC dc, const popup::PopupRect& box, COLORREF ink, bool tinted) const {
    if (tinted) {
        // The kind's tint behind the mark, as in the Recent alerts list.
        Fill(dc, box.left, box.top, box.Width(), box.Height(), m_bodyColour);
    }
    // The same glyph as the Recent alerts list's, from the one drawing of it.
    ::DrawKindGlyph(dc, box.left, box.top, box.Width(), popup::KindWordOf(m_kind), ink);
}

LRESULT CMsgWnd::OnPaint(WPARAM, LPARAM) {
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    const std::string title = branding.GetProductTitle();
    // In high contrast the system's colours replace the branding and the
    // kind's tint: the title bar and the frame as a highlight, the body as a
    // window with its text.
    const bool highContrast = IsHighContrastOn();
    const COLORREF popupColour =
        highContrast ? ::GetSysColor(COLOR_HIGHLIGHT)
                     : ToColorRef(popup::GetTitleColour(branding.GetPopupRed(), branding.GetPopupGreen(),
                                                        branding.GetPopupBlue()));
    const COLORREF titleText = highContrast ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(255, 255, 255);
    const COLORREF bodyColour = highContrast ? ::GetSysColor(COLOR_WINDOW) : m_bodyColour;
    const COLORREF bodyText = highContrast ? ::GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0);
    const popup::PopupMetrics& m = m_metrics;

    PaintScope paint(m_hWnd);
    HDC dc = paint.dc();
    if (!dc) return 0;

    // Client coordinates: the window has a 1-pixel border, so the right and
    // bottom few pixels of these fills fall outside and are clipped.
    Fill(dc, 0, 0, m.fullWidth, m.titleHeight, popupColour);
    Fill(dc, 0, m.titleHeight, m.fullWidth, m.bottomStripTop - m.titleHeight, bodyColour);

    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, titleText);
    // The system icon size for this density, as DrawIcon takes at 96 DPI.
    if (m_icon) {
        const int size = GetSystemMetricForDpi(SM_CXICON, static_cast<UINT>(m.dpi));
        ::DrawIconEx(dc, m.iconX, m.iconY, m_icon, size, size, 0, nullptr, DI_NORMAL);
    }
    {
        SelectGuard font(dc, m_titleFont.get());
        popup::PopupRect textRect = m.titleText;
        if (m_kind != popup::PopupKind::None) {
            SIZE extent{};
            ::GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &extent);
            const popup::TitleLayout layout = popup::LayOutTitle(m, extent.cx);
            textRect = layout.text;
            // In high contrast the glyph alone tells the kind, in the title's text colour.
            DrawKindGlyph(dc, layout.glyph, highContrast ? titleText : RGB(40, 40, 40), !highContrast);
        }
        RECT r{textRect.left, textRect.top, textRect.right, textRect.bottom};
        ::DrawTextA(dc, title.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    }
    ::SetTextColor(dc, bodyText);
    {
        SelectGuard font(dc, m_bodyFont.get());
        RECT r{m.bodyText.left, m.bodyText.top, m.bodyText.right, m.bodyText.bottom};
        // Wrapped at word boundaries; a word longer than the line (a long
        // path) is broken inside the line instead of running off the edge.
        ::DrawTextA(dc, m_body.c_str(), -1, &r, DT_WORDBREAK | DT_EDITCONTROL);
    }
    Fill(dc, 0, m.bottomStripTop, m.fullWidth, m.fullHeight - 1, popupColour);

    // The border in the popup colour over the system's thin black one.
    UniqueGdiObject pen(::CreatePen(PS_INSIDEFRAME, ::GetSystemMetrics(SM_CXBORDER) * m.border, popupColour));
    WindowDc window(m_hWnd);
    if (window.dc() && pen) {
        SelectGuard selectPen(window.dc(), pen.get());
        SelectGuard selectBrush(window.dc(), ::GetStockObject(NULL_BRUSH));
        ::Rectangle(window.dc(), 0, 0, m.fullWidth, m.fullHeight);
    }
    return 0;
}
