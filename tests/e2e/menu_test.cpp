// The tray menu of the running program: what it shows is read inside the
// program by the menu probe while the menu is open; what its commands do is
// seen from outside (engine processes, message boxes, the browser stand-in,
// the branding file, the icon's tooltip in the notification area).
#include <gtest/gtest.h>

#include "TrayDriver.h"
#include "resource.h"
#include "../common/Services.h"

using namespace e2e;
using traytest::MenuItem;

namespace {

// The command IDs are what other programs send the tray window and what
// brandings' menus name: each stays the number it was.
static_assert(ID_APP_ABOUT == 57664 && ID_HELP_DOCUMENTATION == 32781 && ID_WEB_CONSOLE == 32773 &&
                  ID_START_SERVICE == 32771 && ID_STOP_SERVICE == 32772 && ID_DISABLE_MESSAGES == 32784 &&
                  ID_RESTART_WEBSERVER == 32782,
              "the classic menu's command IDs");
static_assert(ID_RECENT_ALERTS == 32790 && ID_PAUSE_POPUPS_HOUR == 32791 && ID_PAUSE_POPUPS_TOMORROW == 32792 &&
                  ID_RESUME_POPUPS == 32793 && ID_POPUPS_ALL == 32794 && ID_POPUPS_WARNINGS == 32795 &&
                  ID_POPUPS_ERRORS == 32796 && ID_POPUPS_NOTIFICATIONS == 32797,
              "the alert menu's command IDs");

const UINT kIds[] = {ID_APP_ABOUT,    ID_HELP_DOCUMENTATION, 0, ID_WEB_CONSOLE,       ID_START_SERVICE,
                     ID_STOP_SERVICE, 0,                     ID_DISABLE_MESSAGES, ID_RESTART_WEBSERVER};

struct Expected {
    std::string text;
    bool enabled;
};

// Checks the whole menu: IDs and separators in place, Web Console the
// default item, and the given text and state at each of the seven items.
void ExpectMenu(const std::vector<MenuItem>& items, const std::vector<std::pair<int, Expected>>& expected) {
    // The classic nine in their places, then a separator, Recent alerts and
    // the popups submenu, appended after them.
    ASSERT_EQ(12u, items.size()) << "the menu did not open or the probe found no menu";
    EXPECT_TRUE(items[9].separator);
    EXPECT_EQ(static_cast<UINT>(ID_RECENT_ALERTS), items[10].id);
    EXPECT_EQ("Recent alerts", items[10].text);
    EXPECT_EQ("Popups", items[11].text);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(kIds[i] == 0, items[i].separator) << "position " << i;
        if (kIds[i]) {
            EXPECT_EQ(kIds[i], items[i].id) << "position " << i;
        }
        EXPECT_EQ(i == kWebConsole, items[i].isDefault) << "position " << i;
    }
    for (const auto& [position, want] : expected) {
        EXPECT_EQ(want.text, items[position].text) << "position " << position;
        EXPECT_EQ(want.enabled, items[position].enabled) << "position " << position;
    }
}

std::vector<MenuItem> OpenMenu(SandboxTray& run, HWND* menuWindow) {
    return OpenTrayMenu(run.home, run.process.Id(), run.trayWindow, menuWindow);
}

void CloseMenu(SandboxTray& run, HWND menuWindow) {
    traytest::PressMenuKey(menuWindow, VK_ESCAPE);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));
}

// Opens the menu and chooses the item at position by keyboard.
void Choose(SandboxTray& run, int position) { ASSERT_TRUE(run.ChooseMenuItem(position)) << "no menu opened"; }

bool FileHas(const std::string& path, const std::string& text) {
    return ReadFile(path).find(text) != std::string::npos;
}

}  // namespace

