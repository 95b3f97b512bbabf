#include "notify/PipeServer.h"

#include "branding/KVCustomMessages.h"
#include "framework/ThreadName.h"

DWORD WINAPI CPipeConnection::ThreadMain(LPVOID parameter)
{
    NameThisThread(L"pipe client");
    CPipeConnection* connection = static_cast<CPipeConnection*>(parameter);
    const DWORD result = connection->Listen();
    IPipeEvents* owner = connection->m_owner;
    if (owner != nullptr) owner->OnClientDisconnected(connection);  // deletes the connection
    return result;
}

namespace {

// Waits for an overlapped call on the pipe to finish; false with the last
// error set when it failed.
bool Finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD& count)
{
    return ::GetOverlappedResult(pipe, &overlapped, &count, TRUE) != FALSE;
}

}  // namespace

DWORD CPipeConnection::Listen()
{
    // Ours from here on: it is closed by this thread, whatever happens.
    UniqueFile pipe = std::move(m_pipe);

    // The instance is overlapped so that the wait for a client can end when
    // the server stops (another copy of the program takes the pipe over);
    // the reads still wait for their data as before.
    UniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    DWORD count = 0;

    // A client that connected between the create and this call is connected
    // all the same (ERROR_PIPE_CONNECTED). One that has connected and already
    // closed its end (ERROR_NO_DATA) came all the same: whatever it wrote is
    // still read below, and above all the next instance must be opened, or a
    // client that connects and closes at once would end listening.
    bool stopped = false;
    DWORD error = 0;
    if (!done) {
        error = ::GetLastError();
    } else if (!::ConnectNamedPipe(pipe.get(), &overlapped)) {
        error = ::GetLastError();
        if (error == ERROR_IO_PENDING) {
            const HANDLE waits[2] = {done.get(), m_stopEvent};
            const DWORD woke = ::WaitForMultipleObjects(m_stopEvent ? 2 : 1, waits, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0 + 1) {
                stopped = true;
                ::CancelIo(pipe.get());
            }
            error = Finish(pipe.get(), overlapped, count) ? 0 : ::GetLastError();
            // A client that came just as we stopped is served all the same.
            if (stopped && error == 0) stopped = false;
        }
    }
    if (stopped || (error != 0 && error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA)) {
        if (!stopped) {
            KVCustomMessages::GetInstance().DebugLog("Pipe %s: waiting for a client failed (error %lu).\n",
                                                     m_instances->GetName().c_str(), error);
        }
        m_waiting = false;
        m_instances->Close(pipe);
        // The listener thread opens a new waiting instance (unless stopped).
        if (!stopped && m_owner != nullptr) m_owner->OnWaitFailed();
        return 0;
    }

    // The next waiting instance is opened before anything is read, so a
    // client is never turned away while this one is served. It is counted as
    // waiting before this one stops being so: at no moment does the server
    // see no waiting instance and open a second one.
    if (m_owner != nullptr) m_owner->OnClientConnected();
    m_waiting = false;

    char buffer[512];
    for (;;) {
        count = 0;
        ::ResetEvent(done.get());
        if (!::ReadFile(pipe.get(), buffer, sizeof buffer - 1, &count, &overlapped)) {
            if (::GetLastError() != ERROR_IO_PENDING || !Finish(pipe.get(), overlapped, count)) break;
        }
        buffer[count] = '\0';
        if (m_owner != nullptr) m_owner->OnDataReceived(buffer, count);
    }
    // A failing read is the normal end: the client closed its end.
    m_instances->Close(pipe);
    return 0;
}
