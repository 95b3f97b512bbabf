#pragma once
// Drives the tray program's icon, menu and message boxes from outside, the way
// the shell and a user would: the icon's notifications are posted to its hidden
// window, the menu is read by a probe loaded into the program (menus cannot be
// read from another process) and chosen by keyboard, message boxes are read
// and answered through their windows.
#include <string>
#include <vector>

#include "../common/TrayShellProbe.h"
#include "E2eSupport.h"

namespace e2e {

// Joins the calling thread to the "shell" desktop (JoinShellDesktop), where
// the program's windows and the notification area are, unless it has joined
// already. Call before looking for any window.
void UseShellDesktop();

// The tray icon's hidden window of process pid: a top-level pop-up of 10 x 10
// pixels at the origin, never shown. Nothing while there is none.
HWND FindTrayWindow(DWORD pid);

// The popup window (class "KVTrayMsgWnd") of process pid, shown or not;
// nothing while there is none.
HWND FindPopup(DWORD pid);

// A top-level window of process pid whose class name starts with prefix. The
// framework names its classes "KVWnd:<class style>:...": "KVWnd:0:" is the
// tray icon's hidden window, "KVWnd:8:" (CS_DBLCLKS) the hidden frame.
HWND WindowOfClassPrefix(DWORD pid, const char* prefix);

// What the shell does on a mouse action on the icon: post the callback
// message 1034 with the icon ID 130 and the mouse message.
void PostTrayNotification(HWND trayWindow, UINT mouseMessage);

// Polls for the open popup menu of process pid.
HWND WaitForMenuWindow(DWORD pid, DWORD timeoutMs);

// The tray menu's items by position.
enum TrayMenuPosition { kAbout = 0, kHelp = 1, kWebConsole = 3, kStart = 4, kStop = 5, kToggle = 7, kRestart = 8 };

// Right-clicks the icon and reads the popup menu inside the program with the
// menu probe (copied into HOME\bin). The menu stays open; its window is
// returned in menuWindow. Empty when no menu opened.
std::vector<traytest::MenuItem> OpenTrayMenu(const SandboxHome& home, DWORD pid, HWND trayWindow, HWND* menuWindow);

// Loads the probe DLL probeName (copied into HOME\bin) into process pid and
// returns the report it writes beside itself; empty when none came.
std::string RunProbe(const SandboxHome& home, DWORD pid, const std::string& probeName);
// The tray menu that is open now, read inside the program, with the items of
// its submenus (as they show once opened).
std::vector<traytest::MenuItem> ReadOpenTrayMenu(const SandboxHome& home, DWORD pid);

// A top-level window of the program and the icon resource its small icon is
// (0: it has none; -1: none of the program's icons), as the icon probe reads
// it inside the program.
struct WindowIcon {
    std::string windowClass;
    int iconId = 0;
};
std::vector<WindowIcon> ReadWindowIcons(const SandboxHome& home, DWORD pid);

// Which of a program's icon pictures a square of the screen shows: each
// candidate is drawn from the program's resources at the square's size on the
// backdrop the screen has there (every row of the square in the colour of
// the pixel just left of it) and compared with the screen, pixel by pixel.
// Candidate 0 is no picture at all: the backdrop alone.
struct PictureMatch {
    UINT best = 0;
    UINT runnerUp = 0;
    // Mean difference per colour channel (0 to 255); -1 when nothing was compared.
    double bestDistance = -1;
    double runnerUpDistance = -1;
    // Why nothing was compared, when known.
    std::string problem;

    // Best is `expected`, drawn nearly exactly, and every other candidate
    // is far off.
    bool ShowsClearly(UINT expected) const;
    std::string Describe() const;
};
PictureMatch MatchScreenPicture(const std::string& programPath, const RECT& screenSquare,
                                const std::vector<UINT>& candidates);

// What the notification area shows for the icon whose tooltip is `tooltip`
// (Wine's shell draws its own copy of the icon 2 pixels inside the icon's
// place); nothing compared when no icon has that tooltip.
PictureMatch ShellIconPicture(const std::string& programPath, const std::string& tooltip,
                              const std::vector<UINT>& candidates);

// Registers the browser stand-in (KVBrowser.exe, copied into HOME\bin) as the
// prefix's default http browser for the life of the object, and puts the
// earlier registration back afterwards.
class RegisteredBrowser {
public:
    explicit RegisteredBrowser(const SandboxHome& home);
    ~RegisteredBrowser();
    RegisteredBrowser(const RegisteredBrowser&) = delete;
    RegisteredBrowser& operator=(const RegisteredBrowser&) = delete;

    // The command lines the browser was started with, one per start, oldest first.
    std::vector<std::string> Commands() const;

private:
    std::string m_exe;
    bool m_hadValue = false;
    std::string m_oldValue;
};

// The tray program in a sandbox home of its own, with the engine stand-in
// installed under a name unique to the run, so that the engine's state belongs
// to this test alone. Ending it ends the program and every engine of that name.
class SandboxTray {
public:
    // engineName: the engine's file name when it must be a given one.
    explicit SandboxTray(const std::string& name, const std::string& engineName = std::string());
    ~SandboxTray();
    SandboxTray(const SandboxTray&) = delete;
    SandboxTray& operator=(const SandboxTray&) = delete;

    // Branding attributes naming this run's engine, services that do not exist
    // (so the engine runs as a program), product "Zephyr" 7.2 by "Acme Ltd",
    // HTTP port 6123, followed by extra.
    std::string Attributes(const std::string& extra) const;
    // The folders that make the web console count as installed.
    void AddWebConsoleFolders() const;
    // Writes the branding file and starts the program; true once it serves its
    // icon: the engine it starts at the end of its start-up runs and the icon's
    // hidden window exists.
    bool Start(const std::string& brandingXml);
    bool EngineRunning() const;
    void KillEngine() const;
    // Right-clicks the icon and chooses the item at position by keyboard;
    // false when no menu opened.
    bool ChooseMenuItem(int position) const;

    // The popup window (class "KVTrayMsgWnd"), whether it is on screen, and
    // its window text (what a screen reader reads).
    HWND Popup() const;
    bool PopupVisible() const;
    std::string PopupText() const;
    // The hidden frame window, which takes the menu's commands.
    HWND Frame() const;
    // Sends the frame a menu command, as choosing the item would.
    void Command(UINT id) const;

    // Removes the alert history (with the files beside it) and the alert
    // preferences of the sandbox's product: they belong to the prefix's user,
    // not to the sandbox, and a run starts and ends without them.
    static void ForgetAlerts();
    // stem, then a number no other run of this test program has, and ".exe".
    static std::string UniqueEngineName(const std::string& stem);

    SandboxHome home;
    const std::string engine;
    Process process;
    HWND trayWindow = nullptr;
};

}  // namespace e2e
