#include "app/SystemTray.h"

#include <cstring>

#include "app/ShellCodePage.h"
#include "app/TrayMark.h"

#include "branding/KVCustomMessages.h"
#include "control/CatalogueText.h"
#include "framework/Handles.h"
#include "notify/MsgWnd.h"
#include "resource.h"

// Holds the shell record's lock; the outermost release runs the work the
// window's thread left meanwhile, so that work never waits for a free lock.
class CSystemTray::ShellLock {
public:
    explicit ShellLock(const CSystemTray& tray) : m_tray(const_cast<CSystemTray&>(tray)) {
        m_tray.m_lock.lock();
        ++m_tray.m_holds;
    }
    ~ShellLock() {
        const bool outermost = --m_tray.m_holds == 0;
        m_tray.m_lock.unlock();
        // The release before the look at the work, as the window's thread
        // records its work before it tries the lock: one of the two sees the other.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (outermost) m_tray.RunLeftWork();
    }
    ShellLock(const ShellLock&) = delete;
    ShellLock& operator=(const ShellLock&) = delete;

private:
    CSystemTray& m_tray;
};

namespace {

static_assert(kTrayIconId == IDR_TRAY_MENU, "the icon ID names the popup menu too");

// The record's size for the layout of version 5.0 of the shell (488 bytes on
// 32-bit Windows): every shell since then accepts it, and no field after it
// is used.
constexpr DWORD kNotifyRecordSize = NOTIFYICONDATAA_V2_SIZE;

// The menu's first (and only) popup, or nothing.
HMENU FirstSubMenu(const UniqueMenu& menu) { return menu ? ::GetSubMenu(menu.get(), 0) : nullptr; }

UniqueMenu LoadTrayMenu(UINT id) { return UniqueMenu(::LoadMenuA(AfxGetInstanceHandle(), MAKEINTRESOURCEA(id))); }

// Copies text into the record's tooltip, cut to what the field holds (127
// bytes and the terminating zero) on a whole character.
void SetTip(NOTIFYICONDATAA& nid, const CString& text) {
    const std::size_t n = CutInShellCodePage(text, sizeof(nid.szTip) - 1);
    std::memcpy(nid.szTip, text.data(), n);
    nid.szTip[n] = '\0';
}

}  // namespace

CSystemTray::CSystemTray() { ::ZeroMemory(&m_nid, sizeof(m_nid)); }

CSystemTray::~CSystemTray() {
    DeleteTrayIcon();
    // While the object is still whole, so the window's last messages still
    // find it; the base class would otherwise do this after we are gone.
    DestroyWindow();
}

BOOL CSystemTray::CreateTrayIcon(CWnd* notifyWnd, UINT callbackMessage, const CString& tooltip, HICON icon,
                                 UINT iconId) {
    // Notification icons came with Windows 4.0; the low byte is the major version.
    if (LOBYTE(LOWORD(::GetVersion())) < 4) {
        ShellLock guard(*this);
        m_added = FALSE;
        return FALSE;
    }

    if (!m_taskbarCreatedMessage) m_taskbarCreatedMessage = ::RegisterWindowMessageA("TaskbarCreated");

    // A top-level pop-up, never shown, rather than a message-only window: only
    // top-level windows receive the shell's "TaskbarCreated" broadcast. Its
    // creation is not checked: with a notification window of the caller's the
    // icon works without it, and without one the shell refuses the record.
    if (!GetSafeHwnd()) CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);

    ShellLock guard(*this);
    m_nid.cbSize = kNotifyRecordSize;
    m_nid.hWnd = (notifyWnd && notifyWnd->GetSafeHwnd()) ? notifyWnd->GetSafeHwnd() : GetSafeHwnd();
    m_nid.uID = iconId;
    m_nid.hIcon = icon;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = callbackMessage;
    m_callbackMessage = callbackMessage;
    m_iconId = iconId;
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        m_classicTip = tooltip;
    }
    SetTip(m_nid, tooltip);
    m_added = ::Shell_NotifyIconA(NIM_ADD, &m_nid);
    m_readdPending = FALSE;
    return m_added;
}

void CSystemTray::AttachPopup(CMsgWnd* popup) { m_pPopup = popup; }

