// Outlook coordination against the Outlook stand-in (tools/kvoutlook.exe):
// which members are called on which Outlook, with which arguments, and what
// is written to standard output.
#include "notify/OleScope.h"
#include "notify/OutlookAutomation.h"
#include "notify_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using notifytest::OutlookStandIn;
using notifytest::WaitUntil;
using Events = std::vector<std::string>;

namespace {

// Runs op with standard output captured; the routines run on a thread of
// their own, as they do on a pipe thread in the program.
template <class Op>
std::string RunCapturingOutput(Op op)
{
    testing::internal::CaptureStdout();
    std::thread worker(op);
    worker.join();
    return testing::internal::GetCapturedStdout();
}

std::string CloseOutlook()
{
    return RunCapturingOutput([] { COutlookAutomation().CloseOutlook(); });
}

std::string RestartOutlook()
{
    return RunCapturingOutput([] { COutlookAutomation().RestartOutlook(); });
}

const Events kRestartCalls = {
    "Application.GetNamespace method \"MAPI\"",
    "NameSpace.Logon method omitted omitted omitted omitted",
    "NameSpace.Folders get",
    "Folders.GetFirst method",
    "Folder.Display method",
};

// The events after the stand-in's start line, without release lines (their
// order relative to the calls is the client's business).
Events Calls(const OutlookStandIn& outlook)
{
    Events calls;
    for (const std::string& e : outlook.Events())
        if (e.rfind("start", 0) != 0 && e.find(" released") == std::string::npos && e != "exit") calls.push_back(e);
    return calls;
}

}  // namespace

