#pragma once
// Helpers of the service and process control tests: a sandbox home with a path
// full of blanks, child processes, test services, and message boxes found and
// answered from outside the way a user would. Every wait polls with a deadline.
#include "framework/Win.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "control/WebConsoleText.h"
#include "framework/Handles.h"

namespace kvcontrol_test {

inline bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(50);
    }
}

// Folder of the test program, where the build puts the stand-ins.
inline std::string BuildBinDir()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    return PathParent(path);
}

// A name no other test of this run uses: stem, process id, counter.
inline std::string UniqueName(const std::string& stem)
{
    static int counter = 0;
    return stem + std::to_string(::GetCurrentProcessId()) + "x" + std::to_string(++counter);
}

inline std::string ReadAll(const std::string& path)
{
    std::string content;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) content.append(buffer, n);
        std::fclose(f);
    }
    return content;
}

inline void WriteAll(const std::string& path, const std::string& content)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
}

inline int CountProcesses(const std::string& exeName)
{
    int count = 0;
    WalkProcesses([&](const std::string& name, DWORD) {
        count += ProcessNamesEqual(name, exeName);
        return true;
    });
    return count;
}

inline void TerminateAll(const std::string& exeName)
{
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (ProcessNamesEqual(name, exeName)) {
            UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
            if (process) ::TerminateProcess(process.get(), 1);
        }
        return true;
    });
    WaitUntil([&] { return CountProcesses(exeName) == 0; }, 5000);
}

// The machine's DNS host name as the web console's address must carry it:
// asked of Windows in UTF-16, each byte of its UTF-8 beyond ASCII percent-encoded.
inline std::string HostName()
{
    wchar_t name[256] = {};
    DWORD length = 256;
    if (!::GetComputerNameExW(ComputerNameDnsHostname, name, &length)) return std::string();
    char utf8[1024] = {};
    ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), utf8, sizeof utf8 - 1, nullptr, nullptr);
    return SafeHostName(utf8);
}

// The system's own text for an error code, to compare against.
inline std::string SystemText(DWORD code)
{
    char buffer[1024] = {};
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, sizeof(buffer), nullptr);
    return std::string(buffer, n);
}

// A process started by a test; terminated at the end when it still runs.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (m_process && !Wait(0)) ::TerminateProcess(m_process.get(), 1);
    }

    // Standard output goes to outputFile when one is given.
    bool Start(const std::string& commandLine, const std::string& outputFile = "")
    {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        UniqueFile output;
        if (!outputFile.empty()) {
            SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
            output = UniqueFile(::CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                                              FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!output) return false;
            si.dwFlags = STARTF_USESTDHANDLES;
            si.hStdOutput = output.get();
            si.hStdError = output.get();
        }
        std::string line = commandLine;
        PROCESS_INFORMATION pi{};
        if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, output ? TRUE : FALSE, 0, nullptr, nullptr, &si,
                              &pi))
            return false;
        UniqueHandle thread(pi.hThread);
        m_process = UniqueHandle(pi.hProcess);
        m_pid = pi.dwProcessId;
        return true;
    }

    // True when the process has ended within the time; its exit code in *code.
    bool Wait(DWORD timeoutMs, DWORD* code = nullptr) const
    {
        if (::WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return false;
        if (code) ::GetExitCodeProcess(m_process.get(), code);
        return true;
    }

    DWORD Id() const { return m_pid; }

private:
    UniqueHandle m_process;
    DWORD m_pid = 0;
};

// A home folder as installed: HOME\bin, HOME\conf, HOME\apache, under the
// temporary folder, its name full of blanks. Processes of the programs put
// into it are ended and the folder removed at the end.
class SandboxHome {
public:
    SandboxHome()
    {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        m_home = std::string(temp) + UniqueName("kv control home ");
        for (const char* sub : {"", "\\bin", "\\conf", "\\apache"}) ::CreateDirectoryA((m_home + sub).c_str(), nullptr);
        Install("KVControlDriver.exe", "bin\\KVControlDriver.exe");
    }
    SandboxHome(const SandboxHome&) = delete;
    SandboxHome& operator=(const SandboxHome&) = delete;
    ~SandboxHome()
    {
        for (const std::string& name : m_programs) TerminateAll(name);
        std::error_code ignored;
        WaitUntil([&] { return std::filesystem::remove_all(m_home, ignored) != static_cast<std::uintmax_t>(-1); },
                  5000);
    }

    const std::string& Path() const { return m_home; }
    std::string At(const std::string& relative) const { return m_home + "\\" + relative; }

    // Copies a program of the build into the home; its processes are ended at the end.
    void Install(const std::string& buildName, const std::string& relative)
    {
        ASSERT_TRUE(::CopyFileA((BuildBinDir() + "\\" + buildName).c_str(), At(relative).c_str(), FALSE))
            << buildName << " -> " << relative;
        m_programs.push_back(PathFileName(relative));
    }

