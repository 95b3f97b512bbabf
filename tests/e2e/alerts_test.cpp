// Alerts the user controls, seen from outside the running program: repeats
// merged into the popup, the history file, the commands of the popups submenu
// and their preferences across a restart, the Recent alerts window, and the
// unseen count in the menu.
#include <gtest/gtest.h>

#include <ctime>

#include "RobustSupport.h"
#include "TrayDriver.h"
#include "resource.h"
#include "framework/Win.h"

#include <commctrl.h>

#include <regex>
#include <thread>

#include "alerts/AlertRecentWnd.h"
#include "alerts/AlertStore.h"
#include "alerts/AlertSystemClock.h"
#include "framework/Handles.h"
#include "notify/PopupLayout.h"
#include "resource.h"

using namespace e2e;

namespace {

// The product of every sandbox run is "Zephyr": its history and preferences
// are the prefix user's, so each test starts and ends without them.
const char kProduct[] = "Zephyr";

class AlertsRun : public testing::Test {
protected:
    // The run's product's alerts go when the run ends.
    void SetUp() override { SandboxTray::ForgetAlerts(); }

    void Start(const std::string& messages = "", const std::string& extra = "") {
        ASSERT_TRUE(run.Start(
            BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\" " + extra), messages)));
        // The start-up notice comes and goes before the alerts of a test.
        ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));
        ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    }

    // History writes refused so far, as the debug log tells them.
    // Errors only and one filtered line in the history; then the file is
    // held open by another program, as a reader that shares neither writing
    // nor deleting holds it: no way of rewriting it works while it is held.
    UniqueFile StartWithTheHistoryHeld() {
        Start("", "Debug=\"1\"");
        Command(ID_POPUPS_ERRORS);
        EXPECT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).filter == alerts::Filter::ErrorsOnly; }, 15000));
        EXPECT_TRUE(robust::SendServiceText("INFO:First"));
        EXPECT_TRUE(WaitFor([&] { return HistoryHas(1); }, 15000)) << History();
        return UniqueFile(::CreateFileA(AlertHistoryPath(kProduct).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    int Refusals() const {
        const std::string log = ReadFile(run.home.DebugLogPath());
        int count = 0;
        for (size_t at = log.find("Alert history could not be written"); at != std::string::npos;
             at = log.find("Alert history could not be written", at + 1))
            ++count;
        return count;
    }

    void Restart() {
        run.process.Terminate();  // waits for the end
        Start();
    }

    HWND Popup() const { return run.Popup(); }
    bool PopupVisible() const { return run.PopupVisible(); }
    bool PopupShows(const std::string& message) const {
        return PopupVisible() && PopupMessage(run.PopupText()) == message;
    }
    void Command(UINT id) const { run.Command(id); }

    HWND RecentWindows(int* count = nullptr) const {
        const auto windows = ProcessWindows(run.process.Id(), "KVTrayRecentAlerts");
        if (count) *count = static_cast<int>(windows.size());
        return windows.empty() ? nullptr : windows.front();
    }

    std::string History() const { return ReadFile(AlertHistoryPath(kProduct)); }
    // The history's lines without their time stamps.
    std::vector<std::string> HistoryTail() const {
        std::vector<std::string> lines;
        const std::string file = History();
        size_t start = 0;
        while (start < file.size()) {
            size_t end = file.find("\r\n", start);
            if (end == std::string::npos) {
                lines.push_back("unterminated: " + file.substr(start));
                break;
            }
            const std::string line = file.substr(start, end - start);
            lines.push_back(line.size() > 20 ? line.substr(20) : line);
            start = end + 2;
        }
        return lines;
    }
    bool HistoryHas(size_t lines) const { return HistoryTail().size() == lines; }

    SandboxTray run{"kv alerts"};
};

using Lines = std::vector<std::string>;

// UTC seconds since 1970 of the next 08:00 local time (today's when it is
// earlier than that), worked out with the system's own time zone calls.
long long NextEightOClockUtc() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    FILETIME day{};
    SYSTEMTIME eight = now;
    eight.wHour = 8;
    eight.wMinute = eight.wSecond = eight.wMilliseconds = 0;
    ::SystemTimeToFileTime(&eight, &day);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = day.dwLowDateTime;
    ticks.HighPart = day.dwHighDateTime;
    if (now.wHour >= 8) ticks.QuadPart += 24ull * 3600 * 10000000;
    day.dwLowDateTime = ticks.LowPart;
    day.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME local{}, utc{};
    ::FileTimeToSystemTime(&day, &local);
    ::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
    FILETIME utcFile{};
    ::SystemTimeToFileTime(&utc, &utcFile);
    ticks.LowPart = utcFile.dwLowDateTime;
    ticks.HighPart = utcFile.dwHighDateTime;
    return static_cast<long long>(ticks.QuadPart / 10000000 - 11644473600ull);
}

}  // namespace

