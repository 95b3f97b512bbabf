// The access rights the program asks for when it opens services, processes,
// its token and registry keys. Wine grants every right whatever is asked, so
// a call that asks for too much works here and fails on Windows for a user
// without administrator rights: the open calls are recorded instead (the
// test program's import table leads them through a recorder) and compared
// with what the calls made on the handle need.
#include <functional>

#include "alerts/AlertStore.h"
#include "app/EngineWaits.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"
#include "control/WebConsole.h"
#include "control_support.h"
#include "framework/DisplaySettings.h"
#include "import_patch.h"
#include "notify/PipeInstances.h"

using namespace kvcontrol_test;
using kvimport_test::CImportPatch;

namespace {

struct OpenCall {
    std::string function;
    DWORD access;
};

// Recorded on one thread only, between Record's start and end.
std::vector<OpenCall> g_calls;
DWORD g_recordingThread = 0;

void Note(const char* function, DWORD access)
{
    if (::GetCurrentThreadId() != g_recordingThread) return;
    const DWORD error = ::GetLastError();
    g_calls.push_back({function, access});
    ::SetLastError(error);
}

decltype(&::OpenSCManagerA) g_openSCManagerA;
decltype(&::OpenSCManagerW) g_openSCManagerW;
decltype(&::OpenServiceA) g_openServiceA;
decltype(&::OpenServiceW) g_openServiceW;
decltype(&::OpenProcess) g_openProcess;
decltype(&::OpenProcessToken) g_openProcessToken;
decltype(&::RegOpenKeyExA) g_regOpenKeyExA;
decltype(&::RegCreateKeyExA) g_regCreateKeyExA;

SC_HANDLE WINAPI RecordOpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access)
{
    Note("OpenSCManagerA", access);
    return g_openSCManagerA(machine, database, access);
}
SC_HANDLE WINAPI RecordOpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD access)
{
    Note("OpenSCManagerW", access);
    return g_openSCManagerW(machine, database, access);
}
SC_HANDLE WINAPI RecordOpenServiceA(SC_HANDLE manager, LPCSTR name, DWORD access)
{
    Note("OpenServiceA", access);
    return g_openServiceA(manager, name, access);
}
SC_HANDLE WINAPI RecordOpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access)
{
    Note("OpenServiceW", access);
    return g_openServiceW(manager, name, access);
}
HANDLE WINAPI RecordOpenProcess(DWORD access, BOOL inherit, DWORD pid)
{
    Note("OpenProcess", access);
    return g_openProcess(access, inherit, pid);
}
BOOL WINAPI RecordOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    Note("OpenProcessToken", access);
    return g_openProcessToken(process, access, token);
}
LSTATUS WINAPI RecordRegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    Note("RegOpenKeyExA", access);
    return g_regOpenKeyExA(key, subKey, options, access, result);
}
LSTATUS WINAPI RecordRegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                                     REGSAM access, const LPSECURITY_ATTRIBUTES security, PHKEY result,
                                     LPDWORD disposition)
{
    Note("RegCreateKeyExA", access);
    return g_regCreateKeyExA(key, subKey, reserved, keyClass, options, access, security, result, disposition);
}

// Rights that the call grants without being asked: every manager handle may
// connect (OpenSCManager's documented behaviour).
DWORD ImpliedRights(const std::string& function)
{
    return function.rfind("OpenSCManager", 0) == 0 ? SC_MANAGER_CONNECT : 0;
}

// One open call an operation makes.
struct ExpectedOpen {
    const char* function;
    DWORD asked;  // what it asks for
    DWORD needs;  // what the calls made with the handle need
    // Chosen on purpose, broader than needed: these decide what a user without
    // administrator rights sees (the service looks absent, or the start and
    // stop are refused with access denied), so they stay as they are.
    bool chosen;
};

struct Operation {
    const char* name;
    std::function<void()> prepare;  // not recorded
    std::function<void()> run;      // recorded
    std::vector<ExpectedOpen> opens;
};

class ControlAccessRights : public testing::Test {
protected:
    void SetUp() override
    {
        for (const CImportPatch* patch : {&m_managerA, &m_managerW, &m_serviceA, &m_serviceW, &m_process, &m_token,
                                          &m_regOpen, &m_regCreate})
            ASSERT_TRUE(patch->Patched()) << "an open call of the program is not in the test program's import table";
    }

