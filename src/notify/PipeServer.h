#pragma once
// A named-pipe server that always keeps one instance waiting for the next
// client, gives every connected client a thread of its own, and hands each
// read (at most 511 bytes, zero-terminated, with its byte count) to one data
// handler. It knows nothing about what the texts mean.
//
// Thread rules:
// - The list lock guards the connection list; a connection's thread is
//   created while it is held. Deleting a removed connection happens after it
//   is released.
// - The handler lock serialises every handler call across connections; the
//   handler may block for minutes (a message box), meanwhile clients still
//   connect but their texts wait.
// - The pipe instances have a lock of their own (CPipeInstances), never held
//   while either of the two above is requested.
#include "framework/Handles.h"
#include "notify/LockSection.h"
#include "notify/PipeInstances.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <string>
#include <utility>

// Receives one read: the bytes, zero-terminated at index length, and length.
// The result is ignored.
typedef int (*PipeDataHandler)(const char* data, DWORD length);

class CPipeConnection;

// How a connection's thread reports to its server.
class IPipeEvents {
public:
    virtual void OnClientConnected() = 0;
    virtual void OnClientDisconnected(CPipeConnection* connection) = 0;
    virtual void OnDataReceived(const char* data, DWORD length) = 0;
    // The wait for a client failed: no instance of this connection waits any more.
    virtual void OnWaitFailed() {}

protected:
    ~IPipeEvents() = default;  // never deleted through this interface
};

// One pipe instance and its thread. The instance is created by the server
// before the thread (see CPipeServer::Start) and handed to the thread, which
// keeps it on its stack from then on; the record holds the thread.
class CPipeConnection {
public:
    // stopEvent (manual-reset, not owned) ends the wait for a client when set.
    CPipeConnection(IPipeEvents* owner, CPipeInstances* instances, UniqueFile pipe, HANDLE stopEvent = nullptr)
        : m_owner(owner), m_instances(instances), m_pipe(std::move(pipe)), m_stopEvent(stopEvent) {}
    // Closes an instance that no thread took over; m_thread closes the thread handle.
    ~CPipeConnection() { m_instances->Close(m_pipe); }
    CPipeConnection(const CPipeConnection&) = delete;
    CPipeConnection& operator=(const CPipeConnection&) = delete;

    // The thread's start routine; the parameter is the connection, which no
    // longer exists when the routine returns.
    static DWORD WINAPI ThreadMain(LPVOID parameter);

    // Waits for a client on the instance, then reads until the client goes.
    // Always 0.
    DWORD Listen();

    // True from creation until a client has connected (and the next waiting
    // instance is open) or the wait has failed.
    bool IsWaiting() const { return m_waiting.load(); }

    DWORD m_threadId = 0;
    UniqueHandle m_thread;
    IPipeEvents* m_owner;

private:
    CPipeInstances* m_instances;
    UniqueFile m_pipe;  // until the thread takes it over
    HANDLE m_stopEvent;
    std::atomic<bool> m_waiting{true};
};

class CPipeServer : public IPipeEvents {
public:
    explicit CPipeServer(PipeDataHandler handler, std::string pipeName);
    // Deletes the remaining connection records without stopping their
    // threads; only safe once none of them runs. The program never calls it.
    virtual ~CPipeServer();
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    // Opens one listening instance, on a thread of its own. The instance
    // exists when this returns. True when the instance and its thread were
    // created.
    bool Start();

    // Opens a listening instance when none is waiting, which is how a failed
    // create or wait is recovered. True when none was needed or one was started
    // (or the server is stopped and wants none).
    bool EnsureListening();

    // Set (auto-reset) whenever the server may have been left without a
    // waiting instance: a create or a wait failed. The listener thread sleeps
    // on it and retries only then.
    HANDLE GetRetryEvent() const { return m_retryEvent.get(); }

    // Stop: the waiting instance gives up and no new one is opened, so that
    // another process can serve the pipe; connected clients are still read
    // to their end. Resume undoes it (the caller then calls EnsureListening).
    void Stop();
    void Resume();
    void SignalRetry() { ::SetEvent(m_retryEvent.get()); }

    void OnClientConnected() override;
    void OnClientDisconnected(CPipeConnection* connection) override;
    void OnDataReceived(const char* data, DWORD length) override;
    void OnWaitFailed() override { SignalRetry(); }

    // For tests and diagnostics.
    std::size_t GetConnectionCount();
    int GetOpenInstanceCount() { return m_instances.OpenCount(); }
    const std::string& GetPipeName() const { return m_instances.GetName(); }

private:
    std::list<CPipeConnection*> m_connections;
    CLockSection m_handlerLock;
    CLockSection m_listLock;
    PipeDataHandler m_handler;
    CPipeInstances m_instances;
    UniqueHandle m_retryEvent{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle m_stopEvent{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> m_stopped{false};
};