BOOL CSystemTray::SetDefaultMenuItem(UINT item, BOOL byPosition) {
    UINT menuId;
    {
        ShellLock guard(*this);
        if (m_defaultItem == item && m_defaultByPosition == byPosition) return TRUE;
        m_defaultItem = item;
        m_defaultByPosition = byPosition;
        menuId = m_nid.uID;
    }
    // Only a check that the menu takes this default: the stored values are
    // applied to a fresh copy each time the menu pops up.
    UniqueMenu menu = LoadTrayMenu(menuId);
    HMENU popup = FirstSubMenu(menu);
    if (!popup) return FALSE;
    ::SetMenuDefaultItem(popup, item, byPosition);
    return TRUE;
}

BOOL CSystemTray::ChangeIcon(UINT iconResourceId) {
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        m_pictureId = iconResourceId;
    }
    return ApplyChange(kWorkPicture);
}

void CSystemTray::AdoptPicture(UINT iconResourceId, const TrayImage& picture, UniqueIcon icon) {
    ShellLock guard(*this);
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        m_pictureId = iconResourceId;
    }
    m_shownPicture = picture;
    m_shownAttention = alerts::Attention::None;
    m_shownIcon = std::move(icon);
}

BOOL CSystemTray::ShowPicture(const TrayImage& picture, alerts::Attention attention, UniqueIcon icon) {
    ShellLock guard(*this);
    m_shownAttention = attention;
    m_nid.hIcon = icon.get();
    const BOOL shown = ShowChangeLocked(NIF_ICON);
    // The shell has its own copy now; the previous icon can go.
    m_shownIcon = std::move(icon);
    m_shownPicture = picture;
    return shown;
}

BOOL CSystemTray::ShowAskedPictureLocked(bool again) {
    if (!m_added) return FALSE;
    UINT id;
    alerts::Attention attention;
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        id = m_pictureId;
        attention = m_attention;
    }
    if (!id) return TRUE;  // none asked for yet: the icon keeps the one it was added with
    // The shell is told only of a change (or gets the icon back after a
    // refused re-add): every call costs the shell and us a round of
    // messages, and the watch repeats its picture after every look.
    const TrayImage picture = ChooseTrayImage(id);
    if (picture == m_shownPicture && attention == m_shownAttention &&
        !(again ? attention != alerts::Attention::None : m_readdPending.load()))
        return TRUE;
    if (attention == alerts::Attention::None || OnWindowThread() || !GetSafeHwnd())
        return ShowPicture(picture, attention, LoadTrayPicture(picture, attention));
    // Any other thread only looks the marked picture up: drawing it is the
    // window's. One not made yet (the taskbar changed and the window has not
    // heard of it, or the kept ones were let go) is shown without its mark
    // meanwhile; the window composes it and shows it marked.
    if (UniqueIcon marked = FindTrayPicture(picture, attention))
        return ShowPicture(picture, attention, std::move(marked));
    // A post that fails (a full queue) leaves the next miss to ask again.
    if (!m_marksAsked.exchange(true) && !::PostMessageA(GetSafeHwnd(), kPrepareMarksMessage, 0, 0))
        m_marksAsked = false;
    return ShowPicture(picture, alerts::Attention::None, LoadTrayPicture(picture, alerts::Attention::None));
}

void CSystemTray::PrepareMarks(alerts::Attention attention) {
    if (attention == alerts::Attention::None) return;
    const TrayImage pictures[] = {ChooseTrayImage(IDI_TRAY_RUNNING), ChooseTrayImage(IDI_TRAY_STOPPED),
                                  ChooseTrayImage(IDI_TRAY_CS_RUNNING), ChooseTrayImage(IDI_TRAY_CS_STOPPED)};
    PrepareTrayMarks(pictures, 4, attention);
}

void CSystemTray::SetAttention(alerts::Attention attention, const CString& secondLine) {
    // Made before the attention is asked for, so that whoever shows it,
    // and the watch switching pictures afterwards, finds them made.
    PrepareMarks(attention);
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        m_attention = attention;
        m_attentionLine = attention == alerts::Attention::None ? CString() : secondLine;
    }
    ApplyChange(kWorkTip | kWorkPicture);
}