TEST_F(AlertsRun, RepeatMergesIntoTheVisiblePopupAndEveryAlertIsRecorded) {
    Start();
    // Written straight to the pipe, a moment apart: the repeat comes while the
    // first is on screen (or still waiting for it) however slow the machine,
    // where starting kvsend twice could take longer than the display time.
    // Either way the popup reads the same in the end.
    // The third comes right behind them, so it waits behind the popup on
    // screen even when the machine is too slow to start a client in time.
    ASSERT_TRUE(robust::SendServiceText("ERROR:Disk full"));
    ASSERT_TRUE(robust::SendServiceText("ERROR:Disk full"));
    ASSERT_TRUE(robust::SendServiceText("Tab\there"));
    EXPECT_TRUE(WaitFor([&] { return PopupShows("Disk full (2 times)"); }, 10000));
    // The one waiting behind the popup on screen is "held" until it is shown
    // (the first's line says shown a moment after its window appears).
    const Lines whileOnScreen{"ERROR\tshown\tDisk full", "ERROR\tmerged\tDisk full", "NONE\theld\tTab\\there"};
    EXPECT_TRUE(WaitFor([&] { return HistoryTail() == whileOnScreen; }, 15000)) << History();
    // The waiting one is shown after the first, once, and its line says so.
    EXPECT_TRUE(WaitFor([&] { return PopupShows("Tab\there"); }, 15000));
    EXPECT_TRUE(WaitFor([&] { return HistoryTail().back() == "NONE\tshown\tTab\\there"; }, 15000));
}

TEST_F(AlertsRun, FilterAndPauseCommandsDecideAndSurviveARestart) {
    Start();
    Command(ID_POPUPS_ERRORS);
    SendWithKvsend("INFO:Not for a popup");
    SendWithKvsend("ERROR:For a popup");
    ASSERT_TRUE(WaitFor([&] { return PopupShows("For a popup"); }, 10000));
    EXPECT_EQ((Lines{"INFO\tfiltered\tNot for a popup", "ERROR\tshown\tFor a popup"}), HistoryTail());

    const long long asked = static_cast<long long>(std::time(nullptr));
    Command(ID_PAUSE_POPUPS_HOUR);
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).pauseUntil > 0; }, 5000));
    const alerts::Prefs saved = ReadAlertPrefs(kProduct);
    EXPECT_GE(saved.pauseUntil, asked + 3600);
    EXPECT_LE(saved.pauseUntil, static_cast<long long>(std::time(nullptr)) + 3600);
    EXPECT_EQ(alerts::Filter::ErrorsOnly, saved.filter);
    EXPECT_TRUE(saved.mergeRepeats);
    EXPECT_TRUE(saved.doNotDisturb);

    Restart();
    SendWithKvsend("ERROR:While paused");
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(3); }, 15000)) << History();
    EXPECT_EQ("ERROR\tpaused\tWhile paused", HistoryTail().back());
    EXPECT_FALSE(PopupVisible());

    // Until tomorrow: the next 08:00 of the prefix's local time.
    const long long morning = NextEightOClockUtc();
    Command(ID_PAUSE_POPUPS_TOMORROW);
    EXPECT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).pauseUntil == morning; }, 5000))
        << ReadAlertPrefs(kProduct).pauseUntil << " vs " << morning;

    Command(ID_RESUME_POPUPS);
    Command(ID_POPUPS_ALL);
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).pauseUntil == 0; }, 5000));
    SendWithKvsend("INFO:After resume");
    EXPECT_TRUE(WaitFor([&] { return PopupShows("After resume"); }, 10000));
    EXPECT_EQ(alerts::Filter::All, ReadAlertPrefs(kProduct).filter);

    Command(ID_POPUPS_WARNINGS);
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).filter == alerts::Filter::WarningsAndErrors; }, 5000));
    SendWithKvsend("INFO:Below a warning");
    SendWithKvsend("WARNING:A warning");
    EXPECT_TRUE(WaitFor([&] { return PopupShows("A warning"); }, 15000));
    // The warning waited behind the popup before it and was recorded held;
    // its line says shown once the popup that shows it is out (written a
    // moment after the window appears).
    const Lines expected{"INFO\tfiltered\tBelow a warning", "WARNING\tshown\tA warning"};
    Lines last;
    EXPECT_TRUE(WaitFor(
        [&] {
            const Lines tail = HistoryTail();
            last = tail.size() >= 2 ? Lines(tail.end() - 2, tail.end()) : tail;
            return last == expected;
        },
        10000));
    EXPECT_EQ(expected, last);
}

