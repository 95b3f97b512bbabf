#ifndef KVTRAY_RES_RESOURCE_H
#define KVTRAY_RES_RESOURCE_H
// Numeric IDs shared by KVTray.rc and the C++ code. Plain decimal numbers with
// no casts, so the resource compiler's preprocessor and C++ read them alike.
// The tray callback message is a window message, not a resource: it lives in
// the code that registers the icon.

// The main frame's resource set: standard menu, accelerators, icon and the
// document string whose first field is the frame's title.
#define IDR_MAINFRAME 128

// The tray icon's popup menu. The same number is the icon's ID in the shell
// record, which is how the tray code finds the menu again.
#define IDR_TRAY_MENU 130

// Icons. 130/131 are the tray pictures for a running and a stopped backup
// application, 143/144 the same pair when the client runs on a server.
// 132/142 are the window icons of the frame and of the popup window.
#define IDI_UNUSED_129 129
#define IDI_TRAY_RUNNING 130
#define IDI_TRAY_STOPPED 131
#define IDI_WINDOW 132
#define IDI_UNUSED_133 133
#define IDI_UNUSED_134 134
#define IDI_WINDOW_CLIENT_ON_SERVER 142
#define IDI_TRAY_CS_RUNNING 143
#define IDI_TRAY_CS_STOPPED 144
#define IDI_UNUSED_146 146
// The four tray pictures again, drawn to keep their contrast on a light
// taskbar (150 to 153) and on a dark one (154 to 157), in the order of 130,
// 131, 143, 144. The classic four serve where the system says neither.
#define IDI_TRAY_RUNNING_LIGHT 150
#define IDI_TRAY_STOPPED_LIGHT 151
#define IDI_TRAY_CS_RUNNING_LIGHT 152
#define IDI_TRAY_CS_STOPPED_LIGHT 153
#define IDI_TRAY_RUNNING_DARK 154
#define IDI_TRAY_STOPPED_DARK 155
#define IDI_TRAY_CS_RUNNING_DARK 156
#define IDI_TRAY_CS_STOPPED_DARK 157
// The file icon Explorer shows is the icon group named MAINICON, not an ID.

// About dialog and its picture.
#define IDD_ABOUTBOX 100
#define IDB_ABOUT 140
// The About picture drawn for 150 and 200 % scaling.
#define IDB_ABOUT_150 147
#define IDB_ABOUT_200 148

// The application title string.
#define IDS_APP_TITLE 57344

// Tray menu commands.
#define ID_START_SERVICE 32771
#define ID_STOP_SERVICE 32772
#define ID_WEB_CONSOLE 32773
#define ID_HELP_DOCUMENTATION 32781
#define ID_RESTART_WEBSERVER 32782
#define ID_DISABLE_MESSAGES 32784
#define ID_APP_ABOUT 57664

// Alerts the user controls: appended after the classic items, the last one a
// submenu. Fixed, so that scripts and tests can send them to the hidden frame.
#define ID_RECENT_ALERTS 32790
#define ID_PAUSE_POPUPS_HOUR 32791
#define ID_PAUSE_POPUPS_TOMORROW 32792
#define ID_RESUME_POPUPS 32793
#define ID_POPUPS_ALL 32794
#define ID_POPUPS_WARNINGS 32795
#define ID_POPUPS_ERRORS 32796
#define ID_POPUPS_NOTIFICATIONS 32797

// The conventional framework command numbers, used only by the frame's
// standard menu and accelerators, which nothing shows.
#define ID_FILE_NEW 57600
#define ID_FILE_OPEN 57601
#define ID_FILE_SAVE 57603
#define ID_EDIT_COPY 57634
#define ID_EDIT_CUT 57635
#define ID_EDIT_PASTE 57637
#define ID_EDIT_UNDO 57643
#define ID_APP_EXIT 57665
#define ID_VIEW_STATUS_BAR 59393

#endif
