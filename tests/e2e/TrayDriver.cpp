#include "TrayDriver.h"

#include "../common/Pixels.h"
#include "../common/TrayMessages.h"

#include <tlhelp32.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "alerts/AlertStore.h"
#include "control/SystemQueries.h"

namespace e2e {

namespace {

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

// Reads where module `name` lies in process pid into base (null when it is
// not loaded there); false when the process's module list could not be read,
// as happens while it loads or unloads a DLL (ERROR_BAD_LENGTH): ask again.
// kernel32 lies at the same address in every process on Windows; 32-bit
// Wine under emulation relocates it to another address in each one.
bool FindModule(DWORD pid, const char* name, BYTE** base) {
    *base = nullptr;
    UniqueFile modules(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid));
    if (!modules) return false;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    if (!::Module32First(modules.get(), &entry)) return false;
    do {
        if (::lstrcmpiA(entry.szModule, name) == 0) *base = entry.modBaseAddr;
    } while (!*base && ::Module32Next(modules.get(), &entry));
    return true;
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
    bool pathInUse = false;
    if (::WriteProcessMemory(process.get(), remotePath, dllPath.c_str(), dllPath.size() + 1, nullptr)) {
        HMODULE ownKernel32 = ::GetModuleHandleA("kernel32.dll");
        BYTE* ownLoadLibrary = reinterpret_cast<BYTE*>(::GetProcAddress(ownKernel32, "LoadLibraryA"));
        BYTE* theirKernel32 = nullptr;
        WaitFor([&] { return FindModule(pid, "kernel32.dll", &theirKernel32) && theirKernel32; }, 10000);
        UniqueHandle thread;
        if (ownLoadLibrary && theirKernel32) {
            auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
                theirKernel32 + (ownLoadLibrary - reinterpret_cast<BYTE*>(ownKernel32))));
            thread.reset(::CreateRemoteThread(process.get(), nullptr, 0, loadLibrary, remotePath, 0, nullptr));
        }
        // The thread ends once the loader has mapped the DLL and run its
        // DllMain, which the emulated 32-bit loader takes seconds for with a
        // DLL new to the process; the bound only keeps a hung program from
        // holding the test.
        const bool ended = thread && ::WaitForSingleObject(thread.get(), 60000) == WAIT_OBJECT_0;
        DWORD module = 0;
        loaded = ended && ::GetExitCodeThread(thread.get(), &module) && module != 0;
        // A thread still waiting for the loader reads the path only once it
        // gets it: freed now, that read would bring the program down.
        pathInUse = thread && !ended;
    }
    if (!pathInUse) ::VirtualFreeEx(process.get(), remotePath, 0, MEM_RELEASE);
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
        for (int i = 0; i < 7; ++i) {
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
        item.checked = fields[4] == "1";
        item.radio = fields[5] == "1";
        item.text = line.substr(start);
        // One level of submenus: the tray menu has no deeper one.
        if (fields[6] != "0") {
            if (items.empty()) return {};
            items.back().submenu.push_back(item);
        } else {
            items.push_back(item);
        }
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

HWND FindPopup(DWORD pid) {
    const std::vector<HWND> windows = ProcessWindows(pid, "KVTrayMsgWnd");
    return windows.empty() ? nullptr : windows.front();
}

HWND WindowOfClassPrefix(DWORD pid, const char* prefix) {
    for (HWND hwnd : ProcessWindows(pid)) {
        char cls[128] = {};
        ::GetClassNameA(hwnd, cls, sizeof(cls));
        if (std::string(cls).rfind(prefix, 0) == 0) return hwnd;
    }
    return nullptr;
}

void PostTrayNotification(HWND trayWindow, UINT mouseMessage) {
    ::PostMessageA(trayWindow, traytest::kTrayCallbackMessage, traytest::kTrayIconId, mouseMessage);
}

HWND WaitForMenuWindow(DWORD pid, DWORD timeoutMs) {
    UseShellDesktop();
    HWND menu = nullptr;
    WaitFor([&] { return (menu = traytest::FindPopupMenuWindow(pid)) != nullptr; }, timeoutMs);
    return menu;
}

std::string RunProbe(const SandboxHome& home, DWORD pid, const std::string& probeName) {
    const std::string probe = home.Path() + "\\bin\\" + probeName;
    const std::string report = probe + ".report.txt";
    if (!PathExists(probe)) home.InstallTool(probeName, probeName);
    // A probe of an earlier run unloads itself after its report: loaded
    // again before it has gone, it would only be counted once more, and its
    // DllMain, which does the work, would not run.
    BYTE* earlier = nullptr;
    if (!WaitFor([&] { return FindModule(pid, probeName.c_str(), &earlier) && !earlier; }, 30000)) return {};
    ::DeleteFileA(report.c_str());
    if (!LoadIntoProcess(pid, probe)) return {};
    // Longer than the probe's own waits (the menu, then its menu's handle),
    // so that it has written whatever it found when this gives up.
    if (!WaitFor([&] { return PathExists(report); }, 30000)) return {};
    return ReadFile(report);
}

std::vector<traytest::MenuItem> OpenTrayMenu(const SandboxHome& home, DWORD pid, HWND trayWindow, HWND* menuWindow) {
    PostTrayNotification(trayWindow, WM_RBUTTONUP);
    *menuWindow = WaitForMenuWindow(pid, 10000);
    if (!*menuWindow) return {};
    return ReadOpenTrayMenu(home, pid);
}

std::vector<traytest::MenuItem> ReadOpenTrayMenu(const SandboxHome& home, DWORD pid) {
    std::vector<traytest::MenuItem> items = ParseMenuReport(RunProbe(home, pid, "menu_probe.dll"));
    // Read once more while the menu is still open: on a loaded machine the
    // probe can miss a menu that is there (its waits are bounded too). A
    // menu that did not open, or closed, is not opened again here.
    if (items.empty() && traytest::FindPopupMenuWindow(pid))
        items = ParseMenuReport(RunProbe(home, pid, "menu_probe.dll"));
    return items;
}

std::vector<WindowIcon> ReadWindowIcons(const SandboxHome& home, DWORD pid) {
    std::vector<WindowIcon> icons;
    std::istringstream lines(RunProbe(home, pid, "icon_probe.dll"));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t bar = line.rfind('|');
        if (bar == std::string::npos) continue;
        icons.push_back({line.substr(0, bar), std::atoi(line.c_str() + bar + 1)});
    }
    return icons;
}