TEST_F(AlertsRun, RecentAlertsWindowListsCopiesOpensOnceAndClosesOnEscape) {
    Start("<Messages Language=\"English\">\n"
          "  <Message ID=\"702\" Text=\"$PRODUCT_NAME popups\"/>\n"
          "</Messages>\n");
    SendWithKvsend("ERROR:First");
    SendWithKvsend("WARNING:Second");
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(2); }, 10000));

    // The unseen count in the menu item.
    HWND menu = nullptr;
    const auto items = OpenTrayMenu(run.home, run.process.Id(), run.trayWindow, &menu);
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ("Recent alerts (2 new)", items[10].text);
    EXPECT_EQ("Zephyr popups", items[11].text);  // the submenu's caption from the catalogue
    traytest::PressMenuKey(menu, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));

    Command(ID_RECENT_ALERTS);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = RecentWindows()) != nullptr && ::IsWindowVisible(window); }, 10000));
    // Opened, the window has shown the error: its title is the plain one.
    EXPECT_EQ("Zephyr - Recent alerts", WindowText(window));
    HWND list = ::GetDlgItem(window, kRecentList);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(2, ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));

    // Opening it again brings the same one to the front.
    Command(ID_RECENT_ALERTS);
    SendWithKvsend("INFO:Third");  // appears in the open window
    EXPECT_TRUE(WaitFor([&] { return ::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 3; }, 10000));
    int count = 0;
    RecentWindows(&count);
    EXPECT_EQ(1, count);

    // Copy with nothing selected: every line, newest first, as in the file.
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    ::PostMessageA(window, WM_COMMAND, kRecentCopy, 0);
    std::string copied;
    EXPECT_TRUE(WaitFor([&] { return !(copied = ClipboardText()).empty(); }, 5000));
    // Those still waiting behind the first popup are "held" until they are shown.
    EXPECT_TRUE(std::regex_search(copied, std::regex("\tINFO\t(held|shown)\tThird\r\n"))) << copied;
    EXPECT_LT(copied.find("Third"), copied.find("First"));
    EXPECT_TRUE(std::regex_search(copied, std::regex("\tWARNING\t(held|shown)\tSecond\r\n"))) << copied;

    // Seen now: the menu says so.
    const auto after = OpenTrayMenu(run.home, run.process.Id(), run.trayWindow, &menu);
    ASSERT_EQ(12u, after.size());
    EXPECT_EQ("Recent alerts", after[10].text);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));

    ::PostMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitFor([&] { return RecentWindows() == nullptr; }, 5000));
}

