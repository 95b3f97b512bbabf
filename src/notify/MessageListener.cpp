#include "notify/MessageListener.h"

#include "notify/AlertQueueStore.h"
#include "notify/Dispatch.h"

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
    if (m_server != nullptr) m_server->Start();
}

void CMessageListener::WaitForClientsInCaller()
{
    if (m_server != nullptr) m_server->WaitForClientsInCaller();
}

HANDLE CMessageListener::GetConnectEvent() const
{
    return m_server != nullptr ? m_server->GetConnectEvent() : nullptr;
}

void CMessageListener::TakeClient()
{
    if (m_server != nullptr) m_server->OnConnectEvent();
}

void CMessageListener::KeepListening()
{
    if (m_server != nullptr) m_server->KeepListening();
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
