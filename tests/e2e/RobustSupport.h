#pragma once
// Helpers of the load and bad-input tests: what another process holds
// (handles, threads, private memory), a pipe client that notices when the
// pipe is missing, and the tray program in a sandbox home of its own with its
// hidden tray window and debug log at hand.
#include <string>
#include <vector>

#include "../common/Pipes.h"
#include "E2eSupport.h"
#include "TrayDriver.h"
#include "framework/Handles.h"

namespace robust {

// The handles process pid holds, from the system-wide handle list
// (GetProcessHandleCount answers 0 for every process under Wine). When the
// list cannot be read: -1, and a failure of the running test.
int HandleCount(DWORD pid);
// The threads of process pid in a Toolhelp snapshot.
int ThreadCount(DWORD pid);
// Committed private memory of process pid in bytes. Wine leaves PrivateUsage
// at 0 and fills PagefileUsage, which Windows reports as the same figure.
// 0 when it cannot be read.
SIZE_T PrivateBytes(DWORD pid);

// What the client side saw while opening a pipe.
struct PipeOpenLog {
    int missing = 0;  // the name did not exist (ERROR_FILE_NOT_FOUND)
    int busy = 0;     // every instance was taken (ERROR_PIPE_BUSY)
};

// Opens the pipe for writing as the backup service would: waits while every
// instance is busy, and retries (counting it) while the name is missing.
// Empty when it did not open within timeoutMs.
UniqueFile OpenPipeForWriting(const std::string& name, PipeOpenLog& log, DWORD timeoutMs = 10000);
// One write of all of data; true when every byte went out.
using kvtest::WritePipe;
// Connects to the program's pipe, writes data in one write, closes.
bool SendServiceText(const std::string& data);

extern const char kServicePipe[];  // "\\.\pipe\Kelvane_Message"

// The tray program in a sandbox home (e2e::SandboxTray) for the load and
// bad-input tests: product "Prod" 2.0 with its debug log on, the web console
// installed (so that every menu item is enabled: keyboard navigation skips
// disabled items), and started once its pipe is served.
class TrayUnderTest : public e2e::SandboxTray {
public:
    // engineName: the engine's file name when it must be a given one (the
    // built-in default "Kelvane.exe" for a program that reads no branding).
    explicit TrayUnderTest(const std::string& name, const std::string& engineName = std::string());

    // Config attributes: debug log on, names of this run, product "Prod" 2.0,
    // then extra.
    std::string Attributes(const std::string& extra) const;
    // Writes the branding file (unless it is given as nullptr) and starts the
    // program; true once its hidden tray window exists and the pipe is served.
    bool Start(const std::string* brandingXml);
    bool StartWith(const std::string& extraAttributes);

    // The tray icon's hidden window: the top-level window of class "KVWnd:0:...".
    HWND TrayWindow() const;
    // A left click on the tray icon, as the shell reports it.
    void LeftClickIcon() const;
    // A click on the popup, which closes it at once.
    void ClickPopup() const;
    // Waits until a popup with a text other than previous is on screen and
    // returns its text; empty (and sets *timedOut) when none came in time.
    std::string NextPopup(const std::string& previous, DWORD timeoutMs, bool* timedOut);

    std::string DebugLog() const { return e2e::ReadFile(home.DebugLogPath()); }
    int DebugLogCount(const std::string& text) const;
};

}  // namespace robust
