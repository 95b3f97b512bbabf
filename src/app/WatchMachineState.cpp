#include "app/WatchMachineState.h"

#include <sddl.h>

#include <atomic>
#include <string>

#include "app/WatchPolicy.h"
#include "branding/KVCustomMessages.h"

namespace {

const char kMutexAccess[] = "D:(A;;0x00100001;;;IU)(A;;GA;;;SY)(A;;GA;;;BA)";  // SYNCHRONIZE | MUTEX_MODIFY_STATE
const char kEventAccess[] = "D:(A;;0x00100002;;;IU)(A;;GA;;;SY)(A;;GA;;;BA)";  // SYNCHRONIZE | EVENT_MODIFY_STATE

// The default access would admit only the creator; a create refused because
// another user made the object (it asks for all access) falls back on an open
// that asks only for what interactive users are given.
template <typename Create, typename Open>
UniqueHandle CreateOrOpen(const char* access, Create create, Open open, DWORD& error) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA(access, SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    UniqueHandle object(create(descriptor ? &attributes : nullptr));
    error = object ? ERROR_SUCCESS : ::GetLastError();
    if (descriptor) ::LocalFree(descriptor);
    if (!object) object.reset(open());
    return object;
}

HANDLE MachineEvent(const char* ending, bool manualReset) {
    const std::string name = WatchMachineObjectName(KVCustomMessages::GetInstance().GetProductName(), ending);
    DWORD error = 0;
    UniqueHandle event = CreateMachineEvent(name, manualReset, error);
    if (!event)
        KVCustomMessages::GetInstance().DebugLog(
            "Watch: no machine-wide event %s (error %lu); Stop and Start act for this copy only.\n", name.c_str(),
            error);
    return event.release();  // lives as long as the process
}

HANDLE StoppedEvent() {
    static HANDLE event = MachineEvent("_TrayWatchStopped", true);
    return event;
}

// Set only once the event is set: a Stop that reached no other copy leaves
// this copy's own flag in charge, as before. The watch takes the mark only
// while no Stop holds, and looks at the Stop again after taking it.
std::atomic<bool> g_stopChosenHere{false};

}  // namespace

UniqueHandle CreateMachineMutex(const std::string& name, DWORD& error) {
    return CreateOrOpen(kMutexAccess, [&](SECURITY_ATTRIBUTES* sa) { return ::CreateMutexA(sa, FALSE, name.c_str()); },
                        [&] { return ::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()); }, error);
}

UniqueHandle CreateMachineEvent(const std::string& name, bool manualReset, DWORD& error) {
    return CreateOrOpen(
        kEventAccess, [&](SECURITY_ATTRIBUTES* sa) { return ::CreateEventA(sa, manualReset, FALSE, name.c_str()); },
        [&] { return ::OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, name.c_str()); }, error);
}

HANDLE EngineRearmEvent() {
    static HANDLE event = MachineEvent("_TrayWatchRearm", false);
    return event;
}

HANDLE WebServerRearmEvent() {
    static HANDLE event = MachineEvent("_TrayWatchRearmWeb", false);
    return event;
}

void SetStoppedMachineWide() {
    HANDLE event = StoppedEvent();
    if (event && ::SetEvent(event)) g_stopChosenHere = true;
}

void ClearStoppedMachineWide() {
    g_stopChosenHere = false;
    if (HANDLE event = StoppedEvent()) ::ResetEvent(event);
}

bool IsStoppedMachineWide() {
    HANDLE event = StoppedEvent();
    return event && ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

bool TakeStopChosenHere() { return g_stopChosenHere.exchange(false); }

void RequestRearmMachineWide(bool engine, bool webServer) {
    if (engine)
        if (HANDLE event = EngineRearmEvent()) ::SetEvent(event);
    if (webServer)
        if (HANDLE event = WebServerRearmEvent()) ::SetEvent(event);
}
