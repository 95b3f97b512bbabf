// The tray program stays out of the way of an update under way: with the
// progress file naming a running updater it ends at start-up with code 0.
#include <gtest/gtest.h>

#include "E2eSupport.h"

using namespace e2e;

namespace {

const char kBranding[] = "Debug=\"1\" KVServiceName=\"KvNoSvc\" KVProductName=\"Prod\" KVVersion=\"9.1\" "
                         "KVLanguage=\"English\" KVProcessName=\"NoSuchEngine.exe\" Monitor=\"1\" ShowTray=\"0\" "
                         "IPCAlertStatus=\"0\" WCProtocol=\"http\"";

class ControlUpdateE2e : public testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_home.Conf("KVTrayBranding.conf"), BrandingXml(kBranding));
        m_updaterName = "KvSetup" + std::to_string(::GetCurrentProcessId()) + ".exe";
        m_home.InstallTool("KVUpdaterStandin.exe", m_updaterName);
        WriteFile(m_home.Path() + "\\installation-progress.txt",
                  "Upgrade\r\nD:\\Temp\\Update\\" + m_updaterName + "\r\n");
    }

    bool LogHas(const std::string& text) const
    {
        return ReadFile(m_home.DebugLogPath()).find(text) != std::string::npos;
    }

    SandboxHome m_home{"kv update e2e"};
    std::string m_updaterName;
};

TEST_F(ControlUpdateE2e, RunningUpdaterEndsTheTrayProgramAtStartUpWithCodeZero)
{
    Process updater;
    ASSERT_TRUE(updater.Start(m_home.Path() + "\\bin\\" + m_updaterName, "", m_home.Path()));
    Process tray;
    ASSERT_TRUE(tray.Start(m_home.TrayExe(), "", m_home.Path()));
    DWORD code = 1234;
    ASSERT_TRUE(tray.WaitExit(20000, &code));
    EXPECT_EQ(code, 0u);
    // It got as far as loading the configuration, which comes before the check.
    EXPECT_TRUE(LogHas("Message title: KvNoSvc 9.1"));
    EXPECT_TRUE(updater.IsRunning());
}

TEST_F(ControlUpdateE2e, UpdaterNotRunningLetsTheTrayProgramRun)
{
    Process tray;
    ASSERT_TRUE(tray.Start(m_home.TrayExe(), "", m_home.Path()));
    ASSERT_TRUE(WaitFor([&] { return LogHas("Message title: KvNoSvc 9.1"); }, 20000));
    EXPECT_FALSE(tray.WaitExit(3000));
}

}  // namespace
