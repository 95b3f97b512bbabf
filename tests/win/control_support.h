#pragma once
// Helpers of the service and process control tests: a sandbox home with a path
// full of blanks and child processes. Waits, message boxes and test services
// come from tests/common. Every wait polls with a deadline.
#include "framework/Win.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../common/Processes.h"
#include "../common/Services.h"
#include "../common/Wait.h"
#include "../common/WindowProbe.h"
#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "control/WebConsoleText.h"
#include "framework/Handles.h"

namespace kvcontrol_test {

using kvtest::AnswerMessageBox;
using kvtest::FindMessageBox;
using kvtest::MessageBoxText;
using kvtest::TestServices;
using kvtest::WaitUntil;
using kvtest::WindowText;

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
    return static_cast<int>(kvtest::ProcessIdsByName(exeName).size());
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
        for (const std::string& name : m_programs) kvtest::KillProcessesNamed(name);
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

}  // namespace kvcontrol_test
