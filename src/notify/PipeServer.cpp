#include "notify/PipeServer.h"

#include <algorithm>

CPipeServer::CPipeServer(PipeDataHandler handler, std::string pipeName)
    : m_handler(handler), m_instances(std::move(pipeName))
{
}

CPipeServer::~CPipeServer()
{
    CSectionGuard guard(&m_listLock);
    for (CPipeConnection* connection : m_connections) delete connection;
    m_connections.clear();
}

bool CPipeServer::Start()
{
    // The instance is created here, on the caller's thread, not by the new
    // thread: a connected client's thread calls this before it reads, so the
    // next instance exists before the connected one can close. Were it left
    // to the new thread, a client that connects and closes at once could
    // leave the pipe with no instance at all for a moment, and the next
    // client would be told the pipe does not exist.
    if (m_stopped) return false;
    UniqueFile pipe = m_instances.Create();
    if (!pipe) {
        // Create logs it; the listener thread tries again.
        SignalRetry();
        return false;
    }
    CPipeConnection* connection = new CPipeConnection(this, &m_instances, std::move(pipe), m_stopEvent.get());
    CSectionGuard guard(&m_listLock);
    m_connections.push_back(connection);
    HANDLE thread = ::CreateThread(nullptr, 0, &CPipeConnection::ThreadMain, connection, 0, &connection->m_threadId);
    if (thread == nullptr) {
        // No thread will ever end this record: drop it now (closing its
        // instance), or it would stay in the list for good and count as the
        // waiting instance.
        m_connections.pop_back();
        delete connection;
        SignalRetry();
        return false;
    }
    // The thread cannot remove its record before this: removal needs the list lock.
    connection->m_thread.reset(thread);
    return true;
}

void CPipeServer::Stop()
{
    m_stopped = true;
    ::SetEvent(m_stopEvent.get());
}

void CPipeServer::Resume()
{
    ::ResetEvent(m_stopEvent.get());
    m_stopped = false;
}

bool CPipeServer::EnsureListening()
{
    if (m_stopped) return true;
    {
        CSectionGuard guard(&m_listLock);
        for (CPipeConnection* connection : m_connections)
            if (connection->IsWaiting()) return true;
    }
    return Start();
}

void CPipeServer::OnClientConnected()
{
    Start();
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