namespace {

using kvtest::Canvas;

double ChannelDistance(DWORD a, DWORD b) {
    const int d0 = std::abs(static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF));
    const int d1 = std::abs(static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF));
    const int d2 = std::abs(static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF));
    return (d0 + d1 + d2) / 3.0;
}

// The program file's resources, mapped as data: nothing of it runs here.
class ProgramResources {
public:
    explicit ProgramResources(const std::string& path)
        : m_module(::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ProgramResources() {
        if (m_module) ::FreeLibrary(m_module);
    }
    ProgramResources(const ProgramResources&) = delete;
    ProgramResources& operator=(const ProgramResources&) = delete;

    HICON LoadIconAt(UINT id, int size) const {
        return m_module ? static_cast<HICON>(::LoadImageA(m_module, MAKEINTRESOURCEA(id), IMAGE_ICON, size, size,
                                                          LR_DEFAULTCOLOR))
                        : nullptr;
    }

private:
    HMODULE m_module;
};

}  // namespace

bool PictureMatch::ShowsClearly(UINT expected) const {
    // Drawn from the same bits at the same size, the right picture differs
    // only where the shell's copy blends its edges another way; the others
    // differ in colour or shape over much of the square.
    return bestDistance >= 0 && best == expected && bestDistance <= 6.0 &&
           (runnerUpDistance < 0 || runnerUpDistance >= bestDistance + 12.0);
}

std::string PictureMatch::Describe() const {
    if (bestDistance < 0) return problem.empty() ? "no picture compared" : problem;
    std::ostringstream text;
    text << "best " << best << " (distance " << bestDistance << "), next " << runnerUp << " (distance "
         << runnerUpDistance << ")";
    return text.str();
}

