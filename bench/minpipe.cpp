#include "minpipe.h"

namespace {

struct ReadContext {
    CMinPipeServer* server;
    HANDLE pipe;  // owned by the reader thread
};

}  // namespace

CMinPipeServer::CMinPipeServer(std::string pipeName)
    : m_name(std::move(pipeName)), m_pushed(::CreateEventA(nullptr, FALSE, FALSE, nullptr))
{
}

bool CMinPipeServer::Start()
{
    UniqueHandle thread(::CreateThread(nullptr, 0, &AcceptThread, this, 0, nullptr));
    return static_cast<bool>(thread);
}

bool CMinPipeServer::Pop(std::string& text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_texts.empty()) return false;
    text = std::move(m_texts.front());
    m_texts.pop_front();
    return true;
}

void CMinPipeServer::Push(const char* data, DWORD length)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_texts.emplace_back(data, length);
    }
    ::SetEvent(m_pushed.get());
}

DWORD WINAPI CMinPipeServer::AcceptThread(LPVOID self)
{
    auto* server = static_cast<CMinPipeServer*>(self);
    for (;;) {
        UniqueFile pipe(::CreateNamedPipeA(server->m_name.c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES,
                                           0, 0, 200, nullptr));
        if (!pipe) {
            ::Sleep(100);
            continue;
        }
        if (!::ConnectNamedPipe(pipe.get(), nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) continue;
        auto* context = new ReadContext{server, pipe.release()};
        UniqueHandle reader(::CreateThread(nullptr, 0, &ReadThread, context, 0, nullptr));
        if (!reader) {
            UniqueFile lost(context->pipe);
            delete context;
        }
    }
}

DWORD WINAPI CMinPipeServer::ReadThread(LPVOID param)
{
    auto* context = static_cast<ReadContext*>(param);
    CMinPipeServer* server = context->server;
    UniqueFile pipe(context->pipe);
    delete context;
    char buffer[512];
    DWORD count = 0;
    while (::ReadFile(pipe.get(), buffer, sizeof buffer - 1, &count, nullptr)) {
        buffer[count] = '\0';
        if (count > 0) server->Push(buffer, count);
        count = 0;
    }
    return 0;
}
