#include "notify/PipeInstances.h"

#include "branding/KVCustomMessages.h"

#include <sddl.h>

namespace {

// The string form of the SID of the user this process runs as.
std::string CurrentUserSid()
{
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return std::string();
    UniqueHandle token(rawToken);

    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::string();
    std::string buffer(size, '\0');
    if (!::GetTokenInformation(token.get(), TokenUser, &buffer[0], size, &size)) return std::string();

    const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(user->User.Sid, &text)) return std::string();
    std::string sid(text);
    ::LocalFree(text);
    return sid;
}

}  // namespace

PipeInstanceParams GetPipeInstanceParams(bool firstInstance)
{
    PipeInstanceParams params;
    // Inbound only: we never answer the service.
    // Overlapped, so that the wait for a client can be given up.
    params.openMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | (firstInstance ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    // Byte stream, blocking calls; the pipe is for this machine's service only.
    params.pipeMode = PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
    params.maxInstances = PIPE_UNLIMITED_INSTANCES;
    params.outBufferSize = 0;
    params.inBufferSize = 0;
    params.defaultTimeoutMs = 200;
    return params;
}

std::string PipeSecurityDescriptorText(const std::string& userSid)
{
    // FILE_GENERIC_READ | FILE_GENERIC_WRITE and FILE_ALL_ACCESS written out,
    // so that the entries read back are the ones given (no generic mapping).
    // "P": protected, nothing inherited from anywhere.
    return "D:P(A;;0x0012019f;;;SY)(A;;0x0012019f;;;BA)(A;;0x001f01ff;;;" + userSid + ")";
}

CPipeInstances::CPipeInstances(std::string pipeName) : m_name(std::move(pipeName))
{
    const std::string user = CurrentUserSid();
    if (!user.empty()) {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorA(PipeSecurityDescriptorText(user).c_str(),
                                                               SDDL_REVISION_1, &m_security, nullptr);
    }
    if (m_security == nullptr) {
        // The system's default for pipes still keeps writers to LocalSystem,
        // the administrators and this user; better that than no pipe at all.
        KVCustomMessages::GetInstance().DebugLog("Pipe %s: no security descriptor of our own (error %lu), using the default.\n",
                                                 m_name.c_str(), ::GetLastError());
    }
}

CPipeInstances::~CPipeInstances()
{
    if (m_security != nullptr) ::LocalFree(m_security);
}

UniqueFile CPipeInstances::Create()
{
    CSectionGuard guard(&m_lock);
    const PipeInstanceParams p = GetPipeInstanceParams(m_open == 0);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, m_security, FALSE};
    UniqueFile pipe(::CreateNamedPipeA(m_name.c_str(), p.openMode, p.pipeMode, p.maxInstances, p.outBufferSize,
                                       p.inBufferSize, p.defaultTimeoutMs, m_security != nullptr ? &attributes : nullptr));
    if (!pipe) {
        const DWORD error = ::GetLastError();
        if (!m_failing) {
            KVCustomMessages::GetInstance().DebugLog("Pipe %s: cannot create an instance (error %lu); retrying.\n",
                                                     m_name.c_str(), error);
        }
        m_failing = true;
        ::SetLastError(error);
        return pipe;
    }
    if (m_failing) KVCustomMessages::GetInstance().DebugLog("Pipe %s: listening again.\n", m_name.c_str());
    m_failing = false;
    ++m_open;
    return pipe;
}

void CPipeInstances::Close(UniqueFile& pipe)
{
    if (!pipe) return;
    CSectionGuard guard(&m_lock);
    pipe.reset();
    --m_open;
}

int CPipeInstances::OpenCount()
{
    CSectionGuard guard(&m_lock);
    return m_open;
}
