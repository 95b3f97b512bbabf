// Starting and stopping the backup application from a sandbox home whose path
// is full of blanks: the control driver stands where the tray program would,
// the engine and Apache.exe stand-ins where the product's programs would.
#include <algorithm>
#include <cstring>
#include <functional>

#include "control_support.h"

using namespace kvcontrol_test;

namespace {

class ControlBackupApplication : public testing::Test {
protected:
    void SetUp() override
    {
        m_engine = UniqueName("KvEngine") + ".exe";
        m_service = UniqueName("KvSvc");
        m_webService = UniqueName("KvWeb");
        m_home.Install("Apache.exe", "apache\\Apache.exe");
        m_home.WriteBranding("KVServiceName=\"" + m_service + "\" KVWebServiceName=\"" + m_webService +
                             "\" KVProductName=\"Kv Product\" KVVersion=\"9.9\" KVLanguage=\"English\" "
                             "KVProcessName=\"" + m_engine + "\" WCProtocol=\"http\"");
    }

    void InstallEngine() { m_home.Install("KelvaneEngine.exe", "bin\\" + m_engine); }

    std::string ApacheLine(const char* action) const
    {
        return "\"" + m_home.At("apache\\Apache.exe") + "\" -n " + m_webService + " -k " + action + "\r\n";
    }
    std::string ApacheLog() const { return ReadAll(m_home.At("apache\\Apache.commands.txt")); }
    bool ApacheLogIs(const std::string& expected) const
    {
        return WaitUntil([&] { return ApacheLog() == expected; }, 10000);
    }

    // Runs the driver's start, answers every message box it shows with OK and
    // returns their texts. inBox runs while a box is open.
    std::vector<std::string> StartAnsweringBoxes(const std::function<void()>& inBox = nullptr)
    {
        Child driver;
        EXPECT_TRUE(driver.Start(m_home.Driver("start")));
        std::vector<std::string> texts;
        const bool ended = WaitUntil(
            [&] {
                if (driver.Wait(0)) return true;
                // (Once its text is there: a box is visible a moment before.)
                HWND box = FindMessageBox(driver.Id());
                if (box && !MessageBoxText(box).empty()) {
                    if (inBox) inBox();
                    texts.push_back(MessageBoxText(box));
                    EXPECT_EQ(WindowText(box), "Kv Product 9.9");
                    AnswerMessageBox(box, IDOK);
                    WaitUntil([&] { return !::IsWindow(box); }, 10000);
                }
                return false;
            },
            60000);
        EXPECT_TRUE(ended) << "the driver did not end";
        return texts;
    }

    SandboxHome m_home;
    std::string m_engine;
    std::string m_service;
    std::string m_webService;
};

TEST_F(ControlBackupApplication, ProgramFormStartsTheEngineOnceAndTheWebServerEveryTime)
{
    InstallEngine();
    const std::string startsLog = m_home.At("bin\\" + m_engine + ".starts.txt");
    EXPECT_TRUE(StartAnsweringBoxes().empty());
    ASSERT_TRUE(WaitUntil([&] { return CountProcesses(m_engine) == 1; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(startsLog).find(" program\r\n") != std::string::npos; }, 10000));
    EXPECT_TRUE(ApacheLogIs(ApacheLine("start"))) << ApacheLog();
    // The web server stand-in's own process came up on that command.
    EXPECT_TRUE(WaitUntil([&] { return !ReadAll(m_home.At("apache\\Apache.pid")).empty(); }, 10000));

    EXPECT_TRUE(StartAnsweringBoxes().empty());
    EXPECT_TRUE(ApacheLogIs(ApacheLine("start") + ApacheLine("start"))) << ApacheLog();
    EXPECT_EQ(CountProcesses(m_engine), 1);
    const std::string starts = ReadAll(startsLog);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
}

TEST_F(ControlBackupApplication, ProgramFormMissingEngineShowsOneBoxAfterTheWebServerStart)
{
    bool webServerStartedBeforeBox = false;
    const std::vector<std::string> texts =
        StartAnsweringBoxes([&] { webServerStartedBeforeBox = ApacheLogIs(ApacheLine("start")); });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Error in starting Kv Product from Tray. File not found. Please check <Home>\\bin\\" +
                            m_engine + " file exists.");
    EXPECT_TRUE(webServerStartedBeforeBox) << ApacheLog();
}