TEST(TrayMenuTest, ShowsExpandedTextsAndEnablesStartOrStopByTheEngineState) {
    SandboxTray run("kv menu texts");
    run.AddWebConsoleFolders();
    const std::string messages =
        "<Messages Language=\"English\">\n"
        "  <Message ID=\"5\" Text=\"$PRODUCT_NAME Console by $COMPANY_NAME\"/>\n"
        "  <Message ID=\"8\" Text=\"Restart the web server of $PRODUCT_NAME $VERSION\"/>\n"
        "</Messages>\n";
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\""), messages)));

    // The program started the engine: Stop is offered, Start is not.
    HWND menu = nullptr;
    std::vector<MenuItem> items = OpenMenu(run, &menu);
    ExpectMenu(items, {{kAbout, {"About Zephyr", true}},
                       {kHelp, {"Zephyr Help", true}},
                       {kWebConsole, {"Zephyr Console by Acme Ltd", true}},
                       {kStart, {"Start Zephyr", false}},
                       {kStop, {"Stop Zephyr", true}},
                       {kToggle, {"Disable Messages", true}},
                       {kRestart, {"Restart the web server of Zephyr 7.2", true}}});
    CloseMenu(run, menu);

    // Each opening looks again.
    run.KillEngine();
    items = OpenMenu(run, &menu);
    ExpectMenu(items, {{kStart, {"Start Zephyr", true}}, {kStop, {"Stop Zephyr", false}}});
    CloseMenu(run, menu);

    Choose(run, kStart);
    EXPECT_TRUE(WaitFor([&] { return run.EngineRunning(); }, 10000));
    EXPECT_TRUE(WaitFor([] { return traytest::ShellShowsTooltip("Started Zephyr"); }, 10000));
}

TEST(TrayMenuTest, WithoutWebConsoleFoldersItsItemsAreDisabledAndDoubleClickOpensNothing) {
    SandboxTray run("kv menu no console");
    RegisteredBrowser browser(run.home);
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));

    // The double-click first: the menu, opened by a notification posted after
    // it, shows that the program has handled it.
    PostTrayNotification(run.trayWindow, WM_LBUTTONDBLCLK);
    HWND menu = nullptr;
    ExpectMenu(OpenMenu(run, &menu), {{kAbout, {"About Zephyr", true}},
                                      {kHelp, {"Zephyr Help", true}},
                                      {kWebConsole, {"Zephyr WebConsole", false}},
                                      {kToggle, {"Enable Messages", false}},
                                      {kRestart, {"Restart Zephyr WebServer", false}}});
    CloseMenu(run, menu);
    EXPECT_TRUE(browser.Commands().empty());

    // Installed now: the next double-click opens the console in the browser.
    run.AddWebConsoleFolders();
    PostTrayNotification(run.trayWindow, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(WaitFor([&] { return !browser.Commands().empty(); }, 10000));
    const std::string address = browser.Commands().front();
    EXPECT_EQ(0u, address.find("http://")) << address;
    EXPECT_EQ(address.size() - 5, address.rfind(":6123")) << address;
    EXPECT_EQ(std::string::npos, address.find(' ')) << address;

    // Help opens the home folder's local help page.
    Choose(run, kHelp);
    ASSERT_TRUE(WaitFor([&] { return browser.Commands().size() >= 2; }, 10000));
    ASSERT_EQ(2u, browser.Commands().size());
    // One argument each: the browser gets the page and the address whole.
    EXPECT_EQ(run.home.Path() + "\\htmlgui\\help\\index.html", browser.Commands()[1]);
    EXPECT_EQ(std::string::npos, browser.Commands()[1].find('\t')) << browser.Commands()[1];
}

