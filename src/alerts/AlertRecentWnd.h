#pragma once
// The Recent alerts window: the history newest first (time, kind with its
// tint and a glyph, what became of the popup, text), resizable; Esc closes it, Ctrl+C or Copy copies the
// selected lines (all when none is selected) as plain text, Clear empties the
// history. Tab moves between the list and the buttons, and the buttons have
// mnemonics. Double-click or Enter on a line runs the line command given at
// opening (the frame's Web Console command). One window at a time.
//
// The history counts as seen only while the window is on screen: shown and
// not minimised. While it is open, new alerts appear in it; the selection and
// the line at the top stay where the user left them.
//
// It is per-monitor DPI aware: lengths, glyphs and the system's message font
// follow the DPI of its monitor and are made again on WM_DPICHANGED. In high
// contrast the kind is shown in the system's colours with its glyph.
//
// Thread rules: the window and every function here belong to the thread that
// runs the message loop (the main thread). The alert display thread only
// posts kHistoryChangedMessage to it, through TheAlertStore().
#include "alerts/AlertAttention.h"
#include "framework/Framework.h"

// Opens the window, or brings the open one to the front. A double-click or
// Enter on a line posts WM_COMMAND lineCommand (as a menu command would come)
// to commandTarget; nothing when either is missing. The target's own command
// handling decides whether the command is available and asks its questions.
// Opening it (shown, not minimised) clears the attention (NoteRecentAlertsSeen).
void ShowRecentAlertsWindow(HWND commandTarget = nullptr, UINT lineCommand = 0);
// The open window's title names what needs attention (None: the plain
// title), so that a minimised window's taskbar button shows it until the
// user opens the window.
void ShowRecentAlertsAttention(alerts::Attention pending);

// Child control IDs, for tests and for the window's own layout.
enum RecentAlertsControl { kRecentList = 1001, kRecentCopy = 1002, kRecentClear = 1003, kRecentClose = IDCANCEL };