    static std::vector<OpenCall> Record(const std::function<void()>& operation)
    {
        g_calls.clear();
        g_recordingThread = ::GetCurrentThreadId();
        operation();
        g_recordingThread = 0;
        return g_calls;
    }

    void Check(const Operation& operation)
    {
        SCOPED_TRACE(operation.name);
        if (operation.prepare) operation.prepare();
        const std::vector<OpenCall> calls = Record(operation.run);
        ASSERT_EQ(calls.size(), operation.opens.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            const ExpectedOpen& expected = operation.opens[i];
            SCOPED_TRACE(expected.function);
            EXPECT_EQ(calls[i].function, expected.function);
            EXPECT_EQ(calls[i].access, expected.asked)
                << std::hex << "asked 0x" << calls[i].access << ", expected 0x" << expected.asked;
            // What the program asked for covers what its calls need, and where
            // nothing was chosen on purpose, no more.
            const DWORD granted = calls[i].access | ImpliedRights(expected.function);
            EXPECT_EQ(granted & expected.needs, expected.needs)
                << std::hex << "asked 0x" << calls[i].access << ", needs 0x" << expected.needs;
            if (!expected.chosen) {
                EXPECT_EQ(calls[i].access & ~expected.needs, 0u)
                    << std::hex << "asked 0x" << calls[i].access << ", needs only 0x" << expected.needs;
            }
        }
    }

    CImportPatch m_managerA{"OpenSCManagerA", &RecordOpenSCManagerA, &g_openSCManagerA};
    CImportPatch m_managerW{"OpenSCManagerW", &RecordOpenSCManagerW, &g_openSCManagerW};
    CImportPatch m_serviceA{"OpenServiceA", &RecordOpenServiceA, &g_openServiceA};
    CImportPatch m_serviceW{"OpenServiceW", &RecordOpenServiceW, &g_openServiceW};
    CImportPatch m_process{"OpenProcess", &RecordOpenProcess, &g_openProcess};
    CImportPatch m_token{"OpenProcessToken", &RecordOpenProcessToken, &g_openProcessToken};
    CImportPatch m_regOpen{"RegOpenKeyExA", &RecordRegOpenKeyExA, &g_regOpenKeyExA};
    CImportPatch m_regCreate{"RegCreateKeyExA", &RecordRegCreateKeyExA, &g_regCreateKeyExA};
};

