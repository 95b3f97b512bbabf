#include "E2eSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "control/ProcessName.h"
#include "control/ProcessWalk.h"

namespace e2e {

namespace {
constexpr DWORD kGoneTimeoutMs = 30000;
}

bool JoinShellDesktop() {
    HDESK desktop = ::OpenDesktopA("shell", 0, FALSE, GENERIC_ALL);
    return desktop && ::SetThreadDesktop(desktop);
}

namespace {

struct WindowSearch {
    DWORD pid;
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid) return TRUE;
    if (search->className) {
        char cls[128] = {};
        ::GetClassNameA(hwnd, cls, sizeof(cls));
        if (std::string(cls) != search->className) return TRUE;
    }
    search->found.push_back(hwnd);
    return TRUE;
}

}  // namespace

std::vector<HWND> ProcessWindows(DWORD pid, const char* className) {
    WindowSearch search{pid, className, {}};
    ::EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WindowText(HWND hwnd) {
    char text[4096] = {};
    ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                          nullptr);
    return text;
}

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

HWND FindMessageBox(DWORD pid) {
    for (HWND hwnd : ProcessWindows(pid, "#32770")) {
        if (::IsWindowVisible(hwnd)) return hwnd;
    }
    return nullptr;
}

std::string MessageBoxText(HWND box) {
    // The box's text is the static control (ID 0xFFFF) that is not the icon.
    std::string text;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[64] = {};
        ::GetClassNameA(child, cls, sizeof(cls));
        if (::lstrcmpiA(cls, "Static") == 0) {
            const std::string t = WindowText(child);
            if (t.size() > text.size()) text = t;
        }
    }
    return text;
}

void AnswerMessageBox(HWND box, int buttonId) {
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

std::vector<DWORD> ProcessIdsByName(const std::string& exeName) {
    std::vector<DWORD> ids;
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (ProcessNamesEqual(name, exeName)) ids.push_back(pid);
        return true;
    });
    return ids;
}

namespace {

bool ProcessListed(DWORD pid) {
    bool listed = false;
    WalkProcesses([&](const std::string&, DWORD id) {
        if (id == pid) listed = true;
        return !listed;
    });
    return listed;
}

// Ends the process and returns once it is really gone: its handle signalled
// and its ID out of the process list, which is what the program's single-copy
// check reads. A program started again too early would find itself there and
// end without a word. Reports a failure of the running test when it lingers.
void TerminateAndWait(HANDLE process, DWORD pid) {
    ::TerminateProcess(process, 1);
    const bool ended = ::WaitForSingleObject(process, kGoneTimeoutMs) == WAIT_OBJECT_0;
    const bool unlisted = ended && WaitFor([&] { return !ProcessListed(pid); }, kGoneTimeoutMs);
    if (!unlisted)
        ADD_FAILURE() << "process " << pid << (ended ? " still listed " : " still running ") << kGoneTimeoutMs
                      << " ms after it was terminated";
}

}  // namespace

void KillProcessId(DWORD pid) {
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return;
    TerminateAndWait(process.get(), pid);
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

bool WaitFor(const std::function<bool()>& cond, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (cond()) return true;
        if (::GetTickCount64() >= end) return false;
        ::Sleep(50);
    }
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
    if (IsRunning()) TerminateAndWait(m_process.get(), m_pid);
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