void CSystemTray::OnPrepareMarks() {
    // Cleared first: a thread that misses one after this asks again.
    m_marksAsked = false;
    PrepareMarks(AskedAttention());
    ApplyChange(kWorkPicture);
}

alerts::Attention CSystemTray::AskedAttention() const {
    std::lock_guard<std::mutex> asked(m_askedLock);
    return m_attention;
}

alerts::Attention CSystemTray::GetShownAttention() const {
    ShellLock guard(*this);
    return m_shownAttention;
}

void CSystemTray::ReaddLocked() {
    if (!m_added) return;
    // A shell still coming up may refuse it: then the timer tries again.
    m_readdPending = !AddAgainLocked();
}

BOOL CSystemTray::AddAgainLocked() {
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    if (::Shell_NotifyIconA(NIM_ADD, &m_nid)) return TRUE;
    // The shell still has it (the broadcast came from another program, or
    // the area was not rebuilt after all) and refuses a second one of the
    // same ID: then it takes the record as a change.
    return ::Shell_NotifyIconA(NIM_MODIFY, &m_nid);
}

void CSystemTray::RequestWork(unsigned work) {
    m_work |= work;
    RunLeftWork();
}

bool CSystemTray::OnWindowThread() const {
    const HWND hwnd = GetSafeHwnd();
    return hwnd && ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
}

BOOL CSystemTray::ApplyChange(unsigned work) {
    if (!OnWindowThread()) {
        ShellLock guard(*this);
        return RunWorkLocked(work);
    }
    // The window's thread: as RunLeftWork, but with the answer to its own
    // change when it runs it itself. Left to the holder, the change is not
    // shown yet.
    m_work |= work;
    if (!m_lock.try_lock()) return FALSE;
    if (m_holds != 0) {
        m_lock.unlock();
        return FALSE;
    }
    ++m_holds;
    const BOOL shown = RunWorkLocked(m_work.exchange(0));
    --m_holds;
    m_lock.unlock();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    RunLeftWork();  // anything left while it was held here
    return shown;
}

BOOL CSystemTray::RunWorkLocked(unsigned work) {
    BOOL shown = TRUE;
    if (work & kWorkRefresh) ShowAskedPictureLocked(true);
    if (work & kWorkReadd) ReaddLocked();
    if ((work & kWorkRetryAdd) && m_readdPending) ReaddLocked();
    if ((work & kWorkTip) && !ShowTipLocked()) shown = FALSE;
    if ((work & kWorkPicture) && !ShowAskedPictureLocked(false)) shown = FALSE;
    return shown;
}

void CSystemTray::RunLeftWork() {
    // Whoever fails to take the lock here leaves the work to the holder, who
    // looks again after letting go: the work was recorded before the attempt.
    while (m_work.load() != 0) {
        if (!m_lock.try_lock()) return;
        if (m_holds != 0) {
            // This thread holds it already, further out (a message sent to
            // the window while it waits for the shell): its release runs it.
            m_lock.unlock();
            return;
        }
        ++m_holds;
        RunWorkLocked(m_work.exchange(0));
        --m_holds;
        m_lock.unlock();
    }
}

TrayImage CSystemTray::GetShownPicture() const {
    ShellLock guard(*this);
    return m_shownPicture;
}

HICON CSystemTray::GetShownIcon() const {
    ShellLock guard(*this);
    return m_nid.hIcon;
}

CString CSystemTray::GetShownTooltip() const {
    ShellLock guard(*this);
    return m_nid.szTip;
}

BOOL CSystemTray::ChangeTooltip(const CString& text) {
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        m_classicTip = text;
    }
    return ApplyChange(kWorkTip);
}

BOOL CSystemTray::ShowTipLocked() {
    if (!m_added) return FALSE;
    std::string tip;
    {
        std::lock_guard<std::mutex> asked(m_askedLock);
        tip = alerts::ComposeAttentionTip(m_classicTip, m_attentionLine, sizeof(m_nid.szTip) - 1,
                                          &CutInShellCodePage);
    }
    if (!m_readdPending && tip == m_nid.szTip) return TRUE;  // unchanged: the shell has it
    SetTip(m_nid, tip);
    return ShowChangeLocked(NIF_TIP);
}