TEST_F(AlertsRun, ClearEmptiesTheWindowAndTheFile) {
    Start();
    SendWithKvsend("ERROR:Gone soon");
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(1); }, 10000));
    Command(ID_RECENT_ALERTS);
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (window = RecentWindows()) != nullptr; }, 10000));
    ::PostMessageA(window, WM_COMMAND, kRecentClear, 0);
    EXPECT_TRUE(WaitFor([&] { return History().empty(); }, 5000));
    EXPECT_EQ(0, ::SendMessageA(::GetDlgItem(window, kRecentList), LVM_GETITEMCOUNT, 0, 0));
}

TEST_F(AlertsRun, UnreadableHistoryIsSetAsideAndANewOneBegun) {
    const std::string path = AlertHistoryPath(kProduct);
    ::CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
    WriteFile(path, "not a history line\r\n");
    Start();
    SendWithKvsend("SUCCESS:Fresh start");
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(1); }, 10000));
    EXPECT_EQ("SUCCESS\tshown\tFresh start", HistoryTail().front());
    EXPECT_EQ("not a history line\r\n", ReadFile(path + ".bad"));
}

TEST_F(AlertsRun, TwoCopiesRecordingIntoOneHistoryLoseNothing) {
    Start();
    // This process is the second copy: its own store over the same file,
    // writing while the program records the alerts it is sent.
    constexpr int kOwn = 60, kSent = 30;
    std::thread second([] {
        CSystemAlertFiles files(kProduct);
        alerts::AlertHistoryStore store(files);
        store.Load();
        for (int i = 0; i < kOwn; ++i) {
            const alerts::HistoryEntry line{alerts::FormatCivilTime(SystemAlertClock().local), alerts::Kind::Info,
                                            alerts::Fate::Shown, "second copy " + std::to_string(i)};
            // A write held off by the program's lock beyond the wait is made with the next.
            store.Record({line}, {});
            ::Sleep(20);
        }
        store.Record({}, {});
    });
    for (int i = 0; i < kSent; ++i) SendWithKvsend("INFO:first copy " + std::to_string(i));
    second.join();
    auto missing = [&] {
        const std::string file = History();
        std::vector<std::string> lost;
        for (int i = 0; i < kOwn; ++i)
            if (file.find("\tsecond copy " + std::to_string(i) + "\r\n") == std::string::npos)
                lost.push_back("second copy " + std::to_string(i));
        for (int i = 0; i < kSent; ++i)
            if (file.find("\tfirst copy " + std::to_string(i) + "\r\n") == std::string::npos)
                lost.push_back("first copy " + std::to_string(i));
        return lost;
    };
    EXPECT_TRUE(WaitFor([&] { return missing().empty(); }, 30000));
    EXPECT_EQ(std::vector<std::string>{}, missing());
    EXPECT_EQ(static_cast<size_t>(kOwn + kSent), HistoryTail().size());
}

TEST_F(AlertsRun, UnseenCountSurvivesARestart) {
    Start();
    Command(ID_POPUPS_ERRORS);  // errors only: the alerts below are listed, not shown
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).filter == alerts::Filter::ErrorsOnly; }, 5000));
    SendWithKvsend("INFO:Unseen one");
    SendWithKvsend("WARNING:Unseen two");
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(2); }, 10000));

    Restart();
    HWND menu = nullptr;
    const auto items = OpenTrayMenu(run.home, run.process.Id(), run.trayWindow, &menu);
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ("Recent alerts (2 new)", items[10].text);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));
}

