// Stand-in for the web server's Apache.exe. Appends each command line it gets
// (not those of its own web server process) to Apache.commands.txt next to
// itself, and answers
//   -n NAME -k start   start the service NAME when it exists, else a web server
//                      process (this program with -X) that runs until stopped,
//                      unless one runs already
//   -n NAME -k stop    stop the service NAME when it exists, else that process
// The web server process keeps its id in Apache.pid next to itself, as the
// real server keeps its own.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/Handles.h"

namespace {

std::string Beside(const char* fileName)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    std::string folder(path);
    folder.erase(folder.rfind('\\') + 1);
    return folder + fileName;
}

// True when the service exists; then the start or stop has been requested.
bool DriveService(const std::string& name, bool start)
{
    UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return false;
    UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_START | SERVICE_STOP));
    if (!service) return false;
    SERVICE_STATUS status{};
    if (start)
        ::StartServiceA(service.get(), 0, nullptr);
    else
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    return true;
}

void StartServerProcess()
{
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH - 1);
    std::string line = std::string("\"") + self + "\" -X";
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (::CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        UniqueHandle thread(pi.hThread);
        UniqueHandle process(pi.hProcess);
    }
}

// The web server process named by Apache.pid, when it still runs.
UniqueHandle ServerProcess(DWORD access)
{
    unsigned long pid = 0;
    if (FILE* f = std::fopen(Beside("Apache.pid").c_str(), "r")) {
        if (std::fscanf(f, "%lu", &pid) != 1) pid = 0;
        std::fclose(f);
    }
    if (pid == 0) return UniqueHandle();
    UniqueHandle process(::OpenProcess(access | SYNCHRONIZE, FALSE, pid));
    if (process && ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) process.reset();
    return process;
}

bool ServerProcessRuns()
{
    return static_cast<bool>(ServerProcess(0));
}

void StopServerProcess()
{
    UniqueHandle process = ServerProcess(PROCESS_TERMINATE);
    if (process) ::TerminateProcess(process.get(), 0);
    ::DeleteFileA(Beside("Apache.pid").c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name;
    std::string action;
    bool server = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) name = argv[++i];
        else if (std::strcmp(argv[i], "-k") == 0 && i + 1 < argc) action = argv[++i];
        else if (std::strcmp(argv[i], "-X") == 0) server = true;
    }
    if (server) {
        if (FILE* f = std::fopen(Beside("Apache.pid").c_str(), "w")) {
            std::fprintf(f, "%lu\n", ::GetCurrentProcessId());
            std::fclose(f);
        }
        for (;;) ::Sleep(INFINITE);
    }
    if (FILE* f = std::fopen(Beside("Apache.commands.txt").c_str(), "a")) {
        std::fprintf(f, "%s\n", ::GetCommandLineA());
        std::fclose(f);
    }
    if (action == "start" && !DriveService(name, true) && !ServerProcessRuns()) StartServerProcess();
    if (action == "stop" && !DriveService(name, false)) StopServerProcess();
    return 0;
}
