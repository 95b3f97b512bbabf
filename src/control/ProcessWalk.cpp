#include "control/ProcessWalk.h"

#include <vector>

#include "control/ProcessName.h"
#include "framework/Handles.h"

bool WalkProcesses(const std::function<bool(const std::string&, DWORD)>& visit) {
    // TH32CS_SNAPALL although only the process list is read.
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPALL, 0));
    if (!snapshot) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more;
         more = ::Process32Next(snapshot.get(), &entry)) {
        if (!visit(entry.szExeFile, entry.th32ProcessID)) break;
    }
    return true;
}

static std::string ModulePath() {
    char path[MAX_PATH] = {};  // zero-filled; a longer path is cut to this size
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0) return std::string();
    return std::string(path, n < MAX_PATH ? n : MAX_PATH - 1);
}

std::string GetExecutableName() { return PathFileName(ModulePath()); }

std::string GetExecutableDirectory() { return PathParent(ModulePath()); }

std::string GetHomePath() {
    const std::string path = ModulePath();
    if (path.empty()) return std::string();
    return PathParent(PathParent(path));
}

bool IsAnotherInstanceRunning(const std::string& exeName) {
    std::vector<std::string> names;
    WalkProcesses([&](const std::string& name, DWORD) {
        names.push_back(UpperName(name));
        return true;
    });
    const std::string wanted = UpperName(exeName);
    int count = 0;
    for (const auto& n : names) count += (n == wanted);
    return count > 1;
}