TEST_F(AlertsRun, PreferenceEditedWhileRunningCountsAndSurvivesAMenuChoice) {
    Start();
    HKEY raw = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(kProduct).c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS, nullptr, &raw, nullptr));
    UniqueRegKey key(raw);
    const DWORD off = 0;
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key.get(), "MergeRepeats", 0, REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&off), sizeof off));
    // Of the wrong type: counts as its default, and stays as it is.
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExA(key.get(), "DoNotDisturb", 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>("no"), 3));

    Command(ID_POPUPS_WARNINGS);
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).filter == alerts::Filter::WarningsAndErrors; }, 5000));
    SendWithKvsend("ERROR:Twice");
    ASSERT_TRUE(WaitFor([&] { return PopupShows("Twice"); }, 10000));
    // Straight to the pipe: it must come while the first is on screen.
    ASSERT_TRUE(robust::SendServiceText("ERROR:Twice"));
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(2); }, 15000)) << History();
    // Not merged: the value set outside the program counts at once. (The
    // first's line says shown a moment after its window appears.)
    EXPECT_TRUE(WaitFor([&] { return HistoryTail() == Lines{"ERROR\tshown\tTwice", "ERROR\theld\tTwice"}; }, 15000))
        << History();

    DWORD type = 0, value = 1, size = sizeof value;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key.get(), "MergeRepeats", nullptr, &type,
                                                reinterpret_cast<BYTE*>(&value), &size));
    EXPECT_EQ(0u, value);
    char text[16] = {};
    size = sizeof text;
    ASSERT_EQ(ERROR_SUCCESS, ::RegQueryValueExA(key.get(), "DoNotDisturb", nullptr, &type,
                                                reinterpret_cast<BYTE*>(text), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_STREQ("no", text);
}

TEST_F(AlertsRun, DisableMessagesStopsThePopupsThatAlreadyWait) {
    run.AddWebConsoleFolders();  // the item is enabled with the web console only
    Start();
    // Written straight to the pipe at once, so that the two behind the first
    // are waiting while it is on screen, however slow the machine (starting
    // kvsend for each could take longer than the display time).
    ASSERT_TRUE(robust::SendServiceText("ERROR:First"));
    ASSERT_TRUE(robust::SendServiceText("ERROR:Second"));
    ASSERT_TRUE(robust::SendServiceText("WARNING:Third"));
    ASSERT_TRUE(WaitFor([&] { return PopupShows("First"); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(3); }, 10000));
    ASSERT_TRUE(PopupShows("First"));

    Command(ID_DISABLE_MESSAGES);  // Disable Messages, confirmed
    HWND box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box);
    AnswerMessageBox(box, IDYES);
    // Once the first popup has gone, the two that waited are decided again.
    ASSERT_TRUE(WaitFor([&] { return HistoryTail().back() == "WARNING\toff\tThird"; }, 20000));
    EXPECT_EQ((Lines{"ERROR\tshown\tFirst", "ERROR\toff\tSecond", "WARNING\toff\tThird"}), HistoryTail());
    EXPECT_FALSE(PopupVisible());
}

TEST_F(AlertsRun, ALineRefusedByAHeldHistoryIsWrittenOnceTheFileIsFreeWithoutAnotherAlert) {
    UniqueFile held = StartWithTheHistoryHeld();
    ASSERT_TRUE(held);
    const auto refusals = [&] { return Refusals(); };
    ASSERT_TRUE(robust::SendServiceText("INFO:While held"));
    ASSERT_TRUE(WaitFor([&] { return refusals() >= 1; }, 15000)) << History();
    const ULONGLONG firstRefusal = ::GetTickCount64();
    EXPECT_TRUE(HistoryHas(1)) << History();
    // Tried again by time while held, without another alert.
    EXPECT_TRUE(WaitFor([&] { return refusals() >= 3; }, 15000));
    // ... and only by time: each refused try touches the history's folder,
    // which the same thread watches, so a try at every wake-up would go on
    // without a pause. The tries come 1 s, then 2 s apart: well under one a
    // second however slow the machine.
    const int tries = refusals();
    const ULONGLONG heldMs = ::GetTickCount64() - firstRefusal;
    EXPECT_LE(tries, 3 + static_cast<int>(heldMs / 1000)) << "tries in " << heldMs << " ms";

    held.reset();
    // Filtered alerts are the whole of what comes: nothing else would write it.
    EXPECT_TRUE(WaitFor(
        [&] { return HistoryTail() == Lines{"INFO\tfiltered\tFirst", "INFO\tfiltered\tWhile held"}; }, 15000))
        << History();
}

