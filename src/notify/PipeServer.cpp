#include "notify/PipeServer.h"

#include "branding/KVCustomMessages.h"
#include "framework/ThreadName.h"

#include <algorithm>

namespace {

// A client that connected between the create and the connect call is
// connected all the same (ERROR_PIPE_CONNECTED). One that has connected and
// already closed its end (ERROR_NO_DATA) came all the same: whatever it wrote
// is still read, and above all the next instance must be opened, or a client
// that connects and closes at once would end listening.
bool ClientCame(DWORD error)
{
    return error == 0 || error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
}

}  // namespace

CPipeServer::CPipeServer(PipeDataHandler handler, std::string pipeName)
    : m_handler(handler), m_instances(std::move(pipeName))
{
}

CPipeServer::~CPipeServer()
{
    {
        CSectionGuard guard(&m_waitLock);
        DWORD error = 0;
        TakeWaiting(error);  // its record is deleted with the others below
    }
    CSectionGuard guard(&m_listLock);
    for (CPipeConnection* connection : m_connections) delete connection;
    m_connections.clear();
}

bool CPipeServer::Start()
{
    CSectionGuard guard(&m_waitLock);
    if (!m_callerWaits && !m_waitingThreadStarted) {
        // Started even when the first instance cannot be made: it retries.
        DWORD threadId = 0;
        HANDLE thread = StartThread(&CPipeServer::WaitingThread, this, &threadId);
        if (thread == nullptr) {
            // An instance nobody waits on would take a client's texts and
            // never read them: better the pipe missing, which the client
            // sees, until a later Start can make the thread.
            KVCustomMessages::GetInstance().DebugLog("Pipe %s: no thread to wait for clients (error %lu).\n",
                                                     m_instances.GetName().c_str(), ::GetLastError());
            return false;
        }
        ::CloseHandle(thread);
        m_waitingThreadStarted = true;
    }
    return StartLocked();
}

bool CPipeServer::StartLocked()
{
    if (m_stopped) return false;
    if (m_waiting != nullptr) return true;
    UniqueFile pipe = m_instances.Create();
    if (!pipe) {
        // Create logs it; the waiting thread tries again.
        SignalRetry();
        return false;
    }
    CPipeConnection* connection = new CPipeConnection(this, &m_instances, std::move(pipe));
    {
        CSectionGuard guard(&m_listLock);
        m_connections.push_back(connection);
    }
    ::ResetEvent(m_connectEvent.get());
    m_connect = OVERLAPPED{};
    m_connect.hEvent = m_connectEvent.get();
    m_connectPending = false;
    m_connectError = 0;
    if (!::ConnectNamedPipe(connection->Pipe(), &m_connect)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            m_connectPending = true;
        } else if (ClientCame(error)) {
            m_connectError = error;
            ::SetEvent(m_connectEvent.get());
        } else {
            KVCustomMessages::GetInstance().DebugLog("Pipe %s: waiting for a client failed (error %lu).\n",
                                                     m_instances.GetName().c_str(), error);
            Drop(connection);
            SignalRetry();
            return false;
        }
    } else {
        ::SetEvent(m_connectEvent.get());  // connected at once
    }
    m_waiting = connection;
    return true;
}

CPipeConnection* CPipeServer::TakeWaiting(DWORD& error)
{
    CPipeConnection* connection = m_waiting;
    if (connection == nullptr) return nullptr;
    error = m_connectError;
    if (m_connectPending) {
        // Cancelled from whichever thread stops; the call is over (and its
        // OVERLAPPED free) once the result is in.
        ::CancelIoEx(connection->Pipe(), &m_connect);
        DWORD count = 0;
        error = ::GetOverlappedResult(connection->Pipe(), &m_connect, &count, TRUE) ? 0 : ::GetLastError();
    }
    m_waiting = nullptr;
    m_connectPending = false;
    ::ResetEvent(m_connectEvent.get());
    return connection;
}

