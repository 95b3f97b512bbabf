// The tray icon of the running program, seen from outside: the notification
// area's tooltip and picture, the icon's hidden window, what clicks on the
// icon do, and the window icon of the frame and the popup's title bar.
#include <gtest/gtest.h>

#include "TrayDriver.h"
#include "framework/DisplaySettings.h"
#include "notify/PopupLayout.h"

using namespace e2e;


TEST(TrayIconTest, IconShowsTheStartingTooltipAndIsLeftOutWhenShowTrayIsOff) {
    {
        SandboxTray run("kv tray on");
        ASSERT_TRUE(run.Start(BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\""))));
        // The title first, then the starting text: the last one stays while nothing watches.
        EXPECT_TRUE(WaitFor([] { return traytest::ShellShowsTooltip("Starting Zephyr"); }, 10000));
        EXPECT_TRUE(traytest::ShellHasIcon(run.trayWindow, 130));
    }
    SandboxTray run("kv tray off");
    WriteFile(run.home.Conf("KVTrayBranding.conf"),
              BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"0\" IPCAlertStatus=\"0\"")));
    ASSERT_TRUE(run.process.Start(run.home.TrayExe(), "", run.home.Path()));
    // Past the icon's step: the engine started at the end of start-up.
    ASSERT_TRUE(WaitFor([&] { return run.EngineRunning(); }, 30000));
    EXPECT_TRUE(run.process.IsRunning());
    EXPECT_EQ(nullptr, FindTrayWindow(run.process.Id()));
    EXPECT_FALSE(traytest::ShellShowsTooltip("Starting Zephyr"));
}

TEST(TrayIconTest, RightClickWhileAStartUpMessageBoxIsOpenIsIgnored) {
    SandboxTray run("kv tray early click");
    // No engine file: starting the engine at the end of start-up fails, and
    // its message box holds the start-up before the program has a main window.
    ::DeleteFileA((run.home.Path() + "\\bin\\" + run.engine).c_str());
    WriteFile(run.home.Conf("KVTrayBranding.conf"),
              BrandingXml(run.Attributes("Monitor=\"0\" ShowTray=\"1\" IPCAlertStatus=\"0\"")));
    ASSERT_TRUE(run.process.Start(run.home.TrayExe(), "", run.home.Path()));
    const DWORD pid = run.process.Id();
    HWND box = WaitForMessageBox(pid, 30000);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::string::npos, MessageBoxText(box).find("Error in starting Zephyr from Tray.")) << MessageBoxText(box);
    run.trayWindow = FindTrayWindow(pid);
    ASSERT_NE(nullptr, run.trayWindow);

    // The box's own message loop hands the click to the icon, which has
    // nowhere to send the menu's command yet.
    PostTrayNotification(run.trayWindow, WM_RBUTTONUP);
    PostTrayNotification(run.trayWindow, WM_LBUTTONDBLCLK);
    EXPECT_EQ(nullptr, WaitForMenuWindow(pid, 2000));

    AnswerMessageBox(box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !FindMessageBox(pid); }, 5000));
    // Start-up goes on, the clicks are not replayed, and the icon now works.
    EXPECT_EQ(nullptr, WaitForMenuWindow(pid, 2000));
    EXPECT_TRUE(run.process.IsRunning());
    PostTrayNotification(run.trayWindow, WM_RBUTTONUP);
    HWND menu = WaitForMenuWindow(pid, 10000);
    ASSERT_NE(nullptr, menu);
    traytest::PressMenuKey(menu, VK_ESCAPE);
}

namespace {

// The pictures one branding shows: the tray's while the engine runs and
// while it does not, and the window icon (the hidden frame's, drawn at the
// left of the popup's title bar).
struct Branding {
    const char* name;
    const char* clientOnServer;  // the ClientOnServer attribute
    UINT running, stopped, window;
};
void PrintTo(const Branding& branding, std::ostream* out) { *out << branding.name; }
const Branding kBrandings[] = {
    {"Plain", "0", 130, 131, 132},
    {"ClientOnServer", "1", 143, 144, 142},
};
// Which picture shows is told apart from every one of its kind; 0 is none.
// The test prefix sets no light or dark taskbar: the classic tray pictures.
const std::vector<UINT> kTrayPictures = {130, 131, 143, 144};
const std::vector<UINT> kWindowPictures = {0, 132, 142};

class TrayPictures : public testing::TestWithParam<Branding> {
protected:
    bool Start(const std::string& attributes) {
        return run.Start(BrandingXml(run.Attributes(attributes + " ShowTray=\"1\" ClientOnServer=\"" +
                                                    GetParam().clientOnServer + "\"")));
    }

