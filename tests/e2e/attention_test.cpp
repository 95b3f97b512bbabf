// The tray icon's attention mark, seen from outside the running program: the
// notification area's pixels at the icon's place and its tooltip after an
// error or a warning, after a success, across a restart, once Recent alerts
// was opened, and with the AttentionMark preference off.
#include <gtest/gtest.h>

#include "TrayDriver.h"
#include "resource.h"
#include "../common/Pixels.h"
#include "framework/Win.h"

#include <cstdlib>

#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertStore.h"
#include "alerts/AlertStoreRules.h"
#include "alerts/AlertSystemClock.h"
#include "alerts/AlertTime.h"

using namespace e2e;

namespace {

const char kProduct[] = "Zephyr";
// With monitoring off the tooltip's first line stays the starting text.
const char kFirstLine[] = "Starting Zephyr";
const std::vector<UINT> kTrayPictures = {130, 131, 143, 144};

// The mark's red (D0021B) and amber (FFB000) pixels where its disc is whole,
// counted on the screen in the icon's place. The stopped picture's own red
// (D32F2F) is too green to count.
struct MarkOnScreen {
    bool found = false;
    int red = 0;
    int amber = 0;
};

long long UtcNow() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<long long>((static_cast<unsigned long long>(now.dwHighDateTime) << 32 | now.dwLowDateTime) /
                                  10000000ULL) -
           11644473600LL;
}

bool Near(int value, int want) { return std::abs(value - want) <= 10; }

MarkOnScreen ReadMark() {
    UseShellDesktop();
    MarkOnScreen mark;
    for (const traytest::ShellIcon& icon : traytest::ShellIcons()) {
        if (icon.tooltip.rfind(kFirstLine, 0) != 0) continue;
        const RECT square = traytest::PictureSquare(icon);
        const int width = square.right - square.left, height = square.bottom - square.top;
        if (width <= 0 || height <= 0) return mark;
        kvtest::Canvas shown(width, height);
        if (!shown.ok() || !shown.CopyScreen(square.left, square.top, width, height)) return mark;
        mark.found = true;
        const DWORD* pixels = shown.pixels();
        for (int i = 0; i < width * height; ++i) {
            const int r = (pixels[i] >> 16) & 0xFF, g = (pixels[i] >> 8) & 0xFF, b = pixels[i] & 0xFF;
            if (Near(r, 0xD0) && g <= 12 && Near(b, 0x1B)) ++mark.red;
            if (r >= 0xF0 && Near(g, 0xB0) && b <= 12) ++mark.amber;
        }
        return mark;
    }
    return mark;
}

// The icon's tooltip: the first line, and the second while something needs attention.
std::string TrayTooltip() {
    UseShellDesktop();
    for (const traytest::ShellIcon& icon : traytest::ShellIcons())
        if (icon.tooltip.rfind(kFirstLine, 0) == 0) return icon.tooltip;
    return std::string();
}

// "<first line>\n<Kind> at HH:MM: <message>", the time today's.
bool TooltipNames(const std::string& kind, const std::string& message) {
    const std::string tip = TrayTooltip();
    const std::string head = std::string(kFirstLine) + "\n" + kind + " at ";
    const std::string tail = ": " + message;
    return tip.size() == head.size() + 5 + tail.size() && tip.rfind(head, 0) == 0 &&
           tip.compare(tip.size() - tail.size(), tail.size(), tail) == 0 && tip[head.size() + 2] == ':';
}

class AttentionRun : public testing::Test {
protected:
    // The run's product's alerts go when the run ends.
    void SetUp() override { SandboxTray::ForgetAlerts(); }

    void Start() {
        ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\""))));
        ASSERT_TRUE(WaitFor([] { return TrayTooltip() == kFirstLine; }, 20000)) << TrayTooltip();
    }


    int HistoryLines() const {
        const std::string file = ReadFile(AlertHistoryPath(kProduct));
        int lines = 0;
        for (size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
        return lines;
    }

    // The classic running picture, nearly exactly, and nothing of the mark.
    void ExpectClassicPicture() {
        PictureMatch match;
        EXPECT_TRUE(WaitFor(
            [&] {
                match = ShellIconPicture(run.home.TrayExe(), kFirstLine, kTrayPictures);
                return match.ShowsClearly(130);
            },
            20000))
            << match.Describe();
        const MarkOnScreen mark = ReadMark();
        EXPECT_TRUE(mark.found);
        EXPECT_EQ(0, mark.red);
        EXPECT_EQ(0, mark.amber);
    }

    SandboxTray run{"kv attention"};
};

