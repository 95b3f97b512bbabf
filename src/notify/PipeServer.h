#pragma once
// A named-pipe server that always keeps one instance waiting for the next
// client, gives every connected client a thread of its own that reads it, and
// hands each read (at most 511 bytes, zero-terminated, with its byte count) to
// one data handler. It knows nothing about what the texts mean.
//
// The waiting instance has no thread: its connect is overlapped, and one
// thread that waits for other things too waits on GetConnectEvent() and calls
// OnConnectEvent() when it is set. That thread is the caller's own (the watch
// role's, see WaitForClientsInCaller) or else one the server starts at its
// first Start. Under Wine every thread costs about a megabyte whatever it
// does, so an idle program keeps no thread blocked on the pipe.
//
// Thread rules:
// - The wait lock guards the waiting instance; Start, EnsureListening,
//   OnConnectEvent and Stop take it, and may be called from any thread. The
//   connect is issued by the thread that makes the instance, and Windows
//   cancels a thread's pending calls when it ends: only threads that live as
//   long as the serving (the waiting thread, the role's, the main thread)
//   call Start and EnsureListening.
// - The list lock guards the connection list; a connection's thread is
//   created while it is held. Deleting a removed connection happens after it
//   is released. Order: the wait lock, then the list lock.
// - The handler lock serialises every handler call across connections; the
//   handler may block for minutes (a message box), meanwhile clients still
//   connect but their texts wait.
// - The pipe instances have a lock of their own (CPipeInstances), never held
//   while any of the above is requested.
#include "framework/Handles.h"
#include "notify/LockSection.h"
#include "notify/PipeInstances.h"

#include <atomic>
#include <cstddef>
#include <list>
#include <string>
#include <utility>
#include <vector>

// Receives one read: the bytes, zero-terminated at index length, and length.
// The result is ignored.
typedef int (*PipeDataHandler)(const char* data, DWORD length);

class CPipeConnection;

// How a connection's thread reports to its server.
class IPipeEvents {
public:
    virtual void OnClientDisconnected(CPipeConnection* connection) = 0;
    virtual void OnDataReceived(const char* data, DWORD length) = 0;

protected:
    ~IPipeEvents() = default;  // never deleted through this interface
};

// One pipe instance: waiting for a client (no thread yet), then connected and
// read by a thread of its own, which takes the instance over.
class CPipeConnection {
public:
    CPipeConnection(IPipeEvents* owner, CPipeInstances* instances, UniqueFile pipe)
        : m_owner(owner), m_instances(instances), m_pipe(std::move(pipe)) {}
    // Closes an instance that no thread took over; m_thread closes the thread handle.
    ~CPipeConnection() { m_instances->Close(m_pipe); }
    CPipeConnection(const CPipeConnection&) = delete;
    CPipeConnection& operator=(const CPipeConnection&) = delete;

    // The thread's start routine; the parameter is the connection, which no
    // longer exists when the routine returns.
    static DWORD WINAPI ThreadMain(LPVOID parameter);

    // Reads the connected client until it goes, then closes the instance. Always 0.
    DWORD Read();

    HANDLE Pipe() const { return m_pipe.get(); }

    DWORD m_threadId = 0;
    UniqueHandle m_thread;
    IPipeEvents* m_owner;

private:
    CPipeInstances* m_instances;
    UniqueFile m_pipe;  // until the thread takes it over
};

class CPipeServer : public IPipeEvents {
public:
    explicit CPipeServer(PipeDataHandler handler, std::string pipeName);
    // Deletes the remaining connection records without stopping their
    // threads; only safe once none of them runs and nothing waits for
    // clients on the server's behalf. The program never calls it.
    virtual ~CPipeServer();
    CPipeServer(const CPipeServer&) = delete;
    CPipeServer& operator=(const CPipeServer&) = delete;

    // The caller waits for clients itself, beside its other waits, from now
    // on: on GetConnectEvent() (then OnConnectEvent) and GetRetryEvent()
    // (then KeepListening). Called before the first Start; without it the
    // first Start starts a thread of the server's own that does both.
    void WaitForClientsInCaller() { m_callerWaits = true; }

    // Opens the listening instance unless one waits already. True when one
    // waits when this returns (a client may have connected to it already).
    // Without a caller's wait, false and no instance while the server's own
    // waiting thread cannot be made.
    bool Start();

    // Opens a listening instance when none is waiting, which is how a failed
    // create or wait is recovered; first gives a reading thread to a connected
    // client that got none. True when none was needed or one was started (or
    // the server is stopped and wants none), and no client is left unread.
    bool EnsureListening();
    // EnsureListening, tried every second until it succeeds.
    void KeepListening();

    // Manual-reset: set when a client has connected to the waiting instance
    // (or its wait has failed); OnConnectEvent takes it up and resets it.
    HANDLE GetConnectEvent() const { return m_connectEvent.get(); }
    // The connected client gets a thread that reads it, after the next
    // waiting instance is open (so that a client is never turned away while
    // another is served). A failed wait closes the instance and asks for a
    // retry. Does nothing when no client has come.
    void OnConnectEvent();

    // Set (auto-reset) whenever the server may have been left without a
    // waiting instance: a create or a wait failed. The waiting thread sleeps
    // on it and retries only then.
    HANDLE GetRetryEvent() const { return m_retryEvent.get(); }

    // Stop: the waiting instance gives up and no new one is opened, so that
    // another process can serve the pipe; connected clients are still read
    // to their end, and a client that connected just now is served. When
    // Stop returns, no instance of ours waits. Resume undoes it (the caller
    // then calls Start or EnsureListening).
    void Stop();
    void Resume() { m_stopped = false; }
    void SignalRetry() { ::SetEvent(m_retryEvent.get()); }

    void OnClientDisconnected(CPipeConnection* connection) override;
    void OnDataReceived(const char* data, DWORD length) override;

    // For tests and diagnostics: the records of the waiting and the connected instances.
    std::size_t GetConnectionCount();
    int GetOpenInstanceCount() { return m_instances.OpenCount(); }
    const std::string& GetPipeName() const { return m_instances.GetName(); }

protected:
    // Every thread the server makes (a client's reader, its own waiting
    // thread); null when none could be made.
    virtual HANDLE StartThread(LPTHREAD_START_ROUTINE routine, void* parameter, DWORD* threadId);

private:
    static DWORD WINAPI WaitingThread(LPVOID parameter);
    // Gives the connected clients that got no thread one now; true when none is left without.
    bool ServeUnserved();
    bool StartLocked();
    // Ends the wait of the waiting instance; the record, or null when none waited.
    CPipeConnection* TakeWaiting(DWORD& error);
    void Serve(CPipeConnection* connection);
    void Drop(CPipeConnection* connection);

    std::list<CPipeConnection*> m_connections;
    CLockSection m_handlerLock;
    CLockSection m_listLock;
    CLockSection m_waitLock;
    PipeDataHandler m_handler;
    CPipeInstances m_instances;
    UniqueHandle m_retryEvent{::CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle m_connectEvent{::CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_callerWaits{false};
    bool m_waitingThreadStarted = false;  // under the wait lock

    // The waiting instance, under the wait lock. Its record is in the list too.
    CPipeConnection* m_waiting = nullptr;
    // Connected clients whose thread could not be made, under the wait lock;
    // their records are in the list too.
    std::vector<CPipeConnection*> m_unserved;
    OVERLAPPED m_connect{};
    bool m_connectPending = false;  // the connect is under way; else m_connectError is its result
    DWORD m_connectError = 0;
};
