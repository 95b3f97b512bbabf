// The tray icon of the running program, seen from outside: the notification
// area's tooltip, the icon's hidden window, and what clicks on the icon do.
#include <gtest/gtest.h>

#include "TrayDriver.h"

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
