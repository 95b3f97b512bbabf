// The pipe server: what the handler receives, how connections come and go,
// and what the pipe is created with. Each test serves a pipe of its own name.
// The servers are never deleted: like the program's, their threads wait for
// ever, and they end with the test program.
#include "notify/MessageListener.h"
#include "notify/PipeServer.h"
#include "notify_support.h"

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace notifytest;

namespace {

// What the handler of the server under test was given.
struct Received {
    std::string text;    // the bytes handed on
    bool terminated;     // a zero byte right after them
};

// The record's lock. Not a std::mutex: the thread library makes a wait event
// for one the first time two threads contend for it and keeps it for the
// mutex's life, which the handle count below would take for a handle the
// connections left (slow machines, such as 32-bit Wine under emulation, first
// contend there). A slim lock holds no handle.
class SlimLock {
public:
    void lock() { ::AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ::ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

SlimLock g_mutex;
std::vector<Received> g_received;
std::atomic<int> g_inHandler{0};
std::atomic<int> g_mostInHandler{0};
std::atomic<DWORD> g_handlerDelayMs{0};

int RecordingHandler(const char* data, DWORD length)
{
    const int now = ++g_inHandler;
    int most = g_mostInHandler.load();
    while (now > most && !g_mostInHandler.compare_exchange_weak(most, now)) {}
    if (g_handlerDelayMs.load() != 0) ::Sleep(g_handlerDelayMs.load());
    {
        std::lock_guard<SlimLock> lock(g_mutex);
        g_received.push_back({std::string(data, length), data[length] == '\0'});
    }
    --g_inHandler;
    return 0;
}

std::vector<Received> ReceivedSoFar()
{
    std::lock_guard<SlimLock> lock(g_mutex);
    return g_received;
}

class PipeServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<SlimLock> lock(g_mutex);
            g_received.clear();
        }
        g_mostInHandler = 0;
        g_handlerDelayMs = 0;
        m_name = UniquePipeName("server");
        m_server = new CPipeServer(&RecordingHandler, m_name);  // never deleted, see above
        ASSERT_TRUE(m_server->Start());
        ASSERT_TRUE(WaitUntil([&] { return m_server->GetOpenInstanceCount() == 1; }));
    }

    bool ReceivedCount(size_t n, DWORD timeoutMs = 10000)
    {
        return WaitUntil([&] { return ReceivedSoFar().size() >= n; }, timeoutMs);
    }
    // Back to the one waiting instance: ended connections removed, their pipes closed.
    bool OnlyTheWaitingInstanceLeft()
    {
        return WaitUntil([&] { return m_server->GetConnectionCount() == 1 && m_server->GetOpenInstanceCount() == 1; });
    }

    std::string m_name;
    CPipeServer* m_server = nullptr;
};

}  // namespace

TEST_F(PipeServerTest, ThreeByteTextArrivesOnceZeroTerminatedWithItsCount)
{
    ASSERT_TRUE(SendText(m_name, "abc"));

    ASSERT_TRUE(ReceivedCount(1));
    EXPECT_TRUE(OnlyTheWaitingInstanceLeft());
    const std::vector<Received> got = ReceivedSoFar();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "abc");
    EXPECT_TRUE(got[0].terminated);
}

TEST_F(PipeServerTest, SixHundredByteWriteArrivesAsTwoTexts)
{
    std::string data;
    for (int i = 0; i < 600; ++i) data += static_cast<char>('a' + i % 26);

    ASSERT_TRUE(SendText(m_name, data));

    ASSERT_TRUE(ReceivedCount(2));
    const std::vector<Received> got = ReceivedSoFar();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, data.substr(0, 511));
    EXPECT_EQ(got[1].text, data.substr(511));
    EXPECT_TRUE(got[0].terminated);
    EXPECT_TRUE(got[1].terminated);
}

TEST_F(PipeServerTest, TwoClientsAtOnceAreBothServedAndHandlerCallsNeverOverlap)
{
    g_handlerDelayMs = 200;
    UniqueFile first = OpenPipeClient(m_name);
    UniqueFile second = OpenPipeClient(m_name);
    ASSERT_TRUE(first && second) << "the second client must find a waiting instance while the first is connected";

    ASSERT_TRUE(WritePipe(first.get(), "one"));
    ASSERT_TRUE(WritePipe(second.get(), "two"));

    ASSERT_TRUE(ReceivedCount(2));
    std::vector<std::string> texts;
    for (const Received& r : ReceivedSoFar()) texts.push_back(r.text);
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(g_mostInHandler.load(), 1);

    first.reset();
    second.reset();
    EXPECT_TRUE(OnlyTheWaitingInstanceLeft());
}