TEST(TrayMenuTest, StopAnsweredNoChangesNothingYesStopsTheEngineAndTheWatchAndStartSwitchesTheWatchBackOn) {
    SandboxTray run("kv menu stop");
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"1\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));
    // The watch thread has looked once.
    ASSERT_TRUE(WaitFor([] { return traytest::ShellShowsTooltip("Zephyr is running."); }, 20000));

    Choose(run, kStop);
    HWND box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box);
    const std::string question = MessageBoxText(box);
    EXPECT_NE(std::string::npos, question.find("Are you sure you want to stop Zephyr application?")) << question;
    EXPECT_NE(std::string::npos, question.find("Do you want to STOP Zephyr anyway?")) << question;
    EXPECT_EQ(std::string::npos, question.find("/n")) << question;
    AnswerMessageBox(box, IDNO);
    ASSERT_TRUE(WaitFor([&] { return !FindMessageBox(run.process.Id()); }, 5000));
    EXPECT_TRUE(run.EngineRunning());
    EXPECT_TRUE(traytest::ShellShowsTooltip("Zephyr is running."));

    Choose(run, kStop);
    box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box);
    AnswerMessageBox(box, IDYES);
    EXPECT_TRUE(WaitFor([&] { return !run.EngineRunning(); }, 10000));
    EXPECT_TRUE(WaitFor([] { return traytest::ShellShowsTooltip("Zephyr stopped."); }, 10000));

    // With the watch still on, its next cycle (every 10 seconds) would report
    // the engine missing and ask to restart it. Nothing happens.
    const bool disturbed = WaitFor(
        [&] {
            return FindMessageBox(run.process.Id()) || run.EngineRunning() ||
                   !traytest::ShellShowsTooltip("Zephyr stopped.");
        },
        12000);
    EXPECT_FALSE(disturbed) << "the watch went on after Stop";

    // Start switches watching back on: the engine started from the menu and
    // then killed is noticed by the next cycle, which asks.
    Choose(run, kStart);
    ASSERT_TRUE(WaitFor([&] { return run.EngineRunning(); }, 10000));
    EXPECT_TRUE(WaitFor([] { return traytest::ShellShowsTooltip("Zephyr is running."); }, 15000));
    run.KillEngine();
    box = nullptr;
    EXPECT_TRUE(WaitFor(
        [&] {
            box = FindMessageBox(run.process.Id());
            return box && MessageBoxText(box).find("Zephyr application has exited.") != std::string::npos;
        },
        25000))
        << "no question after Start: the watch stayed off";
    if (box) AnswerMessageBox(box, IDNO);
}

TEST(TrayMenuTest, DisableMessagesAsksAndPersistsWhileEnableMessagesDoesNotAsk) {
    SandboxTray run("kv menu toggle");
    run.AddWebConsoleFolders();
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\""))));
    const std::string conf = run.home.Conf("KVTrayBranding.conf");
    const std::string before = ReadFile(conf);

    Choose(run, kToggle);
    HWND box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("Are you sure you want to Disable Alerts?", MessageBoxText(box));
    AnswerMessageBox(box, IDNO);
    ASSERT_TRUE(WaitFor([&] { return !FindMessageBox(run.process.Id()); }, 5000));
    EXPECT_EQ(before, ReadFile(conf));
    HWND menu = nullptr;
    ExpectMenu(OpenMenu(run, &menu), {{kToggle, {"Disable Messages", true}}});
    CloseMenu(run, menu);

    Choose(run, kToggle);
    box = WaitForMessageBox(run.process.Id(), 10000);
    ASSERT_NE(nullptr, box);
    AnswerMessageBox(box, IDYES);
    EXPECT_TRUE(WaitFor([&] { return FileHas(conf, "IPCAlertStatus=\"0\""); }, 10000)) << ReadFile(conf);
    ExpectMenu(OpenMenu(run, &menu), {{kToggle, {"Enable Messages", true}}});
    CloseMenu(run, menu);

    // Switching back on asks nothing.
    Choose(run, kToggle);
    EXPECT_TRUE(WaitFor([&] { return FileHas(conf, "IPCAlertStatus=\"1\""); }, 10000)) << ReadFile(conf);
    EXPECT_EQ(nullptr, FindMessageBox(run.process.Id()));
    ExpectMenu(OpenMenu(run, &menu), {{kToggle, {"Disable Messages", true}}});
    CloseMenu(run, menu);
}

