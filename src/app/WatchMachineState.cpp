#include "app/WatchMachineState.h"

#include <sddl.h>

#include <string>

#include "app/WatchPolicy.h"
#include "branding/KVCustomMessages.h"

namespace {

// Every logged-on user's copy must be able to wait for, set and reset the
// events, whoever created them: the default access would admit only the creator.
HANDLE CreateMachineEvent(const char* ending, bool manualReset) {
    const std::string name = WatchMachineObjectName(KVCustomMessages::GetInstance().GetProductName(), ending);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // SYNCHRONIZE | EVENT_MODIFY_STATE for interactive users; all for
    // LocalSystem and the administrators.
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100002;;;IU)(A;;GA;;;SY)(A;;GA;;;BA)",
                                                           SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    HANDLE event = ::CreateEventA(descriptor ? &attributes : nullptr, manualReset, FALSE, name.c_str());
    DWORD error = event ? ERROR_SUCCESS : ::GetLastError();
    if (descriptor) ::LocalFree(descriptor);
    if (!event) {
        event = ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str());
        if (!event)
            KVCustomMessages::GetInstance().DebugLog(
                "Watch: no machine-wide event %s (error %lu); Stop and Start act for this copy only.\n", name.c_str(),
                error);
    }
    return event;  // lives as long as the process
}

HANDLE StoppedEvent() {
    static HANDLE event = CreateMachineEvent("_TrayWatchStopped", true);
    return event;
}

}  // namespace

HANDLE EngineRearmEvent() {
    static HANDLE event = CreateMachineEvent("_TrayWatchRearm", false);
    return event;
}

HANDLE WebServerRearmEvent() {
    static HANDLE event = CreateMachineEvent("_TrayWatchRearmWeb", false);
    return event;
}

void SetStoppedMachineWide() {
    if (HANDLE event = StoppedEvent()) ::SetEvent(event);
}

void ClearStoppedMachineWide() {
    if (HANDLE event = StoppedEvent()) ::ResetEvent(event);
}

bool IsStoppedMachineWide() {
    HANDLE event = StoppedEvent();
    return event && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

void RequestRearmMachineWide(bool engine, bool webServer) {
    if (engine)
        if (HANDLE event = EngineRearmEvent()) ::SetEvent(event);
    if (webServer)
        if (HANDLE event = WebServerRearmEvent()) ::SetEvent(event);
}
