#pragma once
// The Recent alerts window: the history newest first (time, kind with its
// tint and a glyph, what became of the popup, text), resizable; Esc closes it, Ctrl+C or Copy copies the
// selected lines (all when none is selected) as plain text, Clear empties the
// history. One window at a time; opening it marks the history seen, and while
// it is open new alerts appear in it and count as seen.
//
// Thread rules: the window and every function here belong to the thread that
// runs the message loop (the main thread). The alert display thread only
// posts kHistoryChangedMessage to it, through TheAlertStore().
#include "framework/Framework.h"

// Opens the window, or brings the open one to the front.
void ShowRecentAlertsWindow();

// Child control IDs, for tests and for the window's own layout.
enum RecentAlertsControl { kRecentList = 1001, kRecentCopy = 1002, kRecentClear = 1003, kRecentClose = IDCANCEL };