    // Waits until the icon with this tooltip shows the picture, clearly.
    void ExpectTrayPicture(const std::string& tooltip, UINT picture) {
        PictureMatch match;
        EXPECT_TRUE(WaitFor(
            [&] {
                match = ShellIconPicture(run.home.TrayExe(), tooltip, kTrayPictures);
                return match.ShowsClearly(picture);
            },
            20000))
            << "the icon \"" << tooltip << "\" should show " << picture << ": " << match.Describe();
    }

    SandboxTray run{"kv pictures"};
};

}  // namespace

TEST_P(TrayPictures, FrameAndPopupCarryTheWindowIconAndTheTrayShowsRunningUntilMenuStopAndAgainAfterStart) {
    const Branding& want = GetParam();
    ASSERT_TRUE(Start("Monitor=\"0\" IPCAlertStatus=\"1\""));
    const DWORD pid = run.process.Id();

    // First, while it is on screen for its few seconds, the start-up notice:
    // the window icon at the left of its title bar, read while the popup
    // stands fully out.
    const popup::PopupMetrics layout = popup::GetPopupMetrics(static_cast<int>(GetTaskbarDpi()));
    const int iconSize = GetSystemMetricForDpi(SM_CXICON, GetTaskbarDpi());
    HWND popup = nullptr;
    auto fullyOut = [&] {
        popup = FindPopup(pid);
        RECT r{};
        return popup && ::IsWindowVisible(popup) && ::GetWindowRect(popup, &r) &&
               r.bottom - r.top >= layout.fullHeight - 3;
    };
    const bool noticeOut = WaitFor(fullyOut, 20000);
    EXPECT_TRUE(noticeOut) << "no start-up notice";
    PictureMatch title;
    bool another = false;
    EXPECT_TRUE(noticeOut && WaitFor(
        [&] {
            if (!fullyOut()) {
                // Gone before its picture could be read (a busy machine): any
                // other popup carries the same title icon.
                if (!another && popup && !::IsWindowVisible(popup)) {
                    SendWithKvsend("INFO:Another popup");
                    another = true;
                }
                return false;
            }
            POINT corner{layout.iconX, layout.iconY};
            ::ClientToScreen(popup, &corner);
            title = MatchScreenPicture(run.home.TrayExe(),
                                       RECT{corner.x, corner.y, corner.x + iconSize, corner.y + iconSize},
                                       kWindowPictures);
            return title.ShowsClearly(want.window);
        },
        20000))
        << "the popup's title should show " << want.window << ": " << title.Describe();

    // The hidden frame's small icon, read inside the program (its class
    // carries the style CS_DBLCLKS, 8).
    int frameIcon = 0;
    for (const WindowIcon& window : ReadWindowIcons(run.home, pid))
        if (window.windowClass.rfind("KVWnd:8:", 0) == 0) frameIcon = window.iconId;
    EXPECT_EQ(static_cast<int>(want.window), frameIcon) << "the frame's small icon";

    // The tray picture of start-up, kept while nothing watches the engine.
    ExpectTrayPicture("Starting Zephyr", want.running);

    ASSERT_TRUE(run.ChooseMenuItem(kStop));
    HWND box = WaitForMessageBox(pid, 10000);
    ASSERT_NE(nullptr, box);
    AnswerMessageBox(box, IDYES);
    ExpectTrayPicture("Zephyr stopped.", want.stopped);

    ASSERT_TRUE(run.ChooseMenuItem(kStart));
    ExpectTrayPicture("Started Zephyr", want.running);
}

TEST_P(TrayPictures, WatchShowsStoppedWhileItAsksAfterTheEngineDiedAndRunningOnceRestarted) {
    const Branding& want = GetParam();
    ASSERT_TRUE(Start("Monitor=\"1\" IPCAlertStatus=\"0\""));
    ExpectTrayPicture("Zephyr is running.", want.running);

    run.KillEngine();
    HWND box = WaitForMessageBox(run.process.Id(), 20000);
    ASSERT_NE(nullptr, box);
    ExpectTrayPicture("Zephyr is not running.", want.stopped);
    // Restarted: the watch now waits on the new engine, so the restart's own
    // tooltip and picture stay until the engine ends.
    AnswerMessageBox(box, IDYES);
    ExpectTrayPicture("Started Zephyr", want.running);
}

INSTANTIATE_TEST_SUITE_P(Brandings, TrayPictures, testing::ValuesIn(kBrandings),
                         [](const testing::TestParamInfo<Branding>& info) { return info.param.name; });
