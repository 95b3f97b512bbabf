#include "notify/MessageListener.h"

#include "notify/AlertQueueStore.h"
#include "notify/Dispatch.h"
#include "framework/ThreadName.h"

#include <process.h>

const char* const kServicePipeName = "\\\\.\\pipe\\Kelvane_Message";

CMessageListener* g_pMessageListener = nullptr;

CMessageListener::CMessageListener(std::string pipeName) : m_pipeName(std::move(pipeName)) {}

bool CMessageListener::Init()
{
    AlertLock();
    AlertQueueStore();
    if (m_server == nullptr) m_server = new CPipeServer(&DispatchServiceMessage, m_pipeName);
    return true;
}

void CMessageListener::Start()
{
    _beginthread(&CMessageListener::ListenerThread, 0, this);
}

void __cdecl CMessageListener::ListenerThread(void* parameter)
{
    NameThisThread(L"pipe listener");
    CPipeServer* server = static_cast<CMessageListener*>(parameter)->m_server;
    if (server == nullptr) return;
    server->Start();
    for (;;) {
        ::WaitForSingleObject(server->GetRetryEvent(), INFINITE);
        static_cast<CMessageListener*>(parameter)->KeepListening();
    }
}

void CMessageListener::KeepListening()
{
    // Creating an instance or waiting for a client can fail (the name held by
    // someone else for a while, a client gone before the wait began); each
    // such failure would otherwise end listening for good. Quiet until one
    // happens (the retry event), then a try every second until one works.
    if (m_server == nullptr) return;
    while (!m_server->EnsureListening()) ::Sleep(1000);
}

HANDLE CMessageListener::GetRetryEvent() const
{
    return m_server != nullptr ? m_server->GetRetryEvent() : nullptr;
}

void CMessageListener::Listen(bool on)
{
    if (m_server == nullptr) return;
    if (!on) {
        m_server->Stop();
        return;
    }
    m_server->Resume();
    if (!m_server->Start()) m_server->SignalRetry();
}

std::string CMessageListener::PopAlert()
{
    CSectionGuard guard(&AlertLock());
    return AlertQueueStore().Pop();
}

std::string CMessageListener::GetLastAlert()
{
    CSectionGuard guard(&AlertLock());
    return AlertQueueStore().LastAlert();
}