BOOL CSystemTray::ShowNotification(const CString& title, const CString& text, DWORD infoFlags) {
    const auto give = [&]() -> BOOL {
        // An icon that is being added again has no place for a notification yet.
        if (!m_added || m_readdPending) return FALSE;
        ::lstrcpynA(m_nid.szInfoTitle, title.c_str(), sizeof(m_nid.szInfoTitle));
        ::lstrcpynA(m_nid.szInfo, text.c_str(), sizeof(m_nid.szInfo));
        m_nid.dwInfoFlags = infoFlags;
        m_nid.uTimeout = 10000;  // only systems before Vista use it
        m_nid.uFlags = NIF_INFO;
        return ::Shell_NotifyIconA(NIM_MODIFY, &m_nid);
    };
    if (!OnWindowThread()) {
        ShellLock guard(*this);
        return give();
    }
    // The window's thread (the start-up notice) never waits for the lock:
    // while another thread holds it, perhaps stuck in a shell call, the
    // notification is refused and the caller shows the popup instead.
    if (!m_lock.try_lock()) return FALSE;
    ++m_holds;
    const BOOL shown = give();
    const bool outermost = --m_holds == 0;
    m_lock.unlock();
    if (outermost) RunLeftWork();
    return shown;
}

void CSystemTray::SetLastAlertText(const CString& text) {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_lastAlertText = text;
}

void CSystemTray::DeleteTrayIcon() {
    ShellLock guard(*this);
    if (!m_added) return;
    m_nid.uFlags = 0;
    ::Shell_NotifyIconA(NIM_DELETE, &m_nid);
    m_added = FALSE;
    m_readdPending = FALSE;
}

void CSystemTray::OnTaskbarCreated() {
    // The notification area was rebuilt (the shell restarted) and has
    // forgotten every icon: add ours again as it was last shown, at the size
    // and in the theme of the new taskbar. A shell still coming up may refuse
    // it; the timer then tries again until it is taken (or the icon is gone),
    // rather than waiting for the next change, which may be minutes away.
    if (GetSafeHwnd()) ::SetTimer(GetSafeHwnd(), kRetryAddTimer, kRetryAddMs, nullptr);
    PrepareMarks(AskedAttention());
    RequestWork(kWorkRefresh | kWorkReadd);
}

void CSystemTray::OnRetryAddTimer() {
    // The re-add itself may still wait for the holder of the lock.
    if (m_readdPending && !(m_work.load() & (kWorkReadd | kWorkRetryAdd))) RequestWork(kWorkRetryAdd);
    // Stopped only with the lock taken here: a holder running a re-add has
    // already taken it off the list but not yet learnt whether it was refused.
    if (!m_lock.try_lock()) return;
    const bool done = m_holds == 0 && !(m_work.load() & (kWorkReadd | kWorkRetryAdd)) && !m_readdPending;
    m_lock.unlock();
    RunLeftWork();  // anything left while it was held here
    if (done) ::KillTimer(GetSafeHwnd(), kRetryAddTimer);
}