// What stands in bin under the engine's name decides the explanation.
TEST_F(ControlBackupApplication, ProgramFormEngineThatCannotRunIsExplainedByWhatStandsInItsPlace)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> place;
        std::string explanation;  // after the head; "" when checked by its start only
        const char* startsWith;
    };
    const Case cases[] = {
        {"a text file", [](const std::string& path) { WriteAll(path, "not a program\r\n"); },
         "Invalid application file. Please check the <Home>\\bin\\" + m_engine + " file is valid.", nullptr},
        // Any other refusal: the run-time library's error number and its text.
        {"a folder", [](const std::string& path) { ::CreateDirectoryA(path.c_str(), nullptr); }, "",
         "Unknown error occured. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = m_home.At("bin\\" + m_engine);
        c.place(path);
        const std::vector<std::string> texts = StartAnsweringBoxes();
        ASSERT_EQ(texts.size(), 1u);
        const std::string head = "Error in starting Kv Product from Tray. ";
        ASSERT_EQ(texts[0].rfind(head, 0), 0u) << texts[0];
        const std::string explanation = texts[0].substr(head.size());
        if (c.startsWith == nullptr) {
            EXPECT_EQ(explanation, c.explanation);
        } else {
            EXPECT_EQ(explanation.rfind(c.startsWith, 0), 0u) << explanation;
            const std::string content = explanation.substr(std::strlen(c.startsWith));
            // "<number> - <text>", filled in for the placeholder.
            const size_t dash = content.find(" - ");
            EXPECT_NE(dash, std::string::npos) << content;
            EXPECT_GT(dash, 0u) << content;
            EXPECT_EQ(content.find_first_not_of("-0123456789"), dash) << content;
            EXPECT_GT(content.size(), dash + 3) << content;
            EXPECT_EQ(content.find('$'), std::string::npos) << content;
        }
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(path.c_str());
        ::RemoveDirectoryA(path.c_str());
    }
}

TEST_F(ControlBackupApplication, ProgramFormNamesFromTheBrandingFileCannotBendTheCommandLines)
{
    // An engine name that leads out of bin, to a program that is there: it is
    // not run, and the user hears of a missing file. A web service name with
    // blanks reaches the web server as one argument.
    const std::string outside = "..\\apache\\" + m_engine;
    m_home.Install("KelvaneEngine.exe", "apache\\" + m_engine);
    const std::string webService = "Kv Web " + m_webService;
    m_home.WriteBranding("KVServiceName=\"" + m_service + "\" KVWebServiceName=\"" + webService +
                         "\" KVProductName=\"Kv Product\" KVVersion=\"9.9\" KVLanguage=\"English\" "
                         "KVProcessName=\"" + outside + "\" WCProtocol=\"http\"");
    const std::vector<std::string> texts = StartAnsweringBoxes();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Error in starting Kv Product from Tray. File not found. Please check <Home>\\bin\\" +
                            outside + " file exists.");
    EXPECT_TRUE(ApacheLogIs("\"" + m_home.At("apache\\Apache.exe") + "\" -n \"" + webService + "\" -k start\r\n"))
        << ApacheLog();
    EXPECT_EQ(CountProcesses(m_engine), 0);
    EXPECT_EQ(ReadAll(m_home.At("apache\\" + m_engine + ".starts.txt")), "");

    // A name that could end the argument runs no web server at all.
    m_home.WriteBranding("KVServiceName=\"" + m_service + "\" KVWebServiceName=\"x&quot; -k stop &quot;\" "
                         "KVProductName=\"Kv Product\" KVVersion=\"9.9\" KVProcessName=\"" + m_engine + "\"");
    ::DeleteFileA(m_home.At("apache\\Apache.commands.txt").c_str());
    const int servers = CountProcesses("Apache.exe");  // the web server the first start left running
    EXPECT_EQ(StartAnsweringBoxes().size(), 1u);  // the engine is missing from bin
    // The web server is started before that box (the test above): once no
    // stand-in runs beside the server, whatever one would have written is there.
    EXPECT_TRUE(WaitUntil([&] { return CountProcesses("Apache.exe") <= servers; }, 10000));
    EXPECT_EQ(ApacheLog(), "");
}

TEST_F(ControlBackupApplication, ProgramFormStopEndsOnlyTheFirstEngineAndStopsTheWebServer)
{
    InstallEngine();
    Child first;
    Child second;
    const std::string engine = "\"" + m_home.At("bin\\" + m_engine) + "\"";
    ASSERT_TRUE(first.Start(engine));
    ASSERT_TRUE(second.Start(engine));
    ASSERT_TRUE(WaitUntil([&] { return CountProcesses(m_engine) == 2; }, 10000));

    EXPECT_EQ(m_home.RunDriver("stop"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return CountProcesses(m_engine) == 1; }, 10000));
    EXPECT_NE(first.Wait(0), second.Wait(0)) << "exactly one of the two must have ended";
    EXPECT_TRUE(ApacheLogIs(ApacheLine("stop"))) << ApacheLog();
}

TEST_F(ControlBackupApplication, ServiceFormStartsAndStopsBothServices)
{
    InstallEngine();
    TestServices services;
    const std::string binary = m_home.At("bin\\" + m_engine);
    services.Create(m_service, binary, SERVICE_DEMAND_START);
    services.Create(m_webService, binary, SERVICE_DEMAND_START);

    EXPECT_TRUE(StartAnsweringBoxes().empty());
    EXPECT_TRUE(services.WaitState(m_service, SERVICE_RUNNING));
    EXPECT_TRUE(services.WaitState(m_webService, SERVICE_RUNNING));

    EXPECT_EQ(m_home.RunDriver("stop"), 0u);
    EXPECT_TRUE(services.WaitState(m_service, SERVICE_STOPPED));
    EXPECT_TRUE(services.WaitState(m_webService, SERVICE_STOPPED));
    // The service form never uses the web server's command line.
    EXPECT_EQ(ApacheLog(), "");
}

