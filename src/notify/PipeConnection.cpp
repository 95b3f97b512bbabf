#include "notify/PipeServer.h"

#include "branding/KVCustomMessages.h"

DWORD WINAPI CPipeConnection::ThreadMain(LPVOID parameter)
{
    CPipeConnection* connection = static_cast<CPipeConnection*>(parameter);
    const DWORD result = connection->Listen();
    IPipeEvents* owner = connection->m_owner;
    if (owner != nullptr) owner->OnClientDisconnected(connection);  // deletes the connection
    return result;
}

DWORD CPipeConnection::Listen()
{
    // Ours from here on: it is closed by this thread, whatever happens.
    UniqueFile pipe = std::move(m_pipe);

    // A client that connected between the create and this call is connected
    // all the same (ERROR_PIPE_CONNECTED). One that has connected and already
    // closed its end (ERROR_NO_DATA) came all the same: whatever it wrote is
    // still read below, and above all the next instance must be opened, or a
    // client that connects and closes at once would end listening.
    if (!::ConnectNamedPipe(pipe.get(), nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
            KVCustomMessages::GetInstance().DebugLog("Pipe %s: waiting for a client failed (error %lu).\n",
                                                     m_instances->GetName().c_str(), error);
            m_waiting = false;
            m_instances->Close(pipe);
            return 0;
        }
    }

    // The next waiting instance is opened before anything is read, so a
    // client is never turned away while this one is served. It is counted as
    // waiting before this one stops being so: at no moment does the server
    // see no waiting instance and open a second one.
    if (m_owner != nullptr) m_owner->OnClientConnected();
    m_waiting = false;

    char buffer[512];
    DWORD count = 0;
    while (::ReadFile(pipe.get(), buffer, sizeof buffer - 1, &count, nullptr)) {
        buffer[count] = '\0';
        if (m_owner != nullptr) m_owner->OnDataReceived(buffer, count);
        count = 0;
    }
    // A failing read is the normal end: the client closed its end.
    m_instances->Close(pipe);
    return 0;
}