TEST(TrayMenuTest, AboutShowsTheAboutBoxUntilEscape) {
    SandboxTray run("kv menu about");
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));
    const DWORD pid = run.process.Id();

    // Handled by the application object, behind the frame's update handler.
    Choose(run, kAbout);
    const std::string aboutCaption = "About Corrimoor 3.5.0";
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::vector<HWND> boxes = kvtest::MessageBoxes(pid, &aboutCaption);
            about = boxes.empty() ? nullptr : boxes.back();
            return about != nullptr;
        },
        10000));
    // The picture fills the box.
    HWND picture = ::GetWindow(about, GW_CHILD);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(static_cast<LONG>(SS_BITMAP), ::GetWindowLongA(picture, GWL_STYLE) & SS_TYPEMASK);

    ::PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(about); }, 5000));
    EXPECT_TRUE(run.process.IsRunning());
}

TEST(TrayMenuTest, WebConsoleAsksToStartAStoppedEngineFirst) {
    SandboxTray run("kv menu console question");
    run.AddWebConsoleFolders();
    RegisteredBrowser browser(run.home);
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));
    run.KillEngine();
    const DWORD pid = run.process.Id();

    struct Step {
        int answer;
        size_t opened;  // browser starts so far
        bool engine;    // the engine runs afterwards
    };
    // Cancel opens nothing; No opens the console anyway; Yes starts the
    // engine and then opens the console.
    // Each question shows that the answer before it has been handled (one
    // thread asks and answers); once no browser stand-in runs any more,
    // every browser start it made has been recorded: the count is exact.
    const auto recorded = [&](size_t starts) {
        EXPECT_TRUE(WaitFor([&] { return ProcessIdsByName("KVBrowser.exe").empty(); }, 15000));
        EXPECT_EQ(starts, browser.Commands().size());
    };
    size_t starts = 0;
    for (const Step& step : {Step{IDCANCEL, 0, false}, Step{IDNO, 1, false}, Step{IDYES, 2, true}}) {
        SCOPED_TRACE("answer " + std::to_string(step.answer));
        Choose(run, kWebConsole);
        HWND box = WaitForMessageBox(pid, 10000);
        ASSERT_NE(nullptr, box);
        recorded(starts);
        EXPECT_EQ("Zephyr is currently not running.\n\nDo you want to start Zephyr now?", MessageBoxText(box));
        AnswerMessageBox(box, step.answer);
        if (step.opened > starts) {
            ASSERT_TRUE(WaitFor([&] { return browser.Commands().size() >= step.opened; }, 15000));
            EXPECT_NE(std::string::npos, browser.Commands().back().find(":6123"));
        }
        starts = step.opened;
        // The engine was up before the browser was started, or was never started.
        EXPECT_EQ(step.engine, run.EngineRunning());
    }
    // With the engine running the console opens without a question: this
    // start comes after everything the answers above started.
    Choose(run, kWebConsole);
    ASSERT_TRUE(WaitFor([&] { return browser.Commands().size() > starts; }, 15000));
    recorded(starts + 1);
}

namespace {

// A web server service of the run's name, the engine stand-in as its program,
// started, and removed with the object.
class WebService {
public:
    explicit WebService(const SandboxTray& run) : m_name(run.engine.substr(0, run.engine.size() - 4) + "Web") {
        const std::string exe = run.home.Path() + "\\bin\\" + m_name + ".exe";
        ::CopyFileA((BuildBinDir() + "\\KelvaneEngine.exe").c_str(), exe.c_str(), FALSE);
        m_services.Create(m_name, exe);
        m_services.Start(m_name);
    }
    // The state and the process of the service; 0 when it cannot be read.
    SERVICE_STATUS_PROCESS Status() const { return m_services.Status(m_name); }

private:
    kvtest::TestServices m_services;
    std::string m_name;
};

}  // namespace

