#pragma once
// The process walk: one fresh full snapshot, process entries in the snapshot's
// order, the snapshot closed at the end.
#include "framework/Win.h"

#include <functional>
#include <string>

// Calls visit(exeFileName, processId) for each process until it returns false.
// Returns false when no snapshot could be taken.
bool WalkProcesses(const std::function<bool(const std::string& exeName, DWORD pid)>& visit);

// Paths of the tray program itself.
std::string GetExecutableName();
std::string GetExecutableDirectory();
std::string GetHomePath();

// True when two or more running processes in the caller's Windows session
// have this executable name; other users' copies, in their own sessions, do
// not count.
bool IsAnotherInstanceRunning(const std::string& exeName);