TEST_F(AlertsRun, LinesARefusedWriteKeptAreWrittenWhenTheProgramEnds) {
    UniqueFile held = StartWithTheHistoryHeld();
    ASSERT_TRUE(held);
    ASSERT_TRUE(robust::SendServiceText("INFO:While held"));
    // Refused at once, then after 1, 2 and 4 s: the next try by time is 8 s
    // away when the file is let go and the program told to end.
    ASSERT_TRUE(WaitFor([&] { return Refusals() >= 4; }, 30000));
    held.reset();
    HWND frame = run.Frame();
    ASSERT_NE(nullptr, frame);
    ::PostMessageA(frame, WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.process.WaitExit(15000));
    EXPECT_EQ((Lines{"INFO\tfiltered\tFirst", "INFO\tfiltered\tWhile held"}), HistoryTail()) << History();
}

TEST_F(AlertsRun, AnAlertDuringTheStartUpPauseShowsAfterTheNoticeAndSaysShownOnlyThen) {
    WriteFile(run.home.Conf("KVTrayBranding.conf"),
              BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\"")));
    ASSERT_TRUE(run.process.Start(run.home.TrayExe(), "", run.home.Path()));
    // The icon comes before the pause, the engine's start at its end.
    ASSERT_TRUE(WaitFor([&] { return FindTrayWindow(run.process.Id()) != nullptr; }, 30000));
    ASSERT_TRUE(robust::SendServiceText("ERROR:Came during the pause"));
    ASSERT_FALSE(run.EngineRunning()) << "sent after the start-up pause";

    // Every text the popup shows, in order, until the alert's; the history as
    // it reads while the notice is out.
    const std::string notice = "Zephyr Tray application started.";
    Lines shown, historyWithNotice;
    WaitFor(
        [&] {
            if (PopupVisible()) {
                const std::string message = PopupMessage(WindowText(Popup()));
                if (shown.empty() || shown.back() != message) shown.push_back(message);
                if (message == notice) historyWithNotice = HistoryTail();
            }
            return !shown.empty() && shown.back() == "Came during the pause";
        },
        40000);
    EXPECT_EQ((Lines{notice, "Came during the pause"}), shown);
    EXPECT_EQ((Lines{"ERROR\theld\tCame during the pause"}), historyWithNotice);
    EXPECT_TRUE(WaitFor([&] { return HistoryTail() == Lines{"ERROR\tshown\tCame during the pause"}; }, 10000))
        << History();
}

TEST_F(AlertsRun, APopupCutShortByALeftClickOnTheIconStaysUnseen) {
    Start();
    Command(ID_POPUPS_ERRORS);  // errors only: the warning and the information below are listed, not shown
    ASSERT_TRUE(WaitFor([&] { return ReadAlertPrefs(kProduct).filter == alerts::Filter::ErrorsOnly; }, 5000));
    // Straight to the pipe: all of it must happen within the popup's display time.
    ASSERT_TRUE(robust::SendServiceText("ERROR:Cut short"));
    ASSERT_TRUE(WaitFor([&] { return PopupShows("Cut short"); }, 10000));
    ASSERT_TRUE(robust::SendServiceText("WARNING:Newer"));
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(2); }, 5000));
    ASSERT_TRUE(PopupShows("Cut short"));
    // The icon clicked: the last alert takes the popup's place before its time is over.
    PostTrayNotification(run.trayWindow, WM_LBUTTONUP);
    ASSERT_TRUE(WaitFor([&] { return PopupShows("Newer"); }, 5000));
    ::PostMessageA(Popup(), WM_LBUTTONUP, 0, MAKELPARAM(10, 30));
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 5000));
    // Recorded by the display thread after it has taken note of the closed popup.
    ASSERT_TRUE(robust::SendServiceText("INFO:Marker"));
    ASSERT_TRUE(WaitFor([&] { return HistoryHas(3); }, 5000));

    EXPECT_EQ(0, ReadAlertPrefs(kProduct).seenUntil);
    HWND menu = nullptr;
    const auto items = OpenTrayMenu(run.home, run.process.Id(), run.trayWindow, &menu);
    ASSERT_EQ(12u, items.size());
    EXPECT_EQ("Recent alerts (3 new)", items[10].text);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));
}
