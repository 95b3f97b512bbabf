#include "TrayDriver.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <sstream>

#include "control/SystemQueries.h"

namespace e2e {

namespace {

constexpr UINT kTrayCallbackMessage = WM_USER + 10;
constexpr UINT kTrayIconId = 130;
const char kHttpOpenKey[] = "SOFTWARE\\Classes\\http\\shell\\open\\command";

template <typename Match>
HWND FindTopLevel(Match match) {
    struct Search {
        Match* match;
        HWND found;
    } search{&match, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (!(*s->match)(hwnd)) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

DWORD OwnerProcess(HWND hwnd) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid;
}

// Where kernel32 lies in process pid (null when unknown). On Windows it lies
// at the same address in every process; 32-bit Wine under emulation relocates
// it to another address in each one.
BYTE* Kernel32Base(DWORD pid) {
    UniqueFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid));
    if (!modules) return nullptr;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Module32First(modules.get(), &entry); more; more = ::Module32Next(modules.get(), &entry))
        if (::lstrcmpiA(entry.szModule, "kernel32.dll") == 0) return entry.modBaseAddr;
    return nullptr;
}

// Loads a DLL into process pid: a thread of that process runs LoadLibraryA on
// the path, at our own LoadLibraryA's offset into that process's kernel32.
bool LoadIntoProcess(DWORD pid, const std::string& dllPath) {
    UniqueHandle process(::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                           PROCESS_VM_WRITE | PROCESS_VM_READ,
                                       FALSE, pid));
    if (!process) return false;
    void* remotePath = ::VirtualAllocEx(process.get(), nullptr, dllPath.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (!remotePath) return false;
    bool loaded = false;
    if (::WriteProcessMemory(process.get(), remotePath, dllPath.c_str(), dllPath.size() + 1, nullptr)) {
        HMODULE ownKernel32 = ::GetModuleHandleA("kernel32.dll");
        BYTE* ownLoadLibrary = reinterpret_cast<BYTE*>(::GetProcAddress(ownKernel32, "LoadLibraryA"));
        BYTE* theirKernel32 = Kernel32Base(pid);
        UniqueHandle thread;
        if (ownLoadLibrary && theirKernel32) {
            auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
                theirKernel32 + (ownLoadLibrary - reinterpret_cast<BYTE*>(ownKernel32))));
            thread.reset(::CreateRemoteThread(process.get(), nullptr, 0, loadLibrary, remotePath, 0, nullptr));
        }
        DWORD module = 0;
        loaded = thread && ::WaitForSingleObject(thread.get(), 10000) == WAIT_OBJECT_0 &&
                 ::GetExitCodeThread(thread.get(), &module) && module != 0;
    }
    ::VirtualFreeEx(process.get(), remotePath, 0, MEM_RELEASE);
    return loaded;
}

std::vector<traytest::MenuItem> ParseMenuReport(const std::string& report) {
    std::vector<traytest::MenuItem> items;
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields;
        size_t start = 0;
        for (int i = 0; i < 4; ++i) {
            const size_t bar = line.find('|', start);
            if (bar == std::string::npos) return {};
            fields.push_back(line.substr(start, bar - start));
            start = bar + 1;
        }
        traytest::MenuItem item;
        item.id = static_cast<UINT>(std::strtoul(fields[0].c_str(), nullptr, 10));
        item.separator = fields[1] == "1";
        item.enabled = fields[2] == "1";
        item.isDefault = fields[3] == "1";
        item.text = line.substr(start);
        items.push_back(item);
    }
    return items;
}

}  // namespace

void UseShellDesktop() {
    // Until it worked once: the desktop may come into being only with the
    // first program a test starts in it.
    static bool joined = false;
    if (!joined) joined = JoinShellDesktop();
}

HWND FindTrayWindow(DWORD pid) {
    UseShellDesktop();
    return FindTopLevel([pid](HWND hwnd) {
        if (OwnerProcess(hwnd) != pid || ::IsWindowVisible(hwnd)) return false;
        if (!(::GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP)) return false;
        RECT r{};
        ::GetWindowRect(hwnd, &r);
        return r.left == 0 && r.top == 0 && r.right == 10 && r.bottom == 10;
    });
}

void PostTrayNotification(HWND trayWindow, UINT mouseMessage) {
    ::PostMessageA(trayWindow, kTrayCallbackMessage, kTrayIconId, mouseMessage);
}

HWND WaitForMenuWindow(DWORD pid, DWORD timeoutMs) {
    UseShellDesktop();
    HWND menu = nullptr;
    WaitFor([&] { return (menu = traytest::FindPopupMenuWindow(pid)) != nullptr; }, timeoutMs);
    return menu;
}