TEST(TrayMenuTest, RestartWebServerStopsTheServiceThenStartsItAgainAndAFailureShowsNothing) {
    SandboxTray run("kv menu restart web");
    run.AddWebConsoleFolders();
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));
    {
        WebService web(run);
        ASSERT_TRUE(WaitFor([&] { return web.Status().dwCurrentState == SERVICE_RUNNING; }, 15000));
        const DWORD firstProcess = web.Status().dwProcessId;

        Choose(run, kRestart);
        // Stopped first (for the two seconds the program waits), then running
        // again in a new process.
        EXPECT_TRUE(WaitFor([&] { return web.Status().dwCurrentState == SERVICE_STOPPED; }, 10000));
        EXPECT_TRUE(WaitFor(
            [&] {
                const SERVICE_STATUS_PROCESS now = web.Status();
                return now.dwCurrentState == SERVICE_RUNNING && now.dwProcessId != firstProcess;
            },
            15000));
        EXPECT_EQ(nullptr, FindMessageBox(run.process.Id()));
    }
    // No such service any more: stop and start fail, and nothing is shown.
    Choose(run, kRestart);
    EXPECT_EQ(nullptr, WaitForMessageBox(run.process.Id(), 5000));
    EXPECT_TRUE(run.process.IsRunning());
    // The menu answers again once the command is over.
    PostTrayNotification(run.trayWindow, WM_RBUTTONUP);
    HWND menu = WaitForMenuWindow(run.process.Id(), 10000);
    ASSERT_NE(nullptr, menu);
    traytest::PressMenuKey(menu, VK_ESCAPE);
}

namespace {

constexpr int kPopupsSubmenu = 11;

// Opens the tray menu and its Popups submenu by keyboard, as a user would:
// Down to it past the three separators, Right opens it with its first item
// selected. Returns the submenu's items as they show; empty when it did not open.
std::vector<MenuItem> OpenPopupsSubmenu(SandboxTray& run, HWND* menuWindow) {
    PostTrayNotification(run.trayWindow, WM_RBUTTONUP);
    *menuWindow = WaitForMenuWindow(run.process.Id(), 10000);
    if (!*menuWindow) return {};
    for (int i = 0; i < kPopupsSubmenu + 1 - 3; ++i) traytest::PressMenuKey(*menuWindow, VK_DOWN);
    traytest::PressMenuKey(*menuWindow, VK_RIGHT);
    if (!WaitFor([&] { return traytest::PopupMenuWindows(run.process.Id()).size() >= 2; }, 5000)) return {};
    const std::vector<MenuItem> items = ReadOpenTrayMenu(run.home, run.process.Id());
    return items.size() > kPopupsSubmenu ? items[kPopupsSubmenu].submenu : std::vector<MenuItem>();
}

// Chooses the submenu's item that `downs` presses of Down reach from its first.
void ChooseInSubmenu(SandboxTray& run, HWND menuWindow, int downs) {
    for (int i = 0; i < downs; ++i) traytest::PressMenuKey(menuWindow, VK_DOWN);
    traytest::PressMenuKey(menuWindow, VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));
}

// "Resume popups (paused until ...)" for a pause until the next 08:00 local
// time: the time alone when that is today, else with its date.
std::string ResumeUntilNextMorning() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    if (now.wHour < 8) return "Resume popups (paused until 08:00)";
    FILETIME file{};
    ::SystemTimeToFileTime(&now, &file);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = file.dwLowDateTime;
    ticks.HighPart = file.dwHighDateTime;
    ticks.QuadPart += 24ull * 3600 * 10000000;
    file.dwLowDateTime = ticks.LowPart;
    file.dwHighDateTime = ticks.HighPart;
    SYSTEMTIME tomorrow{};
    ::FileTimeToSystemTime(&file, &tomorrow);
    char text[64];
    std::snprintf(text, sizeof text, "Resume popups (paused until %04u-%02u-%02u 08:00)", tomorrow.wYear,
                  tomorrow.wMonth, tomorrow.wDay);
    return text;
}

