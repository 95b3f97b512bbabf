#pragma once
// What the tray's attention mark needs beyond the history: the preference
// that switches it off and the moment the user last opened the Recent alerts
// window, both beside the other alert preferences (AlertPrefsKey), and the
// window told when the attention may have changed.
//
// Values under HKCU\Software\<product name>\Tray:
//   AttentionMark       DWORD, default 1; 0: the classic pictures and tooltips
//   RecentAlertsOpened  text, UTC as PausedUntil is stored ("YYYY-MM-DDTHH:MM:SSZ")
// Read anew each time, so every copy of the program of one user sees the
// moment another copy stored.
//
// Thread rules: any thread may call these.
#include <cstdint>
#include <string>

#include "framework/Win.h"

// Missing or unusable: on.
bool ReadAttentionMarkOn(const std::string& productName);
// 0 when never opened, or the stored text is unusable.
std::int64_t ReadRecentAlertsOpened(const std::string& productName);
bool WriteRecentAlertsOpened(const std::string& productName, std::int64_t utcSeconds);

// The window that gets kAttentionChangedMessage; null for none.
void SetAttentionListener(HWND window);
// Posts kAttentionChangedMessage to the listener: an alert was recorded, the
// history was cleared or read, or the Recent alerts window was opened. One
// message waits at a time (a flood of alerts posts one, not thousands); the
// listener calls TakeAttentionChange before it looks.
void NotifyAttentionChanged();
void TakeAttentionChange();
// The user has the Recent alerts window on screen: now is the moment it was
// last opened (stored for the product of the branding), and the attention is
// looked at again.
void NoteRecentAlertsSeen();

constexpr UINT kAttentionChangedMessage = WM_APP + 0x42;
