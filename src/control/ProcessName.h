#pragma once
// Executable names are compared without regard to case: both sides upper-cased
// character by character with the run-time library's toupper, whole names equal.
#include <string>

std::string UpperName(const std::string& name);
bool ProcessNamesEqual(const std::string& a, const std::string& b);

// Path helpers over a full program path such as D:\Backup\bin\KVTray.exe.
std::string PathFileName(const std::string& path);    // KVTray.exe
std::string PathParent(const std::string& path);      // D:\Backup\bin ("" without a backslash)
