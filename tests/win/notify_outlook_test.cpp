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

TEST(OutlookClose, QuitsTheInstanceRegisteredAsActiveObject)
{
    OutlookStandIn outlook;
    outlook.Register();
    outlook.StartRunning();

    const std::string output = CloseOutlook();

    EXPECT_EQ(Calls(outlook), Events{"Application.Quit method"});
    EXPECT_EQ(outlook.Count("start"), 1) << "no second Outlook may be started:\n" << outlook.Log();
    EXPECT_EQ(output, "Succeeded attaching quitting outlook dispatch object 0x00000000\n");
    EXPECT_TRUE(WaitUntil([&] { return outlook.Count("exit") == 1; })) << outlook.Log();
}

TEST(OutlookClose, RunningButNotActiveObjectIsReachedThroughCreation)
{
    OutlookStandIn outlook;
    outlook.Register();
    outlook.StartRunning("--no-rot");

    const std::string output = CloseOutlook();

    EXPECT_EQ(Calls(outlook), Events{"Application.Quit method"});
    EXPECT_EQ(outlook.Pids().size(), 1u) << "the running one must be quit, not a new one:\n" << outlook.Log();
    EXPECT_EQ(output, "Error while getting active object 0x800401e3\n"
                      "#### Before Quitting ####::\n"
                      "#### After Quitting ####::\n");
}

TEST(OutlookClose, NoneRunningStartsOneThroughAutomationAndQuitsIt)
{
    OutlookStandIn outlook;
    outlook.Register();

    const std::string output = CloseOutlook();

    EXPECT_EQ(outlook.Count("start embedding=1"), 1) << outlook.Log();
    EXPECT_EQ(Calls(outlook), Events{"Application.Quit method"});
    EXPECT_NE(output.find("#### Before Quitting ####::\n#### After Quitting ####::\n"), std::string::npos) << output;
}

TEST(OutlookClose, OutlookNotInstalledReportsTheCreateError)
{
    OutlookStandIn outlook;  // not registered: no "Outlook.Application" at all
    outlook.Unregister();

    const std::string output = CloseOutlook();

    EXPECT_EQ(output, "Error while getting active object 0x800401e3\n"
                      "#### The error CreateDispatch() failed w/error 0x800401f3 ####::\n");
    EXPECT_TRUE(outlook.Lines().empty());
}

TEST(OutlookClose, FailingQuitIsReportedAndTheProgramGoesOn)
{
    OutlookStandIn outlook("--fail=Quit");
    outlook.Register();
    outlook.StartRunning();

    const std::string output = CloseOutlook();

    EXPECT_EQ(Calls(outlook), Events{"Application.Quit method -> failed"});
    EXPECT_EQ(output, "Succeeded attaching quitting outlook dispatch object 0x00000000\n"
                      "Outlook Quit() failed w/error 0x80004005: The operation failed (stand-in).\n");
}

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
