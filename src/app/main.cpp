// The tray program's entry point and its process-wide objects.
#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "app/TrayApp.h"
#include "notify/AlertQueueStore.h"
#include "notify/MsgWnd.h"
#include "notify/OleScope.h"

// Process-wide objects, constructed in this order before WinMain and destroyed
// in the reverse order when the process ends normally: the popup's window
// goes, then the tray icon is removed from the notification area.
CSystemTray theTray;      // 1: empty, no icon yet
CMsgWnd thePopup;         // 2: its hidden window is created
CTrayApp theApp;          // 3
// 4: the alert queue and the last alert text. They are made here and, unlike
// the others, never destroyed: pipe threads and the alert display thread still
// run while the process ends and may reach them.
static const bool theAlertQueueReady = (AlertQueueStore(), AlertLock(), true);
COleScope theOleScope;    // 5: OleInitialize on the main thread

CSystemTray& TheTray() { return theTray; }
CMsgWnd& ThePopup() { return thePopup; }

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    (void)theAlertQueueReady;
    return AfxWinMain(instance);
}
