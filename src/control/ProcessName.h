#pragma once
// Executable names are compared without regard to case: both sides upper-cased
// character by character with the run-time library's toupper, whole names equal.
#include <string>
#include <vector>

std::string UpperName(const std::string& name);
bool ProcessNamesEqual(const std::string& a, const std::string& b);

// Path helpers over a full program path such as D:\Backup\bin\KVTray.exe.
std::string PathFileName(const std::string& path);    // KVTray.exe
std::string PathParent(const std::string& path);      // D:\Backup\bin ("" without a backslash)

// Windows session numbers; kNoSession when there is none (no session attached
// to the console, for a moment while it switches; a session that cannot be read).
using SessionId = unsigned long;
constexpr SessionId kNoSession = 0xFFFFFFFFul;

// One process as the single-copy check sees it. sessionKnown is false when
// the process's session could not be read (another user's process, which we
// may not open, or one that ended meanwhile).
struct SessionProcess {
    std::string exeName;
    bool sessionKnown;
    SessionId session;
};

// True when two or more processes with this executable name (compared without
// regard to case) run in mySession: the caller is one of them. Another user's
// copy runs in a session of its own, with its own icon and menu, and does not
// count; nor does a process whose session is unknown.
bool IsAnotherCopyInSession(const std::vector<SessionProcess>& processes, const std::string& exeName,
                            SessionId mySession);
