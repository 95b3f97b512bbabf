#pragma once
// Helpers of the service-message tests: pipe names of their own, a pipe
// client, the process's handle count, and the Outlook stand-in
// (tools/kvoutlook.exe) registered for the test's duration. Waits and
// message boxes come from tests/common.
#include "../common/HandleCount.h"
#include "../common/Pipes.h"
#include "../common/Wait.h"
#include "../common/WindowProbe.h"
#include "framework/Handles.h"

#include <gtest/gtest.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace notifytest {

// A pipe name no other test (and no running tray program) uses.
inline std::string UniquePipeName(const char* tag)
{
    static std::atomic<int> counter{0};
    return "\\\\.\\pipe\\kvtest_" + std::to_string(::GetCurrentProcessId()) + "_" + tag + "_" +
           std::to_string(++counter);
}

using kvtest::WaitUntil;

using kvtest::OpenPipeClient;
using kvtest::WritePipe;

// Connects, writes data in one write, waits until the server has read it, closes.
inline bool SendText(const std::string& name, const std::string& data)
{
    UniqueFile pipe = OpenPipeClient(name);
    if (!pipe || !WritePipe(pipe.get(), data)) return false;
    ::FlushFileBuffers(pipe.get());
    return true;
}

// The number of handles this process holds. (GetProcessHandleCount answers 0
// under Wine; the system-wide handle list is right.) An unreadable list fails
// the running test: -1 would make every "no growth" comparison hold.
inline int OwnHandleCount()
{
    const int count = probe::ProcessHandleCount(::GetCurrentProcessId());
    if (count < 0) ADD_FAILURE() << "the handle list cannot be read";
    return count;
}

inline std::string ExeFolder()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// Runs a program of the build (next to this test program) and waits for it;
// input, when given, is its standard input. ~0 when it could not be run.
inline DWORD RunTool(const std::string& exe, const std::string& arguments, DWORD timeoutMs = 30000,
                     const std::string* input = nullptr)
{
    std::string command = "\"" + ExeFolder() + exe + "\" " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    UniqueHandle readEnd, writeEnd;
    if (input != nullptr) {
        SECURITY_ATTRIBUTES inherit{};
        inherit.nLength = sizeof inherit;
        inherit.bInheritHandle = TRUE;
        if (!::CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return ~0u;
        ::SetHandleInformation(writeEnd.get(), HANDLE_FLAG_INHERIT, 0);
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = readEnd.get();
        si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessA(nullptr, &command[0], nullptr, nullptr, input != nullptr, 0, nullptr, nullptr, &si, &pi))
        return ~0u;
    UniqueHandle process(pi.hProcess), thread(pi.hThread);
    if (input != nullptr) {
        readEnd.reset();
        DWORD written = 0;
        ::WriteFile(writeEnd.get(), input->data(), static_cast<DWORD>(input->size()), &written, nullptr);
        writeEnd.reset();  // end of input
    }
    if (::WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        return ~0u;
    }
    DWORD code = ~0u;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

// The Outlook stand-in, registered as "Outlook.Application"
// while the object lives, recording into a file of its own.
class OutlookStandIn {
public:
    // options: further kvoutlook options ("--empty-folders", "--fail=Logon", ...).
    explicit OutlookStandIn(const std::string& options = std::string())
    {
        char folder[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, folder);
        static std::atomic<int> counter{0};
        m_log = std::string(folder) + "kvoutlook_" + std::to_string(::GetCurrentProcessId()) + "_" +
                std::to_string(++counter) + ".log";
        ::DeleteFileA(m_log.c_str());
        m_options = " \"--log=" + m_log + "\" --linger=20000" + (options.empty() ? "" : " " + options);
    }
    ~OutlookStandIn()
    {
        Unregister();
        StopAll();
        ::DeleteFileA(m_log.c_str());
    }

    void Register() { ASSERT_EQ(RunTool("kvoutlook.exe", "--register" + m_options), 0u); }
    void Unregister() { RunTool("kvoutlook.exe", "--unregister"); }

    // Starts one by hand, as an Outlook the user already runs; waits until it
    // has registered itself.
    void StartRunning(const std::string& extra = std::string())
    {
        std::string command = "\"" + ExeFolder() + "kvoutlook.exe\"" + m_options + (extra.empty() ? "" : " " + extra);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(::CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
        ASSERT_TRUE(WaitUntil([&] { return Count("start") == 1; })) << Log();
    }

    // The recorded lines, each "<pid> <event>".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The recorded events without their process IDs.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const std::string& line : Lines()) events.push_back(line.substr(line.find(' ') + 1));
        return events;
    }
    // Events that begin with prefix.
    int Count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& e : Events())
            if (e.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // The distinct process IDs that recorded anything.
    std::vector<DWORD> Pids() const
    {
        std::vector<DWORD> pids;
        for (const std::string& line : Lines()) {
            const DWORD pid = std::stoul(line.substr(0, line.find(' ')));
            if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
        }
        return pids;
    }
    std::string Log() const
    {
        std::string all;
        for (const std::string& line : Lines()) all += line + "\n";
        return all;
    }

    // Ends every stand-in process this log knows of and that still runs. A
    // quit message lets it withdraw its class registration; a killed one
    // would leave that behind, and later creations would fail.
    void StopAll()
    {
        for (DWORD pid : Pids()) {
            UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
            if (!process || ::WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) continue;
            UniqueFile threads(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
            THREADENTRY32 entry{};
            entry.dwSize = sizeof entry;
            for (BOOL more = threads && ::Thread32First(threads.get(), &entry); more; more = ::Thread32Next(threads.get(), &entry))
                if (entry.th32OwnerProcessID == pid) ::PostThreadMessageA(entry.th32ThreadID, WM_QUIT, 0, 0);
            if (::WaitForSingleObject(process.get(), 5000) != WAIT_OBJECT_0) {
                ::TerminateProcess(process.get(), 1);
                ::WaitForSingleObject(process.get(), 5000);
            }
        }
    }

private:
    std::string m_log;
    std::string m_options;
};

}  // namespace notifytest