TEST_F(PipeServerTest, HundredConnectionsLeaveOnlyTheWaitingInstanceAndNoHandles)
{
    // A first hundred, so that everything made once per process (the
    // debug-log singleton, thread-pool handles, the wait objects the system
    // makes for a lock at its first contention, which comes when it comes)
    // exists before the count; a handle left per connection shows in the
    // second hundred all the same.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(SendText(m_name, "warm-up " + std::to_string(i)));
    ASSERT_TRUE(ReceivedCount(100));
    ASSERT_TRUE(OnlyTheWaitingInstanceLeft());
    const int before = OwnHandleCount();
    ASSERT_GT(before, 0);

    for (int i = 0; i < 100; ++i) ASSERT_TRUE(SendText(m_name, "text " + std::to_string(i)));

    ASSERT_TRUE(ReceivedCount(200));
    EXPECT_TRUE(OnlyTheWaitingInstanceLeft());
    // Ending threads close their last handles a moment after they leave the list.
    // (On a loaded machine that moment can be seconds.)
    EXPECT_TRUE(WaitUntil([&] { return OwnHandleCount() <= before; }, 30000))
        << "handles before: " << before << ", after: " << OwnHandleCount();
}

// Wine enforces neither the access list nor the first-instance and
// remote-client flags; what can be checked is what the pipe was created with.
TEST_F(PipeServerTest, OnlySystemAdministratorsAndThisUserMayWrite)
{
    UniqueFile client = OpenPipeClient(m_name, GENERIC_WRITE | READ_CONTROL);
    ASSERT_TRUE(client);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr) << "a null access list would let everybody in";

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED);

    // The user this test runs as: the "logged-on user" of the tray program.
    HANDLE rawToken = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken));
    UniqueHandle token(rawToken);
    char userBuffer[256];
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, userBuffer, sizeof userBuffer, &size));
    PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;

    struct Expected {
        WELL_KNOWN_SID_TYPE type;
        ACCESS_MASK mask;
    };
    const DWORD readWrite = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    std::vector<std::pair<std::string, ACCESS_MASK>> aces;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        std::string who = ::IsWellKnownSid(sid, WinLocalSystemSid)            ? "system"
                          : ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ? "administrators"
                          : ::EqualSid(sid, user)                              ? "user"
                                                                               : "other";
        aces.emplace_back(who, ace->Mask);
    }
    ::LocalFree(sd);
    EXPECT_EQ(aces, (std::vector<std::pair<std::string, ACCESS_MASK>>{
                        {"system", readWrite}, {"administrators", readWrite}, {"user", FILE_ALL_ACCESS}}));
}

TEST(PipeInstanceParams, FirstInstanceClaimsTheNameAndRemoteClientsAreRejected)
{
    const PipeInstanceParams first = GetPipeInstanceParams(true);
    const PipeInstanceParams later = GetPipeInstanceParams(false);
    EXPECT_EQ(first.openMode, static_cast<DWORD>(PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE));
    EXPECT_EQ(later.openMode, static_cast<DWORD>(PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED));
    for (const PipeInstanceParams& p : {first, later}) {
        EXPECT_EQ(p.pipeMode, static_cast<DWORD>(PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS));
        EXPECT_EQ(p.maxInstances, static_cast<DWORD>(PIPE_UNLIMITED_INSTANCES));
    }
}