// At 16 pixels the whole part of the disc, less its sign, is 16 to 20 pixels.
constexpr int kMarkPixels = 6;

}  // namespace

TEST_F(AttentionRun, ErrorMarksTheIconAndNamesItselfInTheTooltipUntilASuccess) {
    Start();
    ExpectClassicPicture();

    SendWithKvsend("ERROR:Backup of C:\\Data failed: disk full");
    EXPECT_TRUE(WaitFor([] { return TooltipNames("Error", "Backup of C:\\Data failed: disk full"); }, 20000))
        << TrayTooltip();
    MarkOnScreen mark;
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).red >= kMarkPixels; }, 20000)) << mark.red;
    EXPECT_EQ(0, mark.amber);

    // A warning after it does not outrank it; a success ends both.
    SendWithKvsend("WARNING:Disk almost full");
    ASSERT_TRUE(WaitFor([&] { return HistoryLines() == 2; }, 10000));
    SendWithKvsend("SUCCESS:Backup done");
    EXPECT_TRUE(WaitFor([] { return TrayTooltip() == kFirstLine; }, 20000)) << TrayTooltip();
    ExpectClassicPicture();
}

TEST_F(AttentionRun, WarningMarkSurvivesARestartAndEndsWhenRecentAlertsIsOpened) {
    Start();
    SendWithKvsend("WARNING:Disk almost full");
    MarkOnScreen mark;
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).amber >= kMarkPixels; }, 20000)) << mark.amber;
    EXPECT_EQ(0, mark.red);

    run.process.Terminate();
    Start();
    EXPECT_TRUE(WaitFor([] { return TooltipNames("Warning", "Disk almost full"); }, 20000)) << TrayTooltip();
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).amber >= kMarkPixels; }, 20000)) << mark.amber;

    // Opening the window clears the mark, and its title says nothing needs attention.
    run.Command(ID_RECENT_ALERTS);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto windows = ProcessWindows(run.process.Id(), "KVTrayRecentAlerts");
            return !windows.empty() && ::IsWindowVisible(window = windows.front());
        },
        10000));
    EXPECT_TRUE(WaitFor([] { return TrayTooltip() == kFirstLine; }, 20000)) << TrayTooltip();
    ExpectClassicPicture();
    EXPECT_EQ("Zephyr - Recent alerts", WindowText(window));
    const long long opened = ReadRecentAlertsOpened(kProduct);
    EXPECT_GT(opened, 0);

    // Minimised, the window is not opened: an error marks the icon again and
    // the window's title (its taskbar button) names it, until it is restored.
    ::PostMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(window) != FALSE; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return UtcNow() > ReadRecentAlertsOpened(kProduct); }, 5000));
    SendWithKvsend("ERROR:Restore failed");
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).red >= kMarkPixels; }, 20000)) << mark.red;
    EXPECT_TRUE(WaitFor([] { return TooltipNames("Error", "Restore failed"); }, 20000)) << TrayTooltip();
    EXPECT_TRUE(WaitFor([&] { return WindowText(window) == "Zephyr - Recent alerts - an error needs attention"; },
                        10000))
        << WindowText(window);

    // Its popup shown in full has made the error seen meanwhile, as far as
    // the list goes: restoring the window opens it all the same.
    {
        UniqueRegKey prefs;
        ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(kProduct).c_str(), 0,
                                                 KEY_SET_VALUE, prefs.put()));
        const std::string seen = alerts::FormatUtcSeconds(UtcNow());
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(prefs.get(), alerts::kPrefSeenUntil, 0, REG_SZ,
                                                  reinterpret_cast<const BYTE*>(seen.c_str()),
                                                  static_cast<DWORD>(seen.size() + 1)));
    }
    ::PostMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitFor([] { return TrayTooltip() == kFirstLine; }, 20000)) << TrayTooltip();
    EXPECT_TRUE(WaitFor([&] { return WindowText(window) == "Zephyr - Recent alerts"; }, 10000)) << WindowText(window);
    ExpectClassicPicture();
}

