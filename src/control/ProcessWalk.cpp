#include "control/ProcessWalk.h"

#include <vector>

#include "control/ProcessName.h"
#include "framework/Handles.h"

bool WalkProcesses(const std::function<bool(const std::string&, DWORD)>& visit) {
    // The process list only. A snapshot of every kind (TH32CS_SNAPALL) also
    // lists this process's modules, which the system reads out of our memory
    // entry by entry; under Wine each read stops our main thread, hundreds of
    // times a look, and nothing here uses the modules.
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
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
    DWORD ownSession = 0;
    const bool ownKnown = ::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession) != FALSE;
    std::vector<SessionProcess> copies;
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (!ProcessNamesEqual(name, exeName)) return true;
        DWORD session = 0;
        if (!ownKnown) {
            // Without our own session every copy counts, wherever it runs.
            copies.push_back({name, true, kNoSession});
        } else {
            const bool known = ::ProcessIdToSessionId(pid, &session) != FALSE;
            copies.push_back({name, known, known ? session : kNoSession});
        }
        return true;
    });
    return IsAnotherCopyInSession(copies, exeName, ownKnown ? ownSession : kNoSession);
}
