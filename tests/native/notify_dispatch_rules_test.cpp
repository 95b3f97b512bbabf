// Classification of service texts and the alert queue (portable parts of the
// service-message dispatch).
#include "notify/AlertQueue.h"
#include "notify/DispatchRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ClassifyCase {
    std::string bytes;  // exactly the bytes read; the reader adds the zero
    ServiceMessageKind kind;
};

class ClassifyServiceMessageTest : public testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyServiceMessageTest, FirstThreeBytesSelectTheMeaning)
{
    const std::string& bytes = GetParam().bytes;
    std::string read = bytes;  // read.c_str() is zero-terminated at index size, as handed on
    EXPECT_EQ(ClassifyServiceMessage(read.c_str(), read.size()), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    DispatchTexts, ClassifyServiceMessageTest,
    testing::Values(ClassifyCase{"441", ServiceMessageKind::AskCloseOutlook},
                    ClassifyCase{"441xyz", ServiceMessageKind::AskCloseOutlook},
                    ClassifyCase{"442", ServiceMessageKind::RestartOutlook},
                    ClassifyCase{"442 done", ServiceMessageKind::RestartOutlook},
                    ClassifyCase{"446", ServiceMessageKind::CloseFailed},
                    ClassifyCase{"44", ServiceMessageKind::Alert},
                    ClassifyCase{"4", ServiceMessageKind::Alert},
                    ClassifyCase{"443", ServiceMessageKind::Alert},
                    ClassifyCase{" 441", ServiceMessageKind::Alert},
                    ClassifyCase{"ERROR:Backup failed", ServiceMessageKind::Alert},
                    ClassifyCase{std::string("44\0" "1", 4), ServiceMessageKind::Alert},
                    ClassifyCase{"", ServiceMessageKind::Ignored},
                    ClassifyCase{std::string("\0abc", 4), ServiceMessageKind::Ignored}));

TEST(ClassifyServiceMessage, NullTextIsIgnored)
{
    EXPECT_EQ(ClassifyServiceMessage(nullptr, 3), ServiceMessageKind::Ignored);
}

TEST(AlertText, StopsAtTheFirstZeroByte)
{
    const char bytes[] = {'I', 'N', 'F', 'O', ':', 'a', '\0', 'h', 'i', 'd', '\0'};
    EXPECT_EQ(AlertText(bytes), "INFO:a");
}

TEST(AlertQueue, PopsInArrivalOrderThenEmpty)
{
    AlertQueue queue;
    queue.PushAlert("INFO:one");
    queue.PushNotice("closing Outlook");
    queue.PushAlert("ERROR:three");
    EXPECT_EQ(queue.Pop(), "INFO:one");
    EXPECT_EQ(queue.Pop(), "closing Outlook");
    EXPECT_EQ(queue.Pop(), "ERROR:three");
    EXPECT_EQ(queue.Pop(), "");
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(AlertQueue, LastAlertIsTheServiceTextNotOurNotice)
{
    AlertQueue queue;
    EXPECT_EQ(queue.LastAlert(), "");
    queue.PushAlert("WARNING:low disk");
    queue.PushNotice("restarting Outlook");
    queue.Pop();
    queue.Pop();
    EXPECT_EQ(queue.LastAlert(), "WARNING:low disk");
}

}  // namespace