TEST_F(ControlBackupApplication, ServiceFormDisabledEngineShowsTheRefusalAfterTheWebServiceStart)
{
    InstallEngine();
    TestServices services;
    const std::string binary = m_home.At("bin\\" + m_engine);
    services.Create(m_service, binary, SERVICE_DISABLED);
    services.Create(m_webService, binary, SERVICE_DEMAND_START);

    DWORD webStateInBox = 0;
    const std::vector<std::string> texts = StartAnsweringBoxes([&] {
        WaitUntil([&] { return services.State(m_webService) != SERVICE_STOPPED; }, 10000);
        webStateInBox = services.State(m_webService);
    });
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Error in starting Kv Product from Tray. Error in starting service. " +
                            SystemText(ERROR_SERVICE_DISABLED) + "Please enable the service and retry!");
    EXPECT_TRUE(webStateInBox == SERVICE_START_PENDING || webStateInBox == SERVICE_RUNNING) << webStateInBox;
    EXPECT_EQ(CountProcesses(m_engine), 1) << "only the web service's process";
}

// The service form's two services, each in a state of its own: what the
// user is told comes from the engine's service alone.
struct ServiceFormCase {
    const char* name;
    bool engineRunsAlready;
    DWORD webStartType;
    bool refused;  // one box: already running, with the restart hint
};

class ControlServiceForm : public ControlBackupApplication, public testing::WithParamInterface<ServiceFormCase> {};

TEST_P(ControlServiceForm, OnlyTheEngineServiceIsReportedAndAlreadyRunningIsARefusal)
{
    const ServiceFormCase& c = GetParam();
    InstallEngine();
    TestServices services;
    const std::string binary = m_home.At("bin\\" + m_engine);
    services.Create(m_service, binary, SERVICE_DEMAND_START);
    services.Create(m_webService, binary, c.webStartType);
    if (c.engineRunsAlready) {
        UniqueScHandle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
        UniqueScHandle service(::OpenServiceA(manager.get(), m_service.c_str(), SERVICE_START));
        ASSERT_TRUE(::StartServiceA(service.get(), 0, nullptr)) << ::GetLastError();
        ASSERT_TRUE(services.WaitState(m_service, SERVICE_RUNNING));
    }
    const std::vector<std::string> expected =
        c.refused ? std::vector<std::string>{"Error in starting Kv Product from Tray. Error in starting service. " +
                                             SystemText(ERROR_SERVICE_ALREADY_RUNNING) + "Try stop and restart service!"}
                  : std::vector<std::string>{};
    EXPECT_EQ(StartAnsweringBoxes(), expected);
    EXPECT_TRUE(services.WaitState(m_service, SERVICE_RUNNING));
}

INSTANTIATE_TEST_SUITE_P(States, ControlServiceForm,
                         testing::Values(ServiceFormCase{"WebServiceRefusesToStart", false, SERVICE_DISABLED, false},
                                         ServiceFormCase{"EngineServiceAlreadyRunning", true, SERVICE_DEMAND_START,
                                                         true}),
                         [](const testing::TestParamInfo<ServiceFormCase>& info) { return std::string(info.param.name); });

// An engine service caught between two states does not run, yet the start
// is not skipped: the manager refuses it and the user is told why.
struct PendingCase {
    const char* name;
    const char* option;  // of the engine stand-in
    DWORD state;
};

void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class ControlServiceFormPending : public ControlBackupApplication, public testing::WithParamInterface<PendingCase> {};

TEST_P(ControlServiceFormPending, EngineServiceBetweenStatesIsAskedToStartAndTheRefusalShown)
{
    const PendingCase& c = GetParam();
    InstallEngine();
    TestServices services;
    services.Create(m_service, m_home.At("bin\\" + m_engine), SERVICE_DEMAND_START, c.option);
    ASSERT_TRUE(services.BringTo(m_service, c.state)) << "the manager reports " << services.State(m_service);

    EXPECT_EQ(StartAnsweringBoxes(),
              std::vector<std::string>{"Error in starting Kv Product from Tray. Error in starting service. " +
                                       SystemText(ERROR_SERVICE_ALREADY_RUNNING) + "Try stop and restart service!"});
    EXPECT_EQ(services.State(m_service), c.state);
    // The service's own start and no other: not run again as a program either.
    const std::string starts = ReadAll(m_home.At("bin\\" + m_engine + ".starts.txt"));
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
    EXPECT_NE(starts.find(" service\r\n"), std::string::npos) << starts;
}

INSTANTIATE_TEST_SUITE_P(States, ControlServiceFormPending,
                         testing::Values(PendingCase{"StartPending", "--start-pending", SERVICE_START_PENDING},
                                         PendingCase{"StopPending", "--stop-pending", SERVICE_STOP_PENDING}),
                         [](const testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

}  // namespace