TEST_F(ControlAccessRights, ServicesAndProcessesAreOpenedWithTheRightsTheirCallsNeed)
{
    // The engine's service and the web server's, both of the engine stand-in,
    // and the engine as a program of its own name in a sandbox home.
    TestServices services;
    const std::string engineService = UniqueName("KvSvc");
    const std::string webService = UniqueName("KvWeb");
    services.Create(engineService, BuildBinDir() + "\\KelvaneEngine.exe", SERVICE_DEMAND_START);
    services.Create(webService, BuildBinDir() + "\\KelvaneEngine.exe", SERVICE_DEMAND_START);
    ASSERT_TRUE(services.BringTo(webService, SERVICE_RUNNING));
    SandboxHome home;
    const std::string engine = UniqueName("KvEngine") + ".exe";
    home.Install("KelvaneEngine.exe", "bin\\" + engine);
    Child engineProgram;
    ASSERT_TRUE(engineProgram.Start("\"" + home.At("bin\\" + engine) + "\""));
    ASSERT_TRUE(WaitUntil([&] { return CountProcesses(engine) == 1; }, 10000));

    CEngineWaits waits(engine, engineService);
    CServiceStopWait webServerWait(webService);
    std::string error;
    const Operation operations[] = {
        {"ServiceExists", nullptr, [&] { EXPECT_TRUE(ServiceExists(engineService)); },
         {{"OpenSCManagerA", SC_MANAGER_ALL_ACCESS, SC_MANAGER_CONNECT, true},
          {"OpenServiceA", SERVICE_ALL_ACCESS, 0, true}}},
        {"StartNamedService", nullptr, [&] { EXPECT_TRUE(StartNamedService(engineService, error)) << error; },
         {{"OpenSCManagerA", SC_MANAGER_CREATE_SERVICE, SC_MANAGER_CONNECT, true},
          {"OpenServiceA", SERVICE_ALL_ACCESS, SERVICE_START, true}}},
        {"IsServiceRunning", [&] { ASSERT_TRUE(services.WaitState(engineService, SERVICE_RUNNING)); },
         [&] { EXPECT_TRUE(IsServiceRunning(engineService)); },
         {{"OpenSCManagerA", SC_MANAGER_CREATE_SERVICE, SC_MANAGER_CONNECT, true},
          {"OpenServiceA", SERVICE_ALL_ACCESS, SERVICE_QUERY_STATUS, true}}},
        // The watch thread's waits: the engine's process, and the stop of
        // both services, each waited on through its own process
        // (QueryServiceStatusEx, and NotifyServiceStatusChange where the
        // process cannot be opened, need SERVICE_QUERY_STATUS).
        {"CEngineWaits::Arm", nullptr,
         [&] {
             // As the watch thread arms them: one manager for both services.
             UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
             waits.Arm(manager.get());
             webServerWait.Arm(manager.get());
             EXPECT_TRUE(waits.EngineArmed());
             EXPECT_TRUE(webServerWait.Armed());
         },
         {{"OpenSCManagerW", SC_MANAGER_CONNECT, SC_MANAGER_CONNECT, false},
          {"OpenProcess", SYNCHRONIZE, SYNCHRONIZE, false},
          {"OpenServiceW", SERVICE_QUERY_STATUS, SERVICE_QUERY_STATUS, false},
          {"OpenProcess", SYNCHRONIZE, SYNCHRONIZE, false},
          {"OpenServiceW", SERVICE_QUERY_STATUS, SERVICE_QUERY_STATUS, false},
          {"OpenProcess", SYNCHRONIZE, SYNCHRONIZE, false}}},
        {"StopNamedService",
         [&] {
             waits.Disarm();
             webServerWait.Disarm();
         },
         [&] { EXPECT_TRUE(StopNamedService(engineService, error)) << error; },
         {{"OpenSCManagerA", SC_MANAGER_CREATE_SERVICE, SC_MANAGER_CONNECT, true},
          {"OpenServiceA", SERVICE_ALL_ACCESS, SERVICE_STOP, true}}},
        {"KillProcess", nullptr,
         [&] {
             KillProcess(engine);
             EXPECT_TRUE(engineProgram.Wait(10000));
         },
         {{"OpenProcess", PROCESS_TERMINATE, PROCESS_TERMINATE, false}}},
    };
    for (const Operation& operation : operations) Check(operation);
}

TEST_F(ControlAccessRights, TokenAndRegistryKeysAreOpenedForWhatIsReadOrWritten)
{
    const std::string product = UniqueName("KvRights");
    const char* const browserKeys[] = {"SOFTWARE\\Classes\\http\\shell\\open\\command",
                                       "SOFTWARE\\Classes\\htmlfile\\shell\\open\\command"};
    // The second key is opened only when the first is not there.
    std::vector<ExpectedOpen> browserOpens;
    for (const char* key : browserKeys) {
        browserOpens.push_back({"RegOpenKeyExA", KEY_QUERY_VALUE, KEY_QUERY_VALUE, false});
        UniqueRegKey probe;
        if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, probe.put()) == ERROR_SUCCESS) break;
    }
    const Operation operations[] = {
        // The pipe's security names the user, read from the process token.
        {"CPipeInstances", nullptr, [] { CPipeInstances pipes("\\\\.\\pipe\\KvRightsTest"); },
         {{"OpenProcessToken", TOKEN_QUERY, TOKEN_QUERY, false}}},
        {"GetBrowserCommand", nullptr, [] { GetBrowserCommand(); }, browserOpens},
        {"WriteAlertPrefs", nullptr, [&] { EXPECT_TRUE(WriteAlertPrefs(product, alerts::Prefs{})); },
         {{"RegCreateKeyExA", KEY_SET_VALUE, KEY_SET_VALUE, false}}},
        {"ReadAlertPrefs", nullptr, [&] { ReadAlertPrefs(product); },
         {{"RegOpenKeyExA", KEY_QUERY_VALUE, KEY_QUERY_VALUE, false}}},
        {"IsHighContrastOn", nullptr, [] { IsHighContrastOn(); },
         {{"RegOpenKeyExA", KEY_QUERY_VALUE, KEY_QUERY_VALUE, false}}},
        {"GetTaskbarTheme", nullptr, [] { GetTaskbarTheme(); },
         {{"RegOpenKeyExA", KEY_QUERY_VALUE, KEY_QUERY_VALUE, false}}},
    };
    for (const Operation& operation : operations) Check(operation);
    ::RegDeleteKeyA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, ("Software\\" + product).c_str());
}

}  // namespace
