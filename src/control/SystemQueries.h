#pragma once
// Questions to the system about files and programs, and message boxes that need
// no window of the caller's own. Stateless; every function may be called from
// any thread.
#include "framework/Win.h"

#include <string>

#include "control/LaunchRules.h"

// A message box that closes itself after timeoutMs milliseconds. Returns the
// button that closed it (IDOK, IDYES, ...), or 0 when the timeout closed it.
// A quit message posted to the calling thread while the box is open also closes
// it and is consumed here: the caller's own message loop never sees it.
int TimedMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style,
                    DWORD timeoutMs);

// A plain message box with no owner window; the button that closed it.
int ShowMessageBox(const std::string& text, const std::string& caption, UINT style);

// The path names an existing file or folder.
bool FileExists(const std::string& path);
// The path names an existing folder.
bool DirectoryExists(const std::string& path);

// At least count running processes have this executable file name (case ignored).
// A count of 0 or less is never met.
bool IsProcessRunning(const std::string& exeName, int count);

// Terminates, with exit code 0, the first process of this executable name that
// may be opened for termination; at most one per call.
void KillProcess(const std::string& exeName);

// The lead bytes of a code page's double-byte characters (IsDBCSLeadByteEx), for
// walking ANSI text by characters; CP_ACP for the system's ANSI code page.
LeadBytePredicate LeadBytesOf(UINT codePage);

// The machine's DNS host name (GetComputerNameExW), in UTF-8; empty when it
// cannot be read.
std::string DnsHostNameUtf8();
