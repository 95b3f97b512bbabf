// Stand-in for the backup engine. Runs until it is stopped or killed. Started by
// the service control manager it is an own-process service (so one file serves
// the service form and the program form); started any other way it is a plain
// program. Tests and the demo copy it to the branding's process name.
//
// Each start appends "<pid> service" or "<pid> program" to <exe>.starts.txt
// next to itself, so a test can count the starts.
//
//   KelvaneEngine.exe                   the engine
//   KelvaneEngine.exe --start-pending   as a service: stays in SERVICE_START_PENDING until stopped
//   KelvaneEngine.exe --stop-pending    as a service: runs, and once asked to stop stays in
//                                       SERVICE_STOP_PENDING until its process is ended
//   KelvaneEngine.exe --slow-stop       as a service: once asked to stop, stays in SERVICE_STOP_PENDING
//                                       for 2 seconds, then stops (a web server finishing its requests)
//   KelvaneEngine.exe --fail-after-start  as a service: stops by itself 1 second after reporting
//                                       SERVICE_RUNNING (a web server that cannot open its port)
//   (a file <exe>.exit beside it)        as a program: ends at once after recording its start
#include "framework/Handles.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;
bool g_stayPending = false;
bool g_stopHangs = false;
bool g_slowStop = false;
bool g_failAfterStart = false;

constexpr DWORD kSlowStopMs = 2000;
constexpr DWORD kFailAfterStartMs = 1000;

void RecordStart(const char* form)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    const std::string log = std::string(path) + ".starts.txt";
    if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fprintf(f, "%lu %s\n", ::GetCurrentProcessId(), form);
        std::fclose(f);
    }
}

// Wine's StartServiceCtrlDispatcher takes about ten seconds to give up in a
// process that the service control manager did not start; asking who started
// us first keeps the program form quick to come up.
bool StartedByServiceManager()
{
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return true;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    DWORD parent = 0;
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry))
        if (entry.th32ProcessID == ::GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32First(snapshot.get(), &entry); more; more = ::Process32Next(snapshot.get(), &entry))
        if (entry.th32ProcessID == parent) return _stricmp(entry.szExeFile, "services.exe") == 0;
    return false;
}

void Report(DWORD state)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_STOPPED ? 0 : SERVICE_ACCEPT_STOP;
    status.dwWaitHint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? 600000 : 0;
    ::SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        // A stop that never finishes: the service stays pending, its process runs on.
        if (!g_stopHangs) ::SetEvent(g_stopEvent);
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, char**)
{
    g_statusHandle = ::RegisterServiceCtrlHandlerExA("", &Control, nullptr);
    if (!g_statusHandle) return;
    RecordStart("service");
    Report(g_stayPending ? SERVICE_START_PENDING : SERVICE_RUNNING);
    const bool stopAsked =
        ::WaitForSingleObject(g_stopEvent, g_failAfterStart ? kFailAfterStartMs : INFINITE) == WAIT_OBJECT_0;
    if (stopAsked && g_slowStop) ::Sleep(kSlowStopMs);
    Report(SERVICE_STOPPED);
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--start-pending") == 0) g_stayPending = true;
        if (std::strcmp(argv[i], "--stop-pending") == 0) g_stopHangs = true;
        if (std::strcmp(argv[i], "--slow-stop") == 0) g_slowStop = true;
        if (std::strcmp(argv[i], "--fail-after-start") == 0) g_failAfterStart = true;
    }
    g_stopEvent = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);

    // An own-process service ignores the name in the table.
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(""), &ServiceMain}, {nullptr, nullptr}};
    if (StartedByServiceManager()) {
        if (::StartServiceCtrlDispatcherA(table)) return 0;
        if (::GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return 1;
    }

    RecordStart("program");
    // An engine that stops as soon as it has started (a crash loop): when a
    // file "<exe>.exit" lies next to it.
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    if (::GetFileAttributesA((std::string(path) + ".exit").c_str()) != INVALID_FILE_ATTRIBUTES) return 3;
    for (;;) ::Sleep(INFINITE);
}
