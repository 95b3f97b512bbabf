// The service operations against the Wine prefix's service control manager,
// with the engine stand-in as the services' program.
#include "control/ServiceControl.h"
#include "control_support.h"

using namespace kvcontrol_test;

namespace {

const char kStartRefused[] = "Error in starting service. ";
const char kStopRefused[] = "Error in stopping service. ";
const char kOpenFailed[] = "Error in opening service. ";

class ControlServices : public testing::Test {
protected:
    std::string Engine() const { return BuildBinDir() + "\\KelvaneEngine.exe"; }

    // A service of the engine stand-in, started and running.
    std::string RunningService()
    {
        const std::string name = UniqueName("KvSvc");
        m_services.Create(name, Engine(), SERVICE_DEMAND_START);
        std::string error;
        EXPECT_TRUE(StartNamedService(name, error)) << error;
        EXPECT_TRUE(WaitUntil([&] { return IsServiceRunning(name); }, 20000));
        return name;
    }

    TestServices m_services;
};

TEST_F(ControlServices, StartAndStopAreAcceptedAndLeaveTheErrorTextAlone)
{
    const std::string name = UniqueName("KvSvc");
    m_services.Create(name, Engine(), SERVICE_DEMAND_START);
    EXPECT_TRUE(ServiceExists(name));
    EXPECT_FALSE(IsServiceRunning(name));

    std::string error = "earlier text";
    ASSERT_TRUE(StartNamedService(name, error));
    EXPECT_EQ(error, "earlier text");
    ASSERT_TRUE(WaitUntil([&] { return IsServiceRunning(name); }, 20000));

    ASSERT_TRUE(StopNamedService(name, error));
    EXPECT_EQ(error, "earlier text");
    EXPECT_TRUE(m_services.WaitState(name, SERVICE_STOPPED));
    EXPECT_FALSE(IsServiceRunning(name));
}

TEST_F(ControlServices, DisabledServiceIsRefusedWithTheSystemTextAndTheEnableHint)
{
    const std::string name = UniqueName("KvSvc");
    m_services.Create(name, Engine(), SERVICE_DISABLED);
    std::string error = "earlier text";
    EXPECT_FALSE(StartNamedService(name, error));
    EXPECT_EQ(error, kStartRefused + SystemText(ERROR_SERVICE_DISABLED) + "Please enable the service and retry!");
}

TEST_F(ControlServices, RunningServiceIsRefusedWithTheRestartHint)
{
    const std::string name = RunningService();
    std::string error;
    EXPECT_FALSE(StartNamedService(name, error));
    EXPECT_EQ(error, kStartRefused + SystemText(ERROR_SERVICE_ALREADY_RUNNING) + "Try stop and restart service!");
}

TEST_F(ControlServices, StoppingAStoppedServiceGivesTheSystemTextWithoutHint)
{
    const std::string name = UniqueName("KvSvc");
    m_services.Create(name, Engine(), SERVICE_DEMAND_START);
    std::string error;
    EXPECT_FALSE(StopNamedService(name, error));
    EXPECT_EQ(error, kStopRefused + SystemText(ERROR_SERVICE_NOT_ACTIVE));
}

TEST_F(ControlServices, NameNotInstalledFailsToOpenWithoutHint)
{
    const std::string name = UniqueName("KvNoSuchSvc");
    EXPECT_FALSE(ServiceExists(name));
    EXPECT_FALSE(IsServiceRunning(name));
    const std::string expected = kOpenFailed + SystemText(ERROR_SERVICE_DOES_NOT_EXIST);
    std::string error;
    EXPECT_FALSE(StartNamedService(name, error));
    EXPECT_EQ(error, expected);
    error.clear();
    EXPECT_FALSE(StopNamedService(name, error));
    EXPECT_EQ(error, expected);
}

TEST_F(ControlServices, PendingServiceCountsAsNotRunning)
{
    const struct {
        const char* option;
        DWORD state;
    } cases[] = {{"--start-pending", SERVICE_START_PENDING}, {"--stop-pending", SERVICE_STOP_PENDING}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string name = UniqueName("KvSvc");
        m_services.Create(name, Engine(), SERVICE_DEMAND_START, c.option);
        ASSERT_TRUE(m_services.BringTo(name, c.state)) << "the manager reports " << m_services.State(name);
        EXPECT_TRUE(ServiceExists(name));
        EXPECT_FALSE(IsServiceRunning(name));
        // Still so afterwards: the answer was given for that state.
        EXPECT_EQ(m_services.State(name), c.state);
    }
}

TEST(ControlSystemErrorText, HintFollowsTheSystemTextOnlyForListedCodes)
{
    EXPECT_EQ(GetSystemErrorText(ERROR_ACCESS_DENIED),
              SystemText(ERROR_ACCESS_DENIED) + "Please try starting service with service logon user privilege.");
    // The hint's "/n" marks become line breaks and its placeholders are filled.
    const std::string pathHint = GetSystemErrorText(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(pathHint.find(SystemText(ERROR_PATH_NOT_FOUND)), 0u);
    EXPECT_NE(pathHint.find(" folder.\nOr confirm"), std::string::npos) << pathHint;
    EXPECT_EQ(pathHint.find("$PROCESS_NAME"), std::string::npos) << pathHint;
    EXPECT_EQ(GetSystemErrorText(ERROR_FILE_NOT_FOUND), SystemText(ERROR_FILE_NOT_FOUND));
}

TEST(ControlSystemErrorText, CodeWithoutSystemTextGivesUnknownError)
{
    ASSERT_EQ(SystemText(0x2000BEEF), "");
    EXPECT_EQ(GetSystemErrorText(0x2000BEEF), "Unknown error.");
}

}  // namespace
