#pragma once
// The program's one icon in the notification area: its picture and tooltip,
// and what a click on it does. A right click pops up the tray menu (its
// commands go to the application's main window), a double-click runs the
// menu's default item, a left click shows the last alert again in the popup.
//
// Thread rules: the hidden window that receives the shell's notifications
// belongs to the thread that calls CreateTrayIcon (the main thread); WindowProc
// and OnIconNotify run there, and so must CreateTrayIcon, AttachPopup,
// SetDefaultMenuItem and DeleteTrayIcon. ChangeIcon, ChangeTooltip,
// SetAttention, ShowNotification and SetLastAlertText may be called from any
// thread. What is asked for (picture, tooltip, attention) is kept under a small
// lock of its own, never held over a shell call; the shell record is guarded by
// another, held around each change and each read, and around the shell call
// that hands the record over. Whoever hands the record over takes what is asked
// for at that moment, so the shell always ends up with the latest of each. The
// record's lock is never held while a menu or a message box runs. The window's
// thread never waits for it on its own account: its changes of picture, tooltip
// and attention, a picture reload (scaling, theme) and the re-add after a
// rebuilt notification area are left as work that whoever holds the lock runs
// as it lets go, and a click reads only what needs no lock (the alert text has
// a lock of its own that no shell call is made under). A thread stuck in a
// shell call cannot stall the window. The marked pictures are composed on the
// window's thread only (the four the watch switches between, whenever the
// attention or the taskbar changes); another thread that finds one missing
// shows the picture without its mark and leaves the rest to the window.
#include <atomic>
#include <mutex>

#include "alerts/AlertAttention.h"
#include "app/ProgramIcons.h"
#include "framework/Framework.h"

class CMsgWnd;

// The message the shell sends to the hidden window for mouse actions on the icon.
constexpr UINT kTrayCallbackMessage = WM_USER + 10;
// The icon's ID in the shell record; the same number names the popup menu resource.
constexpr UINT kTrayIconId = 130;

class CSystemTray : public CWnd {
public:
    CSystemTray();
    ~CSystemTray() override;

    // Creates the hidden window and adds the icon. notifyWnd, when it has a
    // window, receives the notifications instead of the hidden window. The
    // tooltip is cut to 127 characters. TRUE when the shell added the icon.
    BOOL CreateTrayIcon(CWnd* notifyWnd, UINT callbackMessage, const CString& tooltip, HICON icon, UINT iconId);
    // The popup that a left click shows the last alert in; not owned.
    void AttachPopup(CMsgWnd* popup);
    // The popup menu's default item, a position (byPosition) or a command ID.
    // Applied each time the menu pops up. FALSE when the menu cannot be loaded.
    BOOL SetDefaultMenuItem(UINT item, BOOL byPosition);
    // Picture from the program's icon resource iconResourceId, in its variant
    // for the taskbar's theme and at the small-icon size of its DPI; loaded
    // again when either changes. FALSE when the icon is not added or the
    // shell refused; on the window's thread also when the change was left
    // to a thread that holds the record.
    BOOL ChangeIcon(UINT iconResourceId);
    // The icon that CreateTrayIcon was given is `picture` of resource
    // iconResourceId: the tray keeps it and counts it as shown, so a later
    // ChangeIcon to the same picture asks nothing of the shell.
    void AdoptPicture(UINT iconResourceId, const TrayImage& picture, UniqueIcon icon);
    // Tooltip, cut to 127 characters. FALSE as for ChangeIcon.
    BOOL ChangeTooltip(const CString& text);
    // What needs the user's attention: the mark over whichever picture is
    // shown and the tooltip's second line (cut to fit after the first). None
    // (and an empty line) gives the classic picture and tooltip. Composes the
    // marked pictures of the current taskbar ahead of need; called on the
    // main thread.
    void SetAttention(alerts::Attention attention, const CString& secondLine);
    // Gives the shell the icon's notification (NIF_INFO): a toast or a
    // balloon with `title` and `text` (cut to what the record holds) and the
    // NIIF_ flags `infoFlags`. FALSE when the icon is not shown (never added,
    // or waiting to be added again after the shell restarted) or the shell
    // refused. The shell reports on it through the callback message.
    BOOL ShowNotification(const CString& title, const CString& text, DWORD infoFlags);
    // Called on the window's thread with the shell's report on the
    // notification (NIN_BALLOONHIDE, NIN_BALLOONTIMEOUT, NIN_BALLOONUSERCLICK).
    void SetNotificationHandler(void (*handler)(UINT note)) { m_notificationHandler = handler; }
    // The alert a left click shows again (copied).
    void SetLastAlertText(const CString& text);
    // Removes the icon from the notification area, if it was added.
    void DeleteTrayIcon();

    // The picture and the icon last handed to the shell (for inspection).
    TrayImage GetShownPicture() const;
    HICON GetShownIcon() const;
    alerts::Attention GetShownAttention() const;
    CString GetShownTooltip() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // wParam: the icon ID; low word of lParam: the mouse message. 1 when handled.
    virtual LRESULT OnIconNotify(WPARAM wParam, LPARAM lParam);

private:
    class ShellLock;