BOOL CSystemTray::ShowChangeLocked(UINT flags) {
    if (!m_readdPending) {
        m_nid.uFlags = flags;
        return ::Shell_NotifyIconA(NIM_MODIFY, &m_nid);
    }
    m_readdPending = !AddAgainLocked();
    return !m_readdPending;
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_taskbarCreatedMessage && message == m_taskbarCreatedMessage) {
        OnTaskbarCreated();
        return 0;
    }
    if (message == WM_TIMER && wParam == kRetryAddTimer) {
        OnRetryAddTimer();
        return 0;
    }
    if (message == kPrepareMarksMessage) {
        OnPrepareMarks();
        return 0;
    }
    // The hidden window is top-level, so these reach it too: the scaling, the
    // taskbar's theme or high contrast may ask for another picture. The
    // marked ones are composed here, before the reload and the watch need them.
    if (message == WM_DPICHANGED || message == WM_DISPLAYCHANGE ||
        (message == WM_SETTINGCHANGE && IsDisplaySettingChange(wParam, lParam))) {
        PrepareMarks(AskedAttention());
        RequestWork(kWorkRefresh);
        if (message == WM_DPICHANGED) return 0;  // nothing to resize: the window is never shown
    }
    // Until the record is filled there is no callback message; 0 is WM_NULL.
    const UINT callback = m_callbackMessage;
    if (callback && message == callback) return OnIconNotify(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CSystemTray::OnIconNotify(WPARAM wParam, LPARAM lParam) {
    // Without the lock: the icon ID is set once, at creation, and the default
    // item only on this thread.
    const UINT iconId = m_iconId;
    const UINT defaultItem = m_defaultItem;
    const BOOL defaultByPosition = m_defaultByPosition;
    if (wParam != iconId) return 0;
    // The shell's reports on the icon's notification need no main window.
    const UINT note = LOWORD(lParam);
    if (note == NIN_BALLOONHIDE || note == NIN_BALLOONTIMEOUT || note == NIN_BALLOONUSERCLICK) {
        if (auto handler = m_notificationHandler.load()) handler(note);
        return 1;
    }

    // The commands go to the application's main window. While the program
    // starts up (a message box of the start-up sequence runs its own message
    // loop) there is none yet, and a click has nowhere to go.
    CWnd* mainWnd = AfxGetMainWnd();
    HWND target = mainWnd ? mainWnd->GetSafeHwnd() : nullptr;
    if (!target) return 0;

    switch (LOWORD(lParam)) {
        case WM_RBUTTONUP: {
            UniqueMenu menu = LoadTrayMenu(iconId);
            HMENU popup = FirstSubMenu(menu);
            if (!popup) return 0;
            ::SetMenuDefaultItem(popup, defaultItem, defaultByPosition);
            POINT cursor{};
            ::GetCursorPos(&cursor);
            // Without the owner in the foreground the menu would not close
            // when the user clicks elsewhere; the WM_NULL afterwards makes the
            // next right click open it again at once (a known shell quirk).
            ::SetForegroundWindow(target);
            ::TrackPopupMenu(popup, 0, cursor.x, cursor.y, 0, target, nullptr);
            ::PostMessageA(target, WM_NULL, 0, 0);
            break;
        }
        case WM_LBUTTONDBLCLK: {
            ::SetForegroundWindow(target);
            UINT command = defaultItem;
            UniqueMenu menu;
            if (defaultByPosition) {
                menu = LoadTrayMenu(iconId);
                HMENU popup = FirstSubMenu(menu);
                if (!popup) return 0;
                command = ::GetMenuItemID(popup, static_cast<int>(defaultItem));
                // A separator or a position past the end names no command.
                if (command == 0 || command == static_cast<UINT>(-1)) return 0;
            }
            // Sent, not posted: the command runs before the notification is
            // answered, and its update handler still decides whether it runs.
            ::SendMessageA(target, WM_COMMAND, command, 0);
            break;
        }
        case WM_LBUTTONUP: {
            CString alert;
            CMsgWnd* popup = m_pPopup;
            {
                std::lock_guard<std::mutex> guard(m_textLock);
                alert = m_lastAlertText;
            }
            // The popup takes its own copy and shows it on its own thread; nothing waits for it.
            if (!alert.empty() && popup) popup->ShowMessage(alert, 1);
            break;
        }
        default:
            break;
    }
    return 1;
}

bool BringUpTrayIcon(CSystemTray& tray, CMsgWnd* popup) {
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    const UINT picture = branding.GetSettings().clientOnServer ? IDI_TRAY_CS_RUNNING : IDI_TRAY_RUNNING;
    const TrayImage first = ChooseTrayImage(picture);
    UniqueIcon icon = LoadProgramIconAt(first.resourceId, first.size);
    // No window of the caller's: the tray object's hidden window receives the notifications.
    if (!tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, branding.GetProductTitle(), icon.get(),
                             kTrayIconId)) {
        return false;
    }
    tray.AttachPopup(popup);
    tray.SetDefaultMenuItem(3, TRUE);  // Web Console: what a double-click runs
    tray.AdoptPicture(picture, first, std::move(icon));
    tray.ChangeTooltip(CatalogueText(41));
    return true;
}
