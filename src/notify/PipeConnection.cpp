#include "notify/PipeServer.h"

#include "framework/ThreadName.h"

DWORD WINAPI CPipeConnection::ThreadMain(LPVOID parameter)
{
    NameThisThread(L"pipe client");
    CPipeConnection* connection = static_cast<CPipeConnection*>(parameter);
    const DWORD result = connection->Read();
    IPipeEvents* owner = connection->m_owner;
    if (owner != nullptr) owner->OnClientDisconnected(connection);  // deletes the connection
    return result;
}

DWORD CPipeConnection::Read()
{
    // Ours from here on: it is closed by this thread, whatever happens.
    UniqueFile pipe = std::move(m_pipe);

    // The instance is overlapped (its connect was waited on elsewhere); each
    // read still waits for its data here.
    UniqueHandle done(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    DWORD count = 0;

    char buffer[512];
    while (done) {
        count = 0;
        ::ResetEvent(done.get());
        if (!::ReadFile(pipe.get(), buffer, sizeof buffer - 1, &count, &overlapped)) {
            if (::GetLastError() != ERROR_IO_PENDING || !::GetOverlappedResult(pipe.get(), &overlapped, &count, TRUE))
                break;
        }
        buffer[count] = '\0';
        if (m_owner != nullptr) m_owner->OnDataReceived(buffer, count);
    }
    // A failing read is the normal end: the client closed its end.
    m_instances->Close(pipe);
    return 0;
}
