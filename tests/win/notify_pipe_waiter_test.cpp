// The pipe server served from the caller's own wait, as the watch role's
// thread serves it: no thread waits for a client, the caller takes each
// client when the connect event is set and retries when the retry event is.
// Each test serves a pipe of its own name; the servers are never deleted.
#include "notify/PipeServer.h"
#include "notify_support.h"

#include "../common/ThreadCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace notifytest;

using kvtest::OwnThreadCount;
using kvtest::SettledThreadCount;

namespace {

// The texts handed on, in the order they came. A slim lock: it holds no handle.
SRWLOCK g_lock = SRWLOCK_INIT;
std::vector<std::string> g_texts;

int Record(const char* data, DWORD length)
{
    ::AcquireSRWLockExclusive(&g_lock);
    g_texts.emplace_back(data, length);
    ::ReleaseSRWLockExclusive(&g_lock);
    return 0;
}

std::vector<std::string> Texts()
{
    ::AcquireSRWLockExclusive(&g_lock);
    std::vector<std::string> texts = g_texts;
    ::ReleaseSRWLockExclusive(&g_lock);
    return texts;
}

void ClearTexts()
{
    ::AcquireSRWLockExclusive(&g_lock);
    g_texts.clear();
    ::ReleaseSRWLockExclusive(&g_lock);
}

// The watch role's wait, on a thread of the test's own: takes clients and
// retries until told to end.
class CCallerLoop {
public:
    explicit CCallerLoop(CPipeServer* server) : m_server(server), m_thread([this] { Run(); }) {}
    ~CCallerLoop()
    {
        ::SetEvent(m_quit.get());
        m_thread.join();
    }

private:
    void Run()
    {
        const HANDLE waits[3] = {m_quit.get(), m_server->GetConnectEvent(), m_server->GetRetryEvent()};
        for (;;) {
            const DWORD woke = ::WaitForMultipleObjects(3, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 + 1)
                m_server->OnConnectEvent();
            else if (woke == WAIT_OBJECT_0 + 2)
                m_server->KeepListening();
            else
                return;
        }
    }

