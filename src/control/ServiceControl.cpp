#include "control/ServiceControl.h"

#include <memory>

#include "control/CatalogueText.h"
#include "control/ServiceErrors.h"
#include "framework/Handles.h"

namespace {

// Message IDs of the failed step's head.
const int kOpenManagerFailed = 26;
const int kOpenServiceFailed = 27;
const int kStartRefused = 28;
const int kStopRefused = 29;
const int kNoSystemText = 15;

struct LocalFreer {
    void operator()(char* p) const { ::LocalFree(p); }
};

// The access rights below are what decides what a user without administrator
// rights sees: the existence test asks for everything, the others for
// SC_MANAGER_CREATE_SERVICE on the manager, so such a user gets "does not
// exist" and an access-denied text rather than a partial answer.
UniqueScHandle OpenManager(DWORD access)
{
    return UniqueScHandle(::OpenSCManagerA(nullptr, nullptr, access));
}

UniqueScHandle OpenNamedService(const UniqueScHandle& manager, const std::string& serviceName)
{
    return UniqueScHandle(::OpenServiceA(manager.get(), serviceName.c_str(), SERVICE_ALL_ACCESS));
}

std::string FailureText(int headId, DWORD errorCode)
{
    return CatalogueText(headId) + GetSystemErrorText(errorCode);
}

// Start and stop differ only in the request and the head of its refusal.
template <typename Request>
bool RequestService(const std::string& serviceName, std::string& errorText, int refusedId, Request request)
{
    UniqueScHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE);
    if (!manager) {
        errorText = FailureText(kOpenManagerFailed, ::GetLastError());
        return false;
    }
    UniqueScHandle service = OpenNamedService(manager, serviceName);
    if (!service) {
        errorText = FailureText(kOpenServiceFailed, ::GetLastError());
        return false;
    }
    if (!request(service.get())) {
        errorText = FailureText(refusedId, ::GetLastError());
        return false;
    }
    return true;
}

}  // namespace

bool ServiceExists(const std::string& serviceName)
{
    UniqueScHandle manager = OpenManager(SC_MANAGER_ALL_ACCESS);
    if (!manager) return false;
    return static_cast<bool>(OpenNamedService(manager, serviceName));
}

bool IsServiceRunning(const std::string& serviceName)
{
    UniqueScHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE);
    if (!manager) return false;
    UniqueScHandle service = OpenNamedService(manager, serviceName);
    if (!service) return false;
    SERVICE_STATUS status{};
    return ::QueryServiceStatus(service.get(), &status) && status.dwCurrentState == SERVICE_RUNNING;
}

bool StartNamedService(const std::string& serviceName, std::string& errorText)
{
    return RequestService(serviceName, errorText, kStartRefused,
                          [](SC_HANDLE service) { return ::StartServiceA(service, 0, nullptr) != FALSE; });
}

bool StopNamedService(const std::string& serviceName, std::string& errorText)
{
    return RequestService(serviceName, errorText, kStopRefused, [](SC_HANDLE service) {
        SERVICE_STATUS status{};
        return ::ControlService(service, SERVICE_CONTROL_STOP, &status) != FALSE;
    });
}

std::string GetSystemErrorText(DWORD errorCode)
{
    char* buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
        errorCode, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::unique_ptr<char, LocalFreer> owned(buffer);
    if (length == 0 || !buffer) return CatalogueText(kNoSystemText);
    std::string text(buffer, length);
    owned.reset();
    if (const int hint = ServiceErrorHintId(errorCode)) text += CatalogueText(hint);
    return text;
}
