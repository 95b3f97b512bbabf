#pragma once
// The program's one icon in the notification area: its picture and tooltip,
// and what a click on it does. A right click pops up the tray menu (its
// commands go to the application's main window), a double-click runs the
// menu's default item, a left click shows the last alert again in the popup.
//
// Thread rules: the hidden window that receives the shell's notifications
// belongs to the thread that calls CreateTrayIcon (the main thread); WindowProc
// and OnIconNotify run there, and so must CreateTrayIcon, AttachPopup,
// SetDefaultMenuItem and DeleteTrayIcon. ChangeIcon, ChangeTooltip, SetAttention,
// ShowNotification and SetLastAlertText may be called from any thread. The
// shell record is guarded
// by one lock, held around each change and each read, and around the shell
// call that hands the record over, so the shell sees the changes in the order
// they were made. The lock is never held while a menu or a message box runs.
// The window's thread never waits for that lock on its own account: a picture
// reload (scaling, theme) and the re-add after a rebuilt notification area are
// left as work that whoever holds the lock runs as it lets go, and a click
// reads only what needs no lock (the alert text has a lock of its own that no
// shell call is made under). A thread stuck in a shell call cannot stall the window.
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
    // shell refused.
    BOOL ChangeIcon(UINT iconResourceId);
    // The icon that CreateTrayIcon was given is `picture` of resource
    // iconResourceId: the tray keeps it and counts it as shown, so a later
    // ChangeIcon to the same picture asks nothing of the shell.
    void AdoptPicture(UINT iconResourceId, const TrayImage& picture, UniqueIcon icon);
    // Tooltip, cut to 127 characters. FALSE when the icon is not added or the shell refused.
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

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // wParam: the icon ID; low word of lParam: the mouse message. 1 when handled.
    virtual LRESULT OnIconNotify(WPARAM wParam, LPARAM lParam);

private:
    class ShellLock;

    // Work the window's thread leaves for the holder of the lock.
    enum : unsigned {
        kWorkRefresh = 1,  // load the picture again for the taskbar as it is now
        kWorkReadd = 2,    // the notification area was rebuilt: add the icon again
        kWorkRetryAdd = 4  // add the icon again if the last re-add was refused
    };
    static constexpr UINT_PTR kRetryAddTimer = 1;
    static constexpr UINT kRetryAddMs = 1000;

    void OnTaskbarCreated();
    void OnRetryAddTimer();
    // Leaves work for whoever holds the lock, or runs it now when nobody does.
    void RequestWork(unsigned work);
    // Runs the work left while the lock is free; called after each release.
    void RunLeftWork();
    // Hands the record to the shell with the lock held: a change of the given
    // parts, or the whole icon added again while a re-add is pending.
    BOOL ShowChangeLocked(UINT flags);
    // With the lock held: loads the picture again when the taskbar's DPI or
    // theme no longer matches the one shown.
    void RefreshPictureLocked();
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
    // The picture last asked for (a classic ID), what it was shown as, and
    // the icon the record holds, kept until the shell has the next one.
    UINT m_pictureId = 0;
    TrayImage m_shownPicture;
    UniqueIcon m_shownIcon;
    // The attention asked for and the one the shown picture carries; the
    // tooltip's classic first line and the attention's second line.
    alerts::Attention m_attention = alerts::Attention::None;
    alerts::Attention m_shownAttention = alerts::Attention::None;
    CString m_classicTip;
    CString m_attentionLine;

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
