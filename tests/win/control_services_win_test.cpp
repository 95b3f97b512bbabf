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

// Each refusal as the user reads it: the failed step's head, the system's
// own text, and a hint only where one helps. The earlier error text is
// replaced, not added to.
TEST_F(ControlServices, RefusedRequestGivesTheSystemTextAndAHintOnlyWhereOneHelps)
{
    enum class Service { NotInstalled, Stopped, Disabled, Running };
    enum class Request { Start, Stop };
    const struct {
        const char* name;
        Service service;
        Request request;
        bool exists;
        bool running;
        std::string error;
    } cases[] = {
        {"disabled, start asked", Service::Disabled, Request::Start, true, false,
         kStartRefused + SystemText(ERROR_SERVICE_DISABLED) + "Please enable the service and retry!"},
        {"running, start asked", Service::Running, Request::Start, true, true,
         kStartRefused + SystemText(ERROR_SERVICE_ALREADY_RUNNING) + "Try stop and restart service!"},
        {"stopped, stop asked", Service::Stopped, Request::Stop, true, false,
         kStopRefused + SystemText(ERROR_SERVICE_NOT_ACTIVE)},
        {"not installed, start asked", Service::NotInstalled, Request::Start, false, false,
         kOpenFailed + SystemText(ERROR_SERVICE_DOES_NOT_EXIST)},
        {"not installed, stop asked", Service::NotInstalled, Request::Stop, false, false,
         kOpenFailed + SystemText(ERROR_SERVICE_DOES_NOT_EXIST)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        switch (c.service) {
            case Service::NotInstalled: name = UniqueName("KvNoSuchSvc"); break;
            case Service::Stopped:
                name = UniqueName("KvSvc");
                m_services.Create(name, Engine(), SERVICE_DEMAND_START);
                break;
            case Service::Disabled:
                name = UniqueName("KvSvc");
                m_services.Create(name, Engine(), SERVICE_DISABLED);
                break;
            case Service::Running: name = RunningService(); break;
        }
        EXPECT_EQ(ServiceExists(name), c.exists);
        EXPECT_EQ(IsServiceRunning(name), c.running);
        std::string error = "earlier text";
        EXPECT_FALSE(c.request == Request::Start ? StartNamedService(name, error) : StopNamedService(name, error));
        EXPECT_EQ(error, c.error);
    }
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
