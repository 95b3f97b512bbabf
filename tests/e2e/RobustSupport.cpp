#include "RobustSupport.h"

#include <gtest/gtest.h>

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include "../common/HandleCount.h"
#include "control/SystemQueries.h"

namespace robust {

const char kServicePipe[] = "\\\\.\\pipe\\Kelvane_Message";

int HandleCount(DWORD pid) {
    const int count = probe::ProcessHandleCount(pid);
    // An unreadable list would make every "no growth" comparison hold.
    if (count < 0) ADD_FAILURE() << "the handle list of process " << pid << " cannot be read";
    return count;
}

int ThreadCount(DWORD pid) {
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    // Like the handle count: -1 would make every "no growth" comparison hold.
    if (!snapshot) {
        ADD_FAILURE() << "the thread list cannot be read (" << ::GetLastError() << ")";
        return -1;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == pid) ++count;
    return count;
}

SIZE_T PrivateBytes(DWORD pid) {
    UniqueHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
    if (!process) return 0;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(process.get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return 0;
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

UniqueFile OpenPipeForWriting(const std::string& name, PipeOpenLog& log, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        UniqueFile pipe(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) return pipe;
        const DWORD error = ::GetLastError();
        if (::GetTickCount64() >= end) return pipe;
        if (error == ERROR_PIPE_BUSY) {
            ++log.busy;
            ::WaitNamedPipeA(name.c_str(), 1000);
        } else {
            if (error == ERROR_FILE_NOT_FOUND) ++log.missing;
            ::Sleep(5);
        }
    }
}

bool SendServiceText(const std::string& data) {
    PipeOpenLog log;
    UniqueFile pipe = OpenPipeForWriting(kServicePipe, log);
    return pipe && WritePipe(pipe.get(), data);
}

TrayUnderTest::TrayUnderTest(const std::string& name, const std::string& engineName)
    : SandboxTray(name, engineName.empty() ? UniqueEngineName("KvRobust") : engineName) {
    AddWebConsoleFolders();
}

std::string TrayUnderTest::Attributes(const std::string& extra) const {
    const std::string stem = engine.substr(0, engine.size() - 4);
    return "Debug=\"1\" KVServiceName=\"" + stem + "Svc\" KVWebServiceName=\"" + stem + "Web\" KVProcessName=\"" +
           engine + "\" KVProductName=\"Prod\" KVVersion=\"2.0\" KVLanguage=\"English\" " + extra;
}

bool TrayUnderTest::Start(const std::string* brandingXml) {
    if (brandingXml != nullptr) e2e::WriteFile(home.Conf("KVTrayBranding.conf"), *brandingXml);
    if (!process.Start(home.TrayExe(), "", home.Path())) return false;
    return e2e::WaitFor([&] { return (trayWindow = TrayWindow()) != nullptr; }, 30000) &&
           e2e::WaitFor([&] { return ::WaitNamedPipeA(kServicePipe, 1) != FALSE; }, 30000);
}

bool TrayUnderTest::StartWith(const std::string& extraAttributes) {
    const std::string xml = e2e::BrandingXml(Attributes(extraAttributes));
    return Start(&xml);
}

HWND TrayUnderTest::TrayWindow() const { return e2e::WindowOfClassPrefix(process.Id(), "KVWnd:0:"); }

void TrayUnderTest::LeftClickIcon() const {
    e2e::PostTrayNotification(TrayWindow(), WM_LBUTTONUP);
}

void TrayUnderTest::ClickPopup() const {
    HWND popup = Popup();
    if (popup != nullptr) ::PostMessageA(popup, WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
}

std::string TrayUnderTest::NextPopup(const std::string& previous, DWORD timeoutMs, bool* timedOut) {
    std::string text;
    const bool came = e2e::WaitFor(
        [&] {
            if (!PopupVisible()) return false;
            text = PopupText();
            return text != previous;
        },
        timeoutMs);
    if (timedOut != nullptr) *timedOut = !came;
    return came ? text : std::string();
}

int TrayUnderTest::DebugLogCount(const std::string& text) const { return e2e::Occurrences(DebugLog(), text); }

}  // namespace robust