void CPipeServer::OnConnectEvent()
{
    CSectionGuard guard(&m_waitLock);
    CPipeConnection* connection = m_waiting;
    if (connection == nullptr) {
        ::ResetEvent(m_connectEvent.get());
        return;
    }
    DWORD error = m_connectError;
    if (m_connectPending) {
        DWORD count = 0;
        if (!::GetOverlappedResult(connection->Pipe(), &m_connect, &count, FALSE)) {
            error = ::GetLastError();
            if (error == ERROR_IO_INCOMPLETE) return;  // nobody yet: the event is set again when one comes
        } else {
            error = 0;
        }
    }
    m_waiting = nullptr;
    m_connectPending = false;
    ::ResetEvent(m_connectEvent.get());
    if (!ClientCame(error)) {
        KVCustomMessages::GetInstance().DebugLog("Pipe %s: waiting for a client failed (error %lu).\n",
                                                 m_instances.GetName().c_str(), error);
        Drop(connection);
        SignalRetry();
        return;
    }
    // The next waiting instance is opened before anything is read, so a
    // client is never turned away while this one is served, and before the
    // connected one can be closed: were the order the other way round, a
    // client that connects and closes at once could leave the pipe with no
    // instance at all for a moment, and the next client would be told the
    // pipe does not exist. (A failed create has asked for a retry.)
    StartLocked();
    Serve(connection);
}

HANDLE CPipeServer::StartThread(LPTHREAD_START_ROUTINE routine, void* parameter, DWORD* threadId)
{
    return ::CreateThread(nullptr, 0, routine, parameter, 0, threadId);
}

void CPipeServer::Serve(CPipeConnection* connection)
{
    CSectionGuard guard(&m_listLock);
    HANDLE thread = StartThread(&CPipeConnection::ThreadMain, connection, &connection->m_threadId);
    if (thread == nullptr) {
        // The client has connected and may have written already: letting it
        // go would lose what it wrote while it believes it was delivered. It
        // keeps its instance (its texts stay in the pipe) and is tried again
        // with the retries, every second until a thread can be made.
        KVCustomMessages::GetInstance().DebugLog("Pipe %s: no thread for a client (error %lu).\n",
                                                 m_instances.GetName().c_str(), ::GetLastError());
        m_unserved.push_back(connection);
        SignalRetry();
        return;
    }
    // The thread cannot remove its record before this: removal needs the list lock.
    connection->m_thread.reset(thread);
}

bool CPipeServer::ServeUnserved()
{
    std::vector<CPipeConnection*> unserved;
    unserved.swap(m_unserved);
    for (CPipeConnection* connection : unserved) Serve(connection);
    return m_unserved.empty();
}

void CPipeServer::Drop(CPipeConnection* connection)
{
    {
        CSectionGuard guard(&m_listLock);
        m_connections.remove(connection);
    }
    delete connection;
}

void CPipeServer::Stop()
{
    m_stopped = true;
    CSectionGuard guard(&m_waitLock);
    DWORD error = 0;
    CPipeConnection* connection = TakeWaiting(error);
    if (connection == nullptr) return;
    // A client that came just as we stopped is served all the same.
    if (ClientCame(error))
        Serve(connection);
    else
        Drop(connection);
}

bool CPipeServer::EnsureListening()
{
    CSectionGuard guard(&m_waitLock);
    // Connected clients still without a reader come first, stopped or not.
    if (!ServeUnserved()) return false;
    if (m_stopped) return true;
    return StartLocked() || m_stopped;
}

void CPipeServer::KeepListening()
{
    // Creating an instance or waiting for a client can fail (the name held by
    // someone else for a while, a client gone before the wait began); each
    // such failure would otherwise end listening for good. Quiet until one
    // happens (the retry event), then a try every second until one works.
    while (!EnsureListening()) ::Sleep(1000);
}

DWORD WINAPI CPipeServer::WaitingThread(LPVOID parameter)
{
    NameThisThread(L"pipe listener");
    CPipeServer* server = static_cast<CPipeServer*>(parameter);
    const HANDLE waits[2] = {server->GetConnectEvent(), server->GetRetryEvent()};
    for (;;) {
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0)
            server->OnConnectEvent();
        else if (woke == WAIT_OBJECT_0 + 1)
            server->KeepListening();
        else
            ::Sleep(1000);  // WAIT_FAILED: should not happen; do not spin
    }
}

void CPipeServer::OnClientDisconnected(CPipeConnection* connection)
{
    {
        CSectionGuard guard(&m_listLock);
        m_connections.remove(connection);
    }
    delete connection;
}

void CPipeServer::OnDataReceived(const char* data, DWORD length)
{
    CSectionGuard guard(&m_handlerLock);
    if (m_handler != nullptr) m_handler(data, length);
}

std::size_t CPipeServer::GetConnectionCount()
{
    CSectionGuard guard(&m_listLock);
    return m_connections.size();
}
