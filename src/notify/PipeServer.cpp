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
    CPipeConnection* connection = new CPipeConnection(this, &m_instances);
    CSectionGuard guard(&m_listLock);
    m_connections.push_back(connection);
    HANDLE thread = ::CreateThread(nullptr, 0, &CPipeConnection::ThreadMain, connection, 0, &connection->m_threadId);
    if (thread == nullptr) {
        // No thread will ever end this record: drop it now, or it would stay
        // in the list for good and count as the waiting instance.
        m_connections.pop_back();
        delete connection;
        return false;
    }
    // The thread cannot remove its record before this: removal needs the list lock.
    connection->m_thread.reset(thread);
    return true;
}

bool CPipeServer::EnsureListening()
{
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