std::vector<traytest::MenuItem> OpenTrayMenu(const SandboxHome& home, DWORD pid, HWND trayWindow, HWND* menuWindow) {
    const std::string probe = home.Path() + "\\bin\\menu_probe.dll";
    const std::string report = probe + ".report.txt";
    if (!PathExists(probe)) home.InstallTool("menu_probe.dll", "menu_probe.dll");
    ::DeleteFileA(report.c_str());

    PostTrayNotification(trayWindow, WM_RBUTTONUP);
    *menuWindow = WaitForMenuWindow(pid, 10000);
    if (!*menuWindow || !LoadIntoProcess(pid, probe)) return {};
    if (!WaitFor([&] { return PathExists(report); }, 10000)) return {};
    return ParseMenuReport(ReadFile(report));
}

HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs) {
    UseShellDesktop();
    HWND box = nullptr;
    // A box is visible a moment before its text is filled in; slower machines
    // (32-bit Wine under emulation) show that moment.
    WaitFor([&] { return (box = FindMessageBox(pid)) != nullptr && !MessageBoxText(box).empty(); }, timeoutMs);
    return box;
}

RegisteredBrowser::RegisteredBrowser(const SandboxHome& home) : m_exe(home.Path() + "\\bin\\KVBrowser.exe") {
    home.InstallTool("KVBrowser.exe", "KVBrowser.exe");
    UniqueRegKey key;
    if (::RegCreateKeyExA(HKEY_LOCAL_MACHINE, kHttpOpenKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                          key.put(), nullptr) != ERROR_SUCCESS)
        return;
    char old[1024] = {};
    DWORD size = sizeof(old) - 1;
    m_hadValue = ::RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
                 ERROR_SUCCESS;
    m_oldValue = old;
    const std::string command = "\"" + m_exe + "\" -nohome \"%1\"";
    ::RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>(command.size() + 1));
}

RegisteredBrowser::~RegisteredBrowser() {
    UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHttpOpenKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return;
    if (m_hadValue)
        ::RegSetValueExA(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_oldValue.c_str()),
                         static_cast<DWORD>(m_oldValue.size() + 1));
    else
        ::RegDeleteValueA(key.get(), nullptr);
}

std::vector<std::string> RegisteredBrowser::Commands() const {
    std::vector<std::string> commands;
    std::istringstream lines(ReadFile(m_exe + ".commands.txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        commands.push_back(line);
    }
    return commands;
}

namespace {

std::string RunSuffix() {
    static int counter = 0;
    return std::to_string(::GetCurrentProcessId()) + "n" + std::to_string(++counter);
}

}  // namespace

SandboxTray::SandboxTray(const std::string& name) : home(name), engine("KVEngine" + RunSuffix() + ".exe") {
    UseShellDesktop();
    home.InstallTool("KelvaneEngine.exe", engine);
}

SandboxTray::~SandboxTray() {
    process.Terminate();
    KillEngine();
}

std::string SandboxTray::Attributes(const std::string& extra) const {
    const std::string stem = engine.substr(0, engine.size() - 4);
    return "KVServiceName=\"" + stem + "Svc\" KVWebServiceName=\"" + stem + "Web\" KVProcessName=\"" + engine +
           "\" KVProductName=\"Zephyr\" KVCompanyName=\"Acme Ltd\" KVVersion=\"7.2\" KVLanguage=\"English\" "
           "WCProtocol=\"http\" HTTPPort=\"6123\" " +
           extra;
}

void SandboxTray::AddWebConsoleFolders() const {
    for (const char* folder : {"apache", "php", "htmlgui"})
        ::CreateDirectoryA((home.Path() + "\\" + folder).c_str(), nullptr);
}

bool SandboxTray::Start(const std::string& brandingXml) {
    WriteFile(home.Conf("KVTrayBranding.conf"), brandingXml);
    if (!process.Start(home.TrayExe(), "", home.Path())) return false;
    return WaitFor(
        [&] {
            trayWindow = FindTrayWindow(process.Id());
            return trayWindow && EngineRunning();
        },
        30000);
}

bool SandboxTray::EngineRunning() const { return IsProcessRunning(engine, 1); }

void SandboxTray::KillEngine() const {
    for (int i = 0; i < 10 && EngineRunning(); ++i) {
        KillProcess(engine);
        WaitFor([&] { return !EngineRunning(); }, 2000);
    }
}

}  // namespace e2e