namespace {

// The Outlook the close meets: none installed, installed but not running, or
// running (started by hand, as the user's own).
enum class OutlookThere { NotInstalled, Installed, Running };

struct CloseCase {
    const char* name;
    const char* standInOptions;  // options of every stand-in of the case ("--fail=Quit")
    OutlookThere outlook;
    const char* runningOptions;  // further options of the one running by hand ("--no-rot")
    Events calls;
    std::string output;
    int starts;            // stand-in starts in all, the one started by hand included
    int automationStarts;  // of them, started by COM to answer the close
    size_t processes;      // stand-in processes that recorded anything
    bool quits;            // the stand-in told to quit has ended
};

// Named in a failure's report, rather than dumped as bytes.
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class OutlookClose : public testing::TestWithParam<CloseCase> {};

// Exactly one Outlook is told to quit, the one running where there is one:
// none is started beside it.
TEST_P(OutlookClose, QuitsTheOneOutlookAndReportsEachStep)
{
    const CloseCase& c = GetParam();
    OutlookStandIn outlook(c.standInOptions);
    if (c.outlook == OutlookThere::NotInstalled) {
        outlook.Unregister();  // no "Outlook.Application" at all
    } else {
        outlook.Register();
        if (c.outlook == OutlookThere::Running) outlook.StartRunning(c.runningOptions);
    }

    const std::string output = CloseOutlook();

    EXPECT_EQ(Calls(outlook), c.calls);
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(outlook.Count("start"), c.starts) << "no second Outlook may be started:\n" << outlook.Log();
    EXPECT_EQ(outlook.Count("start embedding=1"), c.automationStarts) << outlook.Log();
    EXPECT_EQ(outlook.Pids().size(), c.processes) << "the running one must be quit, not a new one:\n" << outlook.Log();
    if (c.quits) {
        EXPECT_TRUE(WaitUntil([&] { return outlook.Count("exit") == 1; })) << outlook.Log();
    }
}

const Events kQuit = {"Application.Quit method"};
const char kAttached[] = "Succeeded attaching quitting outlook dispatch object 0x00000000\n";
const char kNotActive[] = "Error while getting active object 0x800401e3\n";
const char kQuitThroughCreation[] = "#### Before Quitting ####::\n#### After Quitting ####::\n";

INSTANTIATE_TEST_SUITE_P(
    Outlooks, OutlookClose,
    testing::Values(
        CloseCase{"RegisteredAsActiveObject", "", OutlookThere::Running, "", kQuit, kAttached, 1, 0, 1, true},
        // Not in the running object table: creation reaches it through its class object.
        CloseCase{"RunningButNotActiveObject", "", OutlookThere::Running, "--no-rot", kQuit,
                  std::string(kNotActive) + kQuitThroughCreation, 1, 0, 1, true},
        CloseCase{"NoneRunningOneIsStartedThroughAutomation", "", OutlookThere::Installed, "", kQuit,
                  std::string(kNotActive) + kQuitThroughCreation, 1, 1, 1, true},
        CloseCase{"NotInstalledTheCreateErrorIsReported", "", OutlookThere::NotInstalled, "", Events{},
                  std::string(kNotActive) + "#### The error CreateDispatch() failed w/error 0x800401f3 ####::\n", 0, 0,
                  0, false},
        // Reported, and the program goes on.
        CloseCase{"FailingQuitIsReported", "--fail=Quit", OutlookThere::Running, "",
                  Events{"Application.Quit method -> failed"},
                  std::string(kAttached) +
                      "Outlook Quit() failed w/error 0x80004005: The operation failed (stand-in).\n",
                  1, 0, 1, false}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace

TEST(OutlookRestart, RunningOutlookIsUsedAndItsFirstFolderDisplayed)
{
    OutlookStandIn outlook;
    outlook.Register();
    outlook.StartRunning();

    const std::string output = RestartOutlook();

    EXPECT_EQ(Calls(outlook), kRestartCalls);
    EXPECT_EQ(outlook.Pids().size(), 1u) << outlook.Log();
    EXPECT_EQ(output, "");
}

TEST(OutlookRestart, NoneRunningStartsOneAndDisplaysItsFirstFolder)
{
    OutlookStandIn outlook;
    outlook.Register();

    const std::string output = RestartOutlook();

    EXPECT_EQ(outlook.Count("start embedding=1"), 1) << outlook.Log();
    EXPECT_EQ(Calls(outlook), kRestartCalls);
    EXPECT_EQ(output, "");
}

TEST(OutlookRestart, EmptyFolderCollectionSkipsDisplay)
{
    OutlookStandIn outlook("--empty-folders");
    outlook.Register();

    const std::string output = RestartOutlook();

    EXPECT_EQ(Calls(outlook), Events(kRestartCalls.begin(), kRestartCalls.end() - 1));
    EXPECT_EQ(output, "Outlook has no top-level folder to display\n");
}

TEST(OutlookRestart, OutlookNotInstalledReportsTheCreateError)
{
    OutlookStandIn outlook;
    outlook.Unregister();

    EXPECT_EQ(RestartOutlook(), "CreateDispatch() failed w/error 0x800401f3\n");
}

struct FailingCall {
    const char* member;
    size_t callsMade;  // how many of kRestartCalls are made, the failing one included
    const char* output;
};

class OutlookRestartFailure : public testing::TestWithParam<FailingCall> {};

// A call that fails ends the sequence; everything obtained so far is released.
// The routine runs inside an apartment that outlives it, so releases seen by
// the stand-in are the routine's own, not the apartment's teardown.
TEST_P(OutlookRestartFailure, StopsAtTheFailingCallAndReleasesWhatItObtained)
{
    const FailingCall& c = GetParam();
    OutlookStandIn outlook(std::string("--fail=") + c.member);
    outlook.Register();

    std::string output;
    std::thread worker([&] {
        COleScope apartment;
        testing::internal::CaptureStdout();
        COutlookAutomation().RestartOutlook();
        output = testing::internal::GetCapturedStdout();

        Events expected(kRestartCalls.begin(), kRestartCalls.begin() + c.callsMade);
        expected.back() += " -> failed";
        EXPECT_EQ(Calls(outlook), expected);
        // Objects handed out before the failure: namespace, collection, folder.
        const int handedOut = c.callsMade >= 5 ? 3 : c.callsMade >= 4 ? 2 : 1;
        const auto released = [&] {
            return outlook.Count("NameSpace released") + outlook.Count("Folders released") + outlook.Count("Folder released");
        };
        EXPECT_TRUE(WaitUntil([&] { return released() >= handedOut; }, 5000)) << outlook.Log();
        EXPECT_EQ(released(), handedOut) << outlook.Log();
    });
    worker.join();
    EXPECT_EQ(output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    OutlookMembers, OutlookRestartFailure,
    testing::Values(FailingCall{"Logon", 2, "Outlook Logon() failed w/error 0x80004005: The operation failed (stand-in).\n"},
                    FailingCall{"Folders", 3, "Outlook Folders() failed w/error 0x80004005: The operation failed (stand-in).\n"},
                    FailingCall{"Display", 5, "Outlook Display() failed w/error 0x80004005: The operation failed (stand-in).\n"}),
    [](const testing::TestParamInfo<FailingCall>& info) { return std::string(info.param.member); });