    CPipeServer* m_server;
    UniqueHandle m_quit{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::thread m_thread;
};

CPipeServer* CallerServedPipe(const std::string& name)
{
    CPipeServer* server = new CPipeServer(&Record, name);  // never deleted
    server->WaitForClientsInCaller();
    return server;
}

}  // namespace

// While nobody writes, serving the pipe costs no thread; a connected client
// has one (after the next instance is open) until it goes.
TEST(PipeWaitedInCaller, NoThreadWaitsForAClientAndEachConnectedClientHasOneUntilItGoes)
{
    ClearTexts();
    const std::string name = UniquePipeName("caller");
    CPipeServer* server = CallerServedPipe(name);
    const int before = SettledThreadCount();
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(OwnThreadCount(), before) << "a thread was started for the waiting instance";
    EXPECT_EQ(server->GetOpenInstanceCount(), 1);
    EXPECT_EQ(::WaitForSingleObject(server->GetConnectEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    UniqueFile client = OpenPipeClient(name);
    ASSERT_TRUE(client);
    ASSERT_EQ(::WaitForSingleObject(server->GetConnectEvent(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    server->OnConnectEvent();
    EXPECT_EQ(::WaitForSingleObject(server->GetConnectEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(server->GetOpenInstanceCount(), 2) << "the next instance waits while the client is read";
    EXPECT_EQ(server->GetConnectionCount(), 2u);
    EXPECT_EQ(OwnThreadCount(), before + 1);

    ASSERT_TRUE(WritePipe(client.get(), "abc"));
    ::FlushFileBuffers(client.get());
    client.reset();
    ASSERT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 1 && server->GetOpenInstanceCount() == 1; }));
    EXPECT_EQ(Texts(), std::vector<std::string>{"abc"});
    EXPECT_TRUE(WaitUntil([&] { return OwnThreadCount() == before; }, 10000));
}

// The role is handed over (the server stops) just as a client connects: the
// client is read all the same, and no instance waits any more, so that the
// next holder can make the pipe's first.
TEST(PipeWaitedInCaller, AClientThatConnectedAsServingStopsIsStillReadAndNoInstanceWaitsAfter)
{
    ClearTexts();
    const std::string name = UniquePipeName("stopping");
    CPipeServer* server = CallerServedPipe(name);
    ASSERT_TRUE(server->Start());
    UniqueFile client = OpenPipeClient(name);
    ASSERT_TRUE(client);
    ASSERT_EQ(::WaitForSingleObject(server->GetConnectEvent(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));

    server->Stop();  // before the caller took the client
    EXPECT_EQ(server->GetOpenInstanceCount(), 1) << "only the connected client's instance";
    EXPECT_TRUE(server->EnsureListening());
    EXPECT_EQ(server->GetOpenInstanceCount(), 1);
    ASSERT_TRUE(WritePipe(client.get(), "INFO:late"));
    ::FlushFileBuffers(client.get());
    client.reset();
    ASSERT_TRUE(WaitUntil([&] { return server->GetOpenInstanceCount() == 0; }, 5000));
    EXPECT_EQ(Texts(), std::vector<std::string>{"INFO:late"});

    // Another server makes the pipe's first instance; resumed, this one waits again.
    CPipeServer* next = CallerServedPipe(name);
    ASSERT_TRUE(next->Start());
    next->Stop();
    server->Resume();
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(server->GetOpenInstanceCount(), 1);
}

// A flood of clients, half of them gone before they were taken, through the
// caller's wait: none finds the pipe missing, every text arrives, and only
// the waiting instance is left.
TEST(PipeWaitedInCaller, AFloodOfClientsNeverFindsThePipeMissingAndLeavesOnlyTheWaitingInstance)
{
    ClearTexts();
    const std::string name = UniquePipeName("flood");
    CPipeServer* server = CallerServedPipe(name);
    ASSERT_TRUE(server->Start());
    CCallerLoop loop(server);

    int missing = 0;
    int sent = 0;
    for (int i = 0; i < 1000; ++i) {
        UniqueFile pipe = kvtest::OpenPipeClientCounting(name, missing);
        ASSERT_TRUE(pipe) << "client " << i;
        if (i % 2 == 0) {
            ASSERT_TRUE(WritePipe(pipe.get(), "text " + std::to_string(i)));
            ++sent;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(WaitUntil([&] { return static_cast<int>(Texts().size()) >= sent; }, 30000))
        << Texts().size() << " of " << sent;
    EXPECT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 1 && server->GetOpenInstanceCount() == 1; }))
        << server->GetConnectionCount() << " connections, " << server->GetOpenInstanceCount() << " instances";
}

// The name is held by somebody else when serving starts: the caller's retry
// serves the pipe once it is free.
TEST(PipeWaitedInCaller, ThePipeIsServedOnceItsNameIsFreeAgain)
{
    ClearTexts();
    const std::string name = UniquePipeName("squatted");
    UniqueFile squatter(::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1, 0, 0, 200, nullptr));
    ASSERT_TRUE(squatter);
    CPipeServer* server = CallerServedPipe(name);
    EXPECT_FALSE(server->Start());
    EXPECT_EQ(::WaitForSingleObject(server->GetRetryEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
        << "a failed create asks for a retry";
    server->SignalRetry();  // taken by the check above; the loop is to see it
    CCallerLoop loop(server);

    squatter.reset();
    ASSERT_TRUE(WaitUntil([&] { return server->GetOpenInstanceCount() == 1; }, 5000));
    ASSERT_TRUE(SendText(name, "INFO:served again"));
    EXPECT_TRUE(WaitUntil([&] { return Texts() == std::vector<std::string>{"INFO:served again"}; }));
}

namespace {

// A server whose first reading threads cannot be made, as when the process
// is out of memory for stacks.
class CThreadlessServer : public CPipeServer {
public:
    CThreadlessServer(const std::string& name, int failures) : CPipeServer(&Record, name), m_failures(failures) {}
    std::atomic<int> m_failures;

protected:
    HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter, DWORD* threadId) override
    {
        if (m_failures.fetch_sub(1) > 0) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return CPipeServer::StartThread(routine, parameter, threadId);
    }
};

}  // namespace

// A client connected and wrote, but no thread could be made to read it: what
// it wrote is read once a thread can be made, not dropped with its instance
// (the client was told its write went through).
TEST(PipeWaitedInCaller, AClientWithoutAReadingThreadIsReadOnceOneCanBeMade)
{
    ClearTexts();
    const std::string name = UniquePipeName("threadless");
    CThreadlessServer* server = new CThreadlessServer(name, 2);  // never deleted
    server->WaitForClientsInCaller();
    ASSERT_TRUE(server->Start());
    CCallerLoop loop(server);

    ASSERT_TRUE(SendText(name, "INFO:first"));
    ASSERT_TRUE(SendText(name, "INFO:second"));
    EXPECT_TRUE(WaitUntil([&] { return Texts().size() >= 2; }, 10000)) << Texts().size() << " texts";
    EXPECT_EQ(Texts(), (std::vector<std::string>{"INFO:first", "INFO:second"}));
    EXPECT_LE(server->m_failures.load(), 0);
    EXPECT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 1 && server->GetOpenInstanceCount() == 1; }))
        << server->GetConnectionCount() << " connections, " << server->GetOpenInstanceCount() << " instances";
}

// Served without a caller's wait, the server could not make its own waiting
// thread: no instance is opened that nobody would read (a client would write
// into it and its texts would wait for ever); a later Start serves the pipe.
TEST(PipeWaitedInCaller, WithoutAWaitingThreadNoInstanceTakesClientsUntilOneCanBeMade)
{
    ClearTexts();
    const std::string name = UniquePipeName("nowaiter");
    CThreadlessServer* server = new CThreadlessServer(name, 1);  // never deleted
    EXPECT_FALSE(server->Start());
    EXPECT_EQ(server->GetOpenInstanceCount(), 0) << "an instance waits that nobody serves";

    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(SendText(name, "INFO:served"));
    EXPECT_TRUE(WaitUntil([&] { return Texts() == std::vector<std::string>{"INFO:served"}; }));
}
