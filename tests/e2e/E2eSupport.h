#pragma once
// Drives KVTray.exe from outside: a sandbox home (HOME\bin\KVTray.exe,
// HOME\conf\*.conf) in a temporary folder, the program started there and
// observed through files, processes and windows.
#include "framework/Handles.h"

#include <functional>
#include <string>
#include <vector>

#include "../common/Processes.h"
#include "../common/TrayShellProbe.h"
#include "../common/Wait.h"
#include "../common/WindowProbe.h"

namespace e2e {

// Shared with the Windows tests (tests/common): windows, message boxes,
// processes by name and the "shell" desktop.
using kvtest::AnswerMessageBox;
using kvtest::FindMessageBox;
using kvtest::KillProcessesNamed;
using kvtest::KillProcessId;
using kvtest::MessageBoxText;
using kvtest::ProcessIdsByName;
using kvtest::ProcessWindows;
using kvtest::WaitForMessageBox;
using kvtest::WindowText;
using traytest::JoinShellDesktop;

// Folder of the running test program (where the build put KVTray.exe and the tools).
std::string BuildBinDir();

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool PathExists(const std::string& path);

// The end-to-end tests' name for kvtest::WaitUntil: polls cond every 50 ms
// until it holds or the deadline passes.
inline bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs) { return kvtest::WaitUntil(cond, timeoutMs); }

// The clipboard's text (CF_TEXT); empty when there is none or another
// program holds the clipboard open.
std::string ClipboardText();

// How often `what` occurs in text (a debug log, a recorded file).
int Occurrences(const std::string& text, const std::string& what);

// A branding file whose Config element carries the given attributes, with
// Help and PopupWindowColor so that the whole file is loaded.
std::string BrandingXml(const std::string& configAttributes, const std::string& messages = "");

// The popup's window text (what a screen reader reads) for an alert
// "KIND:message": the kind in the catalogue's default words, ": " and the
// message; a text without one of the four kind words gives the message alone.
std::string PopupName(const std::string& alert);
// The message of a popup's window text, without the kind's word in front.
std::string PopupMessage(const std::string& windowText);

class SandboxHome {
public:
    // name may hold blanks; the home is created under the temporary folder.
    explicit SandboxHome(const std::string& name);
    ~SandboxHome();
    SandboxHome(const SandboxHome&) = delete;
    SandboxHome& operator=(const SandboxHome&) = delete;

    const std::string& Path() const { return m_home; }
    std::string Conf(const std::string& file) const { return m_home + "\\conf\\" + file; }
    std::string DebugLogPath() const { return m_home + "\\KVTray_Debug.txt"; }
    std::string TrayExe() const { return m_home + "\\bin\\KVTray.exe"; }

    // Copies a program from the build folder into HOME\bin under a name.
    void InstallTool(const std::string& buildName, const std::string& installedName) const;

private:
    std::string m_home;
};

// A process started by a test and ended by it (terminated when still running).
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts the program in the "shell" desktop with the given working folder.
    bool Start(const std::string& exe, const std::string& args, const std::string& workDir);
    bool IsRunning() const;
    // Waits for the end; false when it did not end in time.
    bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr) const;
    // Ends it and returns once it is gone from the process list (a failure of
    // the running test when it lingers).
    void Terminate();
    DWORD Id() const { return m_pid; }

private:
    UniqueHandle m_process;
    DWORD m_pid = 0;
};

// Writes text into the service pipe with the pipe client kvsend.exe of the
// build and checks that it ended with 0.
void SendWithKvsend(const std::string& text);

}  // namespace e2e