TEST_F(PipeServerTest, PipeIsInboundOnly)
{
    // Wine does check the direction: nobody can open our pipe to read from it.
    UniqueFile reader(::CreateFileA(m_name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(reader);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The listener keeps listening when an instance cannot be created: here the
// name is held by another pipe that admits a single instance.
TEST(NotifyListener, ListeningResumesOnceTheNameIsFreeAgain)
{
    const std::string name = UniquePipeName("listener");
    UniqueFile squatter(::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 200, nullptr));
    ASSERT_TRUE(squatter);

    CMessageListener* listener = new CMessageListener(name);  // never deleted, like the program's
    ASSERT_TRUE(listener->Init());
    listener->Start();
    // Its first instance fails and its connection record goes.
    ASSERT_TRUE(WaitUntil([&] { return listener->GetServer()->GetConnectionCount() == 0; }));
    EXPECT_EQ(listener->GetServer()->GetOpenInstanceCount(), 0);

    squatter.reset();
    ASSERT_TRUE(WaitUntil([&] { return listener->GetServer()->GetOpenInstanceCount() == 1; }, 5000));
    while (!listener->PopAlert().empty()) {}
    ASSERT_TRUE(SendText(name, "INFO:listening again"));
    std::string alert;
    EXPECT_TRUE(WaitUntil([&] { return !(alert = listener->PopAlert()).empty(); }));
    EXPECT_EQ(alert, "INFO:listening again");
}

// The whole road of an alert: the pipe client tool writes, the listener's
// dispatcher queues, the alert display thread's calls take it.
TEST(NotifyListener, AlertsWrittenWithThePipeClientToolAreQueued)
{
    const std::string name = UniquePipeName("kvsend");
    CMessageListener* listener = new CMessageListener(name);  // never deleted, like the program's
    ASSERT_TRUE(listener->Init());
    listener->Start();
    while (!listener->PopAlert().empty()) {}
    const std::string shortName = name.substr(name.rfind('\\') + 1);
    const auto nextAlert = [&] {
        std::string alert;
        WaitUntil([&] { return !(alert = listener->PopAlert()).empty(); });
        return alert;
    };

    // The words of the command line, joined by spaces.
    ASSERT_EQ(RunTool("kvsend.exe", "--pipe=" + shortName + " ERROR:Backup failed"), 0u);
    EXPECT_EQ(nextAlert(), "ERROR:Backup failed");
    EXPECT_EQ(listener->GetLastAlert(), "ERROR:Backup failed");

    // Standard input, whole; the full pipe name works too.
    const std::string input = "WARNING:Disk nearly full";
    ASSERT_EQ(RunTool("kvsend.exe", "\"--pipe=" + name + "\"", 30000, &input), 0u);
    EXPECT_EQ(nextAlert(), input);
    EXPECT_EQ(listener->PopAlert(), "");

    // Nobody serving: the tool says so in its exit code.
    EXPECT_EQ(RunTool("kvsend.exe", "--pipe=" + shortName + "_nobody INFO:x"), 1u);
}

// Serving the pipe moves between copies of the program: a listener told to
// stop lets go of the name, so another can serve it, and serves again when told.
TEST(NotifyListener, AStoppedListenerHandsThePipeToAnotherAndTakesItBackWhenResumed)
{
    const std::string name = UniquePipeName("handover");
    CMessageListener* first = new CMessageListener(name);  // never deleted, like the program's
    ASSERT_TRUE(first->Init());
    first->Listen(true);
    ASSERT_TRUE(WaitUntil([&] { return first->GetServer()->GetOpenInstanceCount() == 1; }));
    while (!first->PopAlert().empty()) {}
    ASSERT_TRUE(SendText(name, "INFO:to the first"));
    EXPECT_TRUE(WaitUntil([&] { return first->PopAlert() == "INFO:to the first"; }));

    first->Listen(false);
    ASSERT_TRUE(WaitUntil([&] { return first->GetServer()->GetOpenInstanceCount() == 0; }, 5000));
    // Its own server makes no new instance meanwhile (its retry is quiet too).
    EXPECT_TRUE(first->GetServer()->EnsureListening());
    EXPECT_EQ(first->GetServer()->GetOpenInstanceCount(), 0);

    // The pipe's first instance is the other server's now.
    CPipeServer* second = new CPipeServer(&RecordingHandler, name);  // never deleted
    ASSERT_TRUE(second->Start());
    {
        std::lock_guard<SlimLock> lock(g_mutex);
        g_received.clear();
    }
    ASSERT_TRUE(SendText(name, "INFO:to the second"));
    ASSERT_TRUE(WaitUntil([&] { return ReceivedSoFar().size() == 1; }));
    EXPECT_EQ(ReceivedSoFar()[0].text, "INFO:to the second");
    EXPECT_EQ(first->PopAlert(), "");

    // The second lets go; the first serves again.
    second->Stop();
    ASSERT_TRUE(WaitUntil([&] { return second->GetOpenInstanceCount() == 0; }, 5000));
    first->Listen(true);
    ASSERT_TRUE(WaitUntil([&] { return first->GetServer()->GetOpenInstanceCount() == 1; }, 5000));
    ASSERT_TRUE(SendText(name, "INFO:back to the first"));
    EXPECT_TRUE(WaitUntil([&] { return first->PopAlert() == "INFO:back to the first"; }));
}

TEST(NotifyListener, ServesTheProductPipeNameByDefault)
{
    CMessageListener listener;
    EXPECT_EQ(listener.GetPipeName(), "\\\\.\\pipe\\Kelvane_Message");
}