PictureMatch MatchScreenPicture(const std::string& programPath, const RECT& screenSquare,
                                const std::vector<UINT>& candidates) {
    UseShellDesktop();
    PictureMatch match;
    const int size = screenSquare.right - screenSquare.left;
    if (size <= 0 || size != screenSquare.bottom - screenSquare.top) return match;

    // The square and the column left of it, as the screen shows them now.
    Canvas screen(size + 1, size);
    if (!screen.ok() || !screen.CopyScreen(screenSquare.left - 1, screenSquare.top, size + 1, size)) return match;

    ProgramResources program(programPath);
    const DWORD* shown = screen.pixels();
    for (UINT id : candidates) {
        Canvas drawn(size, size);
        if (!drawn.ok()) return PictureMatch{};
        DWORD* backdrop = drawn.pixels();
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) backdrop[y * size + x] = shown[y * (size + 1)] & 0xFFFFFF;
        if (id != 0) {
            HICON icon = program.LoadIconAt(id, size);
            if (!icon) {
                PictureMatch none;
                none.problem = "no icon " + std::to_string(id) + " in " + programPath;
                return none;
            }
            ::DrawIconEx(drawn.dc(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
            ::DestroyIcon(icon);
        }
        const DWORD* mine = drawn.pixels();
        double sum = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) sum += ChannelDistance(mine[y * size + x], shown[y * (size + 1) + x + 1]);
        const double distance = sum / (size * size);
        if (match.bestDistance < 0 || distance < match.bestDistance) {
            match.runnerUp = match.best;
            match.runnerUpDistance = match.bestDistance;
            match.best = id;
            match.bestDistance = distance;
        } else if (match.runnerUpDistance < 0 || distance < match.runnerUpDistance) {
            match.runnerUp = id;
            match.runnerUpDistance = distance;
        }
    }
    return match;
}

PictureMatch ShellIconPicture(const std::string& programPath, const std::string& tooltip,
                              const std::vector<UINT>& candidates) {
    UseShellDesktop();
    for (const traytest::ShellIcon& icon : traytest::ShellIcons()) {
        if (icon.tooltip == tooltip) return MatchScreenPicture(programPath, traytest::PictureSquare(icon), candidates);
    }
    return PictureMatch{};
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

std::string SandboxTray::UniqueEngineName(const std::string& stem) {
    static int counter = 0;
    return stem + std::to_string(::GetCurrentProcessId()) + "n" + std::to_string(++counter) + ".exe";
}

SandboxTray::SandboxTray(const std::string& name, const std::string& engineName)
    : home(name), engine(engineName.empty() ? UniqueEngineName("KVEngine") : engineName) {
    UseShellDesktop();
    home.InstallTool("KelvaneEngine.exe", engine);
}

SandboxTray::~SandboxTray() {
    process.Terminate();
    KillEngine();
    // They go with the run, so that the next run's tray icon starts without
    // this one's attention mark.
    ForgetAlerts();
}

void SandboxTray::ForgetAlerts() {
    const std::string history = AlertHistoryPath("Zephyr");
    ::DeleteFileA(history.c_str());
    for (const char* suffix : {".bad", ".bad1", ".lock"}) ::DeleteFileA((history + suffix).c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, AlertPrefsKey("Zephyr").c_str());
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

bool SandboxTray::ChooseMenuItem(int position) const {
    PostTrayNotification(trayWindow, WM_RBUTTONUP);
    HWND menuWindow = WaitForMenuWindow(process.Id(), 10000);
    if (!menuWindow) return false;
    traytest::ChooseTrayMenuItem(menuWindow, position);
    return true;
}

HWND SandboxTray::Popup() const { return FindPopup(process.Id()); }

bool SandboxTray::PopupVisible() const {
    HWND popup = Popup();
    return popup != nullptr && ::IsWindowVisible(popup);
}

std::string SandboxTray::PopupText() const {
    HWND popup = Popup();
    return popup != nullptr ? WindowText(popup) : std::string();
}

HWND SandboxTray::Frame() const { return WindowOfClassPrefix(process.Id(), "KVWnd:8:"); }

void SandboxTray::Command(UINT id) const { ::PostMessageA(Frame(), WM_COMMAND, id, 0); }

bool SandboxTray::EngineRunning() const { return IsProcessRunning(engine, 1); }

void SandboxTray::KillEngine() const { KillProcessesNamed(engine); }

}  // namespace e2e