TEST_F(AttentionRun, AttentionMarkOffKeepsTheClassicPictureAndTooltip) {
    UniqueRegKey key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(kProduct).c_str(), 0, nullptr, 0,
                                               KEY_SET_VALUE, nullptr, key.put(), nullptr));
    const DWORD off = 0;
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key.get(), "AttentionMark", 0, REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&off), sizeof off));
    Start();
    SendWithKvsend("ERROR:Backup failed");
    SendWithKvsend("INFO:Afterwards");
    // Recorded in turn: the error's look at the attention was asked for
    // before the second alert was recorded.
    ASSERT_TRUE(WaitFor([&] { return HistoryLines() == 2; }, 10000));
    // The menu opens only after the main thread has taken every message
    // posted to it before: the attention has been looked at by then.
    PostTrayNotification(run.trayWindow, WM_RBUTTONUP);
    HWND menu = WaitForMenuWindow(run.process.Id(), 10000);
    ASSERT_NE(nullptr, menu);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));

    EXPECT_EQ(kFirstLine, TrayTooltip());
    ExpectClassicPicture();
}

// Another copy of the user's program (another session, a second copy) opens
// Recent alerts: the moment it stores takes the mark away here, with no alert
// sent to this copy.
TEST_F(AttentionRun, RecentAlertsOpenedByAnotherCopyTakesTheMarkAway) {
    Start();
    SendWithKvsend("ERROR:Backup failed");
    MarkOnScreen mark;
    ASSERT_TRUE(WaitFor([&] { return (mark = ReadMark()).red >= kMarkPixels; }, 20000)) << mark.red;
    // Opened after the error's second, as the other copy would.
    const long long marked = UtcNow();
    ASSERT_TRUE(WaitFor([&] { return UtcNow() > marked; }, 5000));
    ASSERT_TRUE(WriteRecentAlertsOpened(kProduct, UtcNow()));
    EXPECT_TRUE(WaitFor([] { return TrayTooltip() == kFirstLine; }, 20000)) << TrayTooltip();
    ExpectClassicPicture();
    EXPECT_EQ(1, HistoryLines());
}

// Another copy records an error into the shared history: the mark appears
// here without any text on this copy's pipe.
TEST_F(AttentionRun, ErrorRecordedByAnotherCopyMarksTheIcon) {
    Start();
    ExpectClassicPicture();
    CSystemAlertFiles files(kProduct);
    alerts::AlertHistoryStore store(files);
    store.Load();
    ASSERT_TRUE(store.Record({alerts::HistoryEntry{alerts::FormatCivilTime(SystemAlertClock().local),
                                                   alerts::Kind::Error, alerts::Fate::Shown, "Copy two failed"}},
                             {}));
    EXPECT_TRUE(WaitFor([] { return TooltipNames("Error", "Copy two failed"); }, 20000)) << TrayTooltip();
    MarkOnScreen mark;
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).red >= kMarkPixels; }, 20000)) << mark.red;
    EXPECT_EQ(0, mark.amber);
}

// The history's folder cannot be made when the program starts (a file of
// that name stands in its place), so its watch cannot be armed: once the
// folder exists, another copy's error still reaches the mark here, with no
// text on this copy's pipe.
TEST_F(AttentionRun, HistoryFolderMadeAfterTheStartIsWatchedAllTheSame) {
    const std::string history = AlertHistoryPath(kProduct);
    const std::string folder = history.substr(0, history.find_last_of('\\'));
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    ::RemoveDirectoryA(folder.c_str());
    struct Blocker {
        std::string path;
        ~Blocker() { ::DeleteFileA(path.c_str()); }
        bool Remove() const { return ::DeleteFileA(path.c_str()) != 0; }
    } blocker{folder};
    {
        UniqueFile file(::CreateFileA(folder.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(file) << ::GetLastError();
    }
    Start();
    ExpectClassicPicture();
    ASSERT_TRUE(blocker.Remove());
    CSystemAlertFiles files(kProduct);
    alerts::AlertHistoryStore store(files);
    store.Load();  // makes the folder
    ASSERT_TRUE(store.Record({alerts::HistoryEntry{alerts::FormatCivilTime(SystemAlertClock().local),
                                                   alerts::Kind::Error, alerts::Fate::Shown, "Copy two failed"}},
                             {}));
    // The watch is tried again at a growing interval: within 1 + 2 + 4 + 8 + 16 s of the start.
    EXPECT_TRUE(WaitFor([] { return TooltipNames("Error", "Copy two failed"); }, 45000)) << TrayTooltip();
    MarkOnScreen mark;
    EXPECT_TRUE(WaitFor([&] { return (mark = ReadMark()).red >= kMarkPixels; }, 20000)) << mark.red;
}
