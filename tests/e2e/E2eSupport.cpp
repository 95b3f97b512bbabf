#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>


namespace e2e {

namespace {
const std::pair<const char*, const char*> kKindWords[] = {
    {"ERROR:", "Error: "}, {"WARNING:", "Warning: "}, {"INFO:", "Information: "}, {"SUCCESS:", "Success: "}};
}  // namespace

std::string PopupName(const std::string& alert) {
    for (const auto& word : kKindWords) {
        const std::string kind = word.first;
        if (alert.compare(0, kind.size(), kind) == 0) return word.second + alert.substr(kind.size());
    }
    const std::string::size_type colon = alert.find(':');
    return colon == std::string::npos ? alert : alert.substr(colon + 1);
}

std::string PopupMessage(const std::string& windowText) {
    for (const auto& word : kKindWords) {
        const std::string said = word.second;
        if (windowText.compare(0, said.size(), said) == 0) return windowText.substr(said.size());
    }
    return windowText;
}

std::string BuildBinDir() {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path);
    return p.substr(0, p.rfind('\\'));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ClipboardText() {
    std::string copied;
    if (!::OpenClipboard(nullptr)) return copied;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* text = static_cast<const char*>(::GlobalLock(data))) {
            copied = text;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return copied;
}

int Occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++count;
    return count;
}

std::string BrandingXml(const std::string& configAttributes, const std::string& messages) {
    return "<?xml version=\"1.0\"?>\n<Kelvane>\n <Branding>\n  <Config " + configAttributes +
           "/>\n  <Help URL=\"\"/>\n  <PopupWindowColor R=\"172\" G=\"24\" B=\"32\"/>\n </Branding>\n" + messages +
           "</Kelvane>\n";
}

static void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            const std::string full = dir + "\\" + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full);
            } else {
                ::SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(full.c_str());
            }
        } while (::FindNextFileA(h, &fd));
        ::FindClose(h);
    }
    ::RemoveDirectoryA(dir.c_str());
}

SandboxHome::SandboxHome(const std::string& name) {
    char tmp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, tmp);
    m_home = std::string(tmp) + name + " " + std::to_string(::GetCurrentProcessId()) + "-" +
             std::to_string(::GetTickCount64() % 100000);
    ::CreateDirectoryA(m_home.c_str(), nullptr);
    ::CreateDirectoryA((m_home + "\\bin").c_str(), nullptr);
    ::CreateDirectoryA((m_home + "\\conf").c_str(), nullptr);
    ::CopyFileA((BuildBinDir() + "\\KVTray.exe").c_str(), TrayExe().c_str(), FALSE);
}

SandboxHome::~SandboxHome() { RemoveTree(m_home); }

void SandboxHome::InstallTool(const std::string& buildName, const std::string& installedName) const {
    ::CopyFileA((BuildBinDir() + "\\" + buildName).c_str(), (m_home + "\\bin\\" + installedName).c_str(), FALSE);
}

Process::~Process() { Terminate(); }

bool Process::Start(const std::string& exe, const std::string& args, const std::string& workDir) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    // The "shell" desktop has the taskbar with the notification area.
    si.lpDesktop = const_cast<char*>("shell");
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr,
                          workDir.empty() ? nullptr : workDir.c_str(), &si, &pi)) {
        return false;
    }
    UniqueHandle thread(pi.hThread);
    m_process.reset(pi.hProcess);
    m_pid = pi.dwProcessId;
    return true;
}

bool Process::IsRunning() const {
    return m_process.get() && ::WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

bool Process::WaitExit(DWORD timeoutMs, DWORD* exitCode) const {
    if (!m_process.get() || ::WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return false;
    if (exitCode) ::GetExitCodeProcess(m_process.get(), exitCode);
    return true;
}

void Process::Terminate() {
    if (!m_process) return;
    if (IsRunning()) kvtest::TerminateAndWait(m_process.get(), m_pid);
    m_process.reset();
    m_pid = 0;
}

void SendWithKvsend(const std::string& text) {
    Process client;
    ASSERT_TRUE(client.Start(BuildBinDir() + "\\kvsend.exe", "\"" + text + "\"", ""));
    DWORD code = 1;
    ASSERT_TRUE(client.WaitExit(10000, &code));
    ASSERT_EQ(0u, code);
}

}  // namespace e2e