struct SubmenuLine {
    UINT id;
    std::string text;
    bool enabled;
    bool checked;
};

void ExpectSubmenu(const std::vector<MenuItem>& items, const std::vector<SubmenuLine>& expected) {
    ASSERT_EQ(expected.size(), items.size()) << "the submenu did not open or the probe found none";
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE("submenu position " + std::to_string(i));
        EXPECT_EQ(expected[i].id == 0, items[i].separator);
        if (expected[i].id == 0) continue;
        EXPECT_EQ(expected[i].id, items[i].id);
        EXPECT_EQ(expected[i].text, items[i].text);
        EXPECT_EQ(expected[i].enabled, items[i].enabled);
        EXPECT_EQ(expected[i].checked, items[i].checked);
        // The three filters are one choice: a dot, not a tick.
        EXPECT_EQ(items[i].id >= ID_POPUPS_ALL && items[i].id <= ID_POPUPS_ERRORS, items[i].radio);
    }
}

}  // namespace

TEST(TrayMenuTest, PopupsSubmenuShowsItsTextsMarksTheFilterAndPausesUntilMorningAndFiltersFromTheKeyboard) {
    SandboxTray run("kv menu popups");
    ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"1\""))));

    HWND menu = nullptr;
    ExpectSubmenu(OpenPopupsSubmenu(run, &menu),
                  {{ID_PAUSE_POPUPS_HOUR, "Pause popups for one hour", true, false},
                   {ID_PAUSE_POPUPS_TOMORROW, "Pause popups until tomorrow", true, false},
                   {ID_RESUME_POPUPS, "Resume popups", false, false},
                   {0, "", true, false},
                   {ID_POPUPS_ALL, "Popups for all alerts", true, true},
                   {ID_POPUPS_WARNINGS, "Popups for warnings and errors", true, false},
                   {ID_POPUPS_ERRORS, "Popups for errors only", true, false},
                   {0, "", true, false},
                   {ID_POPUPS_NOTIFICATIONS, "Show as Windows notifications", true, false}});
    // Until tomorrow: the second item.
    ASSERT_NO_FATAL_FAILURE(ChooseInSubmenu(run, menu, 1));

    // Paused until the next 08:00: Resume says until when and can be chosen.
    std::vector<MenuItem> items = OpenPopupsSubmenu(run, &menu);
    ASSERT_EQ(9u, items.size());
    EXPECT_EQ(ResumeUntilNextMorning(), items[2].text);
    EXPECT_TRUE(items[2].enabled);
    // Warnings and errors: past the separator.
    ASSERT_NO_FATAL_FAILURE(ChooseInSubmenu(run, menu, 4));

    items = OpenPopupsSubmenu(run, &menu);
    ASSERT_EQ(9u, items.size());
    EXPECT_FALSE(items[4].checked);
    EXPECT_TRUE(items[5].checked);
    EXPECT_FALSE(items[6].checked);
    EXPECT_FALSE(items[8].checked);
    // The notification style: past the second separator, a tick of its own
    // beside the filter's dot.
    ASSERT_NO_FATAL_FAILURE(ChooseInSubmenu(run, menu, 6));
    items = OpenPopupsSubmenu(run, &menu);
    ASSERT_EQ(9u, items.size());
    EXPECT_TRUE(items[8].checked);
    EXPECT_TRUE(items[5].checked);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    traytest::PressMenuKey(menu, VK_ESCAPE);
    EXPECT_TRUE(WaitFor([&] { return !traytest::FindPopupMenuWindow(run.process.Id()); }, 5000));
}
