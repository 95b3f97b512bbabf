#pragma once
// What the shell sends the tray program's hidden window on a mouse action on
// its icon: the callback message 1034 (WM_USER + 10) with the icon ID 130 and
// the mouse message. Written out here, not taken from the program: tests that
// play the shell must fail when the program listens for something else.
#include "framework/Win.h"

namespace traytest {

constexpr UINT kTrayCallbackMessage = WM_USER + 10;
constexpr UINT kTrayIconId = 130;

}  // namespace traytest