    // A complete branding file, so that the loader takes every attribute.
    void WriteBranding(const std::string& configAttributes, const std::string& helpUrl = "")
    {
        WriteAll(At("conf\\KVTrayBranding.conf"),
                 "<?xml version=\"1.0\" ?>\n<Kelvane>\n<Branding>\n<Config " + configAttributes +
                     " />\n<Help URL=\"" + helpUrl + "\" />\n<PopupWindowColor R=\"1\" G=\"2\" B=\"3\" />\n"
                     "</Branding>\n</Kelvane>\n");
    }

    // Runs the driver with one command and waits for its end; its output in *output.
    DWORD RunDriver(const std::string& command, std::string* output = nullptr)
    {
        Child driver;
        const std::string outFile = At("driver.out");
        EXPECT_TRUE(driver.Start(Driver(command), outFile));
        DWORD code = 0xDEAD;
        EXPECT_TRUE(driver.Wait(60000, &code)) << "driver " << command << " did not end";
        if (output) {
            *output = ReadAll(outFile);
            while (!output->empty() && (output->back() == '\n' || output->back() == '\r')) output->pop_back();
        }
        return code;
    }

    std::string Driver(const std::string& command) const
    {
        return "\"" + At("bin\\KVControlDriver.exe") + "\" " + command;
    }

private:
    std::string m_home;
    std::vector<std::string> m_programs;
};

// Message boxes (#32770) of a process, seen from outside.
inline HWND FindMessageBox(DWORD pid)
{
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            char cls[64] = {};
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner == s->pid && ::GetClassNameA(hwnd, cls, sizeof(cls)) && std::string(cls) == "#32770" &&
                ::IsWindowVisible(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::string WindowText(HWND hwnd)
{
    char text[4096] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
    return text;
}

// The box's message: the longest text of its static controls.
inline std::string MessageBoxText(HWND box)
{
    std::string longest;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM param) CALLBACK -> BOOL {
            char cls[64] = {};
            ::GetClassNameA(child, cls, sizeof(cls));
            if (_stricmp(cls, "Static") == 0) {
                const std::string text = WindowText(child);
                auto* best = reinterpret_cast<std::string*>(param);
                if (text.size() > best->size()) *best = text;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&longest));
    return longest;
}

// Presses a button of the box, as a click on it would.
inline void AnswerMessageBox(HWND box, int buttonId)
{
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

// Services created by a test, removed again at its end (stopped first, their
// process ended if it does not stop in time).
class TestServices {
public:
    TestServices() : m_manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;
    ~TestServices()
    {
        for (const std::string& name : m_names) Remove(name);
    }

    // binary: a Windows path; quoted here, arguments may follow.
    void Create(const std::string& name, const std::string& binary, DWORD startType, const std::string& args = "")
    {
        ASSERT_TRUE(m_manager) << ::GetLastError();
        const std::string command = "\"" + binary + "\"" + (args.empty() ? "" : " " + args);
        UniqueScHandle service(::CreateServiceA(m_manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE,
                                                command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(service) << "CreateService " << name << " failed: " << ::GetLastError();
        m_names.push_back(name);
    }

    DWORD State(const std::string& name) const
    {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
        SERVICE_STATUS status{};
        if (!service || !::QueryServiceStatus(service.get(), &status)) return 0;
        return status.dwCurrentState;
    }

    bool WaitState(const std::string& name, DWORD state, DWORD timeoutMs = 20000) const
    {
        return WaitUntil([&] { return State(name) == state; }, timeoutMs);
    }

    // Starts the service and, for SERVICE_STOP_PENDING, asks it to stop: a
    // stand-in created with --start-pending or --stop-pending stays in that
    // state. True once the manager reports `state`.
    bool BringTo(const std::string& name, DWORD state) const
    {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_START | SERVICE_STOP));
        if (!service || !::StartServiceA(service.get(), 0, nullptr)) return false;
        if (state == SERVICE_STOP_PENDING) {
            SERVICE_STATUS status{};
            if (!WaitState(name, SERVICE_RUNNING) || !::ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
                return false;
        }
        return WaitState(name, state);
    }

private:
    void Remove(const std::string& name)
    {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) return;
        // One that is stopping already is not asked again: it would not stop in time.
        const bool stopping = State(name) == SERVICE_STOP_PENDING;
        if (!stopping) {
            SERVICE_STATUS status{};
            ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        }
        if (stopping || !WaitState(name, SERVICE_STOPPED, 5000)) {
            SERVICE_STATUS_PROCESS info{};
            DWORD needed = 0;
            if (::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&info),
                                       sizeof(info), &needed) &&
                info.dwProcessId != 0) {
                UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, info.dwProcessId));
                if (process) ::TerminateProcess(process.get(), 1);
            }
            // Wine's manager goes on reporting STOP_PENDING for a service whose
            // process was ended while stopping: nothing to wait for then.
            if (!stopping) WaitState(name, SERVICE_STOPPED, 5000);
        }
        ::DeleteService(service.get());
    }

    UniqueScHandle m_manager;
    std::vector<std::string> m_names;
};

}  // namespace kvcontrol_test