    // Work the window's thread leaves for the holder of the lock.
    enum : unsigned {
        kWorkRefresh = 1,  // load the picture again for the taskbar as it is now
        kWorkReadd = 2,    // the notification area was rebuilt: add the icon again
        kWorkRetryAdd = 4, // add the icon again if the last re-add was refused
        kWorkTip = 8,      // the tooltip asked for
        kWorkPicture = 16  // the picture and attention asked for
    };
    static constexpr UINT_PTR kRetryAddTimer = 1;
    static constexpr UINT kRetryAddMs = 1000;
    // Posted to the window by a thread that found a marked picture missing.
    static constexpr UINT kPrepareMarksMessage = WM_APP + 10;

    void OnTaskbarCreated();
    void OnRetryAddTimer();
    void OnPrepareMarks();
    bool OnWindowThread() const;
    // On the window's thread: composes the marked pictures the watch may
    // switch to, for the taskbar as it is now.
    void PrepareMarks(alerts::Attention attention);
    alerts::Attention AskedAttention() const;
    // Leaves work for whoever holds the lock, or runs it now when nobody does.
    void RequestWork(unsigned work);
    // A change asked for: run now with the lock (waited for, except on the
    // window's thread, which leaves it to the holder instead). TRUE when the
    // shell took it.
    BOOL ApplyChange(unsigned work);
    // Runs the work left while the lock is free; called after each release.
    void RunLeftWork();
    // With the lock held: the work given; FALSE when a change of tooltip or
    // picture was not taken by the shell.
    BOOL RunWorkLocked(unsigned work);
    // Hands the record to the shell with the lock held: a change of the given
    // parts, or the whole icon added again while a re-add is pending.
    BOOL ShowChangeLocked(UINT flags);
    // With the lock held: hands the shell the picture asked for, for the
    // taskbar as it is now and with the attention asked for, when it is not
    // the one shown (again: a marked one is taken anew whatever changed,
    // as high contrast asks for the mark in other colours).
    BOOL ShowAskedPictureLocked(bool again);
    void ReaddLocked();
    // The whole record handed to the shell again: added, or taken as a
    // change where the shell still holds the icon.
    BOOL AddAgainLocked();
    BOOL ShowPicture(const TrayImage& picture, alerts::Attention attention, UniqueIcon icon);
    // The classic tooltip with the attention's line, handed to the shell when it changed.
    BOOL ShowTipLocked();

    // The alert a left click shows again; its own lock, never held over a shell call.
    std::mutex m_textLock;
    CString m_lastAlertText;
    std::atomic<CMsgWnd*> m_pPopup{nullptr};
    NOTIFYICONDATAA m_nid;
    BOOL m_added = FALSE;
    // The shell refused the icon when it came back after a rebuild of the
    // notification area: the next change or the retry timer adds it again.
    std::atomic<bool> m_readdPending{false};
    std::atomic<unsigned> m_work{0};
    // How deep the lock is held (only changed with the lock held): work is
    // run at the outermost release only.
    int m_holds = 0;
    std::atomic<UINT> m_callbackMessage{0};
    std::atomic<void (*)(UINT)> m_notificationHandler{nullptr};
    std::atomic<UINT> m_iconId{0};
    UINT m_defaultItem = 0;
    BOOL m_defaultByPosition = TRUE;
    // What was last asked for: the picture (a classic ID), the attention,
    // the tooltip's classic first line and the attention's second line.
    mutable std::mutex m_askedLock;
    UINT m_pictureId = 0;
    alerts::Attention m_attention = alerts::Attention::None;
    CString m_classicTip;
    CString m_attentionLine;
    // What the picture was shown as, the attention it carries and the icon
    // the record holds, kept until the shell has the next one.
    TrayImage m_shownPicture;
    alerts::Attention m_shownAttention = alerts::Attention::None;
    UniqueIcon m_shownIcon;
    // A thread asked the window to compose the marks; until it has, no
    // further message is posted.
    std::atomic<bool> m_marksAsked{false};

    // Recursive: the main thread may re-enter (a message sent to one of its
    // windows while it waits for the shell) and take it again.
    mutable std::recursive_mutex m_lock;
    // The message the shell broadcasts when the notification area was rebuilt.
    UINT m_taskbarCreatedMessage = 0;
};

// Start-up step of the main frame's creation, called when settings.showTray is
// set: loads the tray picture (143 when the client runs on a server, else 130),
// adds the icon with the product title as its tooltip and the hidden window
// as the receiver of callback kTrayCallbackMessage, attaches the popup window,
// makes position 3 (Web Console) the menu's default item, sets the picture
// again and the tooltip to the text of message 41. False when the icon could
// not be added; the frame's creation fails then.
bool BringUpTrayIcon(CSystemTray& tray, CMsgWnd* popup);

// The process-wide tray icon (defined next to the other process-wide objects).
CSystemTray& TheTray();
