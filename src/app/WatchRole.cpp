#include "app/WatchRole.h"

#include "app/WatchPolicy.h"
#include "branding/KVCustomMessages.h"
#include "framework/Handles.h"
#include "notify/MessageListener.h"

#include <process.h>
#include <sddl.h>

#include <atomic>

namespace {

std::atomic<bool> g_holdsRole{false};

struct RoleThreadStart {
    CMessageListener* listener;
    HANDLE roleChanged;
};

// Auto-reset: a switch noted while the thread is busy is kept for its next wait.
HANDLE ConsoleEvent() {
    static HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process
    return event;
}

SessionId OwnSession() {
    DWORD session = 0;
    return ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) ? session : kNoSession;
}

SessionId ConsoleSession() { return ::WTSGetActiveConsoleSessionId(); }

// Every logged-on user's copy must be able to wait for and release the mutex,
// whoever created it: the default access would admit only its creator.
UniqueHandle CreateRoleMutex(const std::string& name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // SYNCHRONIZE | MUTEX_MODIFY_STATE for interactive users; all for
    // LocalSystem and the administrators.
    ::ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;0x00100001;;;IU)(A;;GA;;;SY)(A;;GA;;;BA)",
                                                           SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    UniqueHandle mutex(::CreateMutexA(descriptor ? &attributes : nullptr, FALSE, name.c_str()));
    if (descriptor) ::LocalFree(descriptor);
    if (!mutex) mutex.reset(::OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str()));
    return mutex;
}

void SetRole(bool holds, CMessageListener* listener, HANDLE roleChanged) {
    g_holdsRole = holds;
    if (listener) listener->Listen(holds);
    KVCustomMessages::GetInstance().DebugLog(holds ? "Watch role taken: serving the pipe and watching the engine.\n"
                                                   : "Watch role handed over.\n");
    if (roleChanged) ::SetEvent(roleChanged);
}

void __cdecl RoleThread(void* parameter) {
    const RoleThreadStart start = *static_cast<RoleThreadStart*>(parameter);
    delete static_cast<RoleThreadStart*>(parameter);

    const std::string name = WatchRoleMutexName(KVCustomMessages::GetInstance().GetProductName());
    UniqueHandle mutex = CreateRoleMutex(name);
    if (!mutex) {
        // Without the mutex nobody can agree on a holder: do everything, as a
        // copy alone on its machine does.
        KVCustomMessages::GetInstance().DebugLog("Watch role: no mutex %s (error %lu); acting alone.\n", name.c_str(),
                                                 ::GetLastError());
        SetRole(true, start.listener, start.roleChanged);
        for (;;) {
            ::WaitForSingleObject(start.listener->GetRetryEvent(), INFINITE);
            start.listener->KeepListening();
        }
    }

    CRoleElection election(OwnSession());
    const HANDLE console = ConsoleEvent();
    for (;;) {
        // Waiting for the role.
        for (;;) {
            std::uint64_t holdBack = 0;
            if (!election.MayWaitForRole(::GetTickCount64(), ConsoleSession(), holdBack)) {
                if (::WaitForSingleObject(console, static_cast<DWORD>(holdBack)) == WAIT_OBJECT_0)
                    election.OnConsoleChange(::GetTickCount64(), ConsoleSession(), false);
                continue;
            }
            const HANDLE waits[2] = {mutex.get(), console};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            // Abandoned: the holder ended without giving it up; it is ours all the same.
            if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) break;
            if (woke == WAIT_OBJECT_0 + 1) {
                election.OnConsoleChange(::GetTickCount64(), ConsoleSession(), false);
                continue;
            }
            ::Sleep(1000);  // WAIT_FAILED: should not happen; do not spin
        }
        SetRole(true, start.listener, start.roleChanged);

        // Holding it until a console switch asks for a hand-over; meanwhile
        // this thread keeps the pipe served (no listener thread of its own:
        // under Wine every thread costs about a megabyte).
        const HANDLE holding[2] = {console, start.listener->GetRetryEvent()};
        for (;;) {
            const DWORD woke = ::WaitForMultipleObjects(holding[1] ? 2 : 1, holding, FALSE, INFINITE);
            if (woke == WAIT_OBJECT_0) {
                if (election.OnConsoleChange(::GetTickCount64(), ConsoleSession(), true)) break;
            } else if (woke == WAIT_OBJECT_0 + 1) {
                start.listener->KeepListening();
            } else {
                ::Sleep(1000);  // WAIT_FAILED: should not happen; do not spin
            }
        }
        SetRole(false, start.listener, start.roleChanged);
        ::ReleaseMutex(mutex.get());
    }
}

}  // namespace

void StartWatchRole(CMessageListener* listener, void* roleChanged) {
    RoleThreadStart* start = new RoleThreadStart{listener, static_cast<HANDLE>(roleChanged)};
    if (_beginthread(&RoleThread, 0, start) == static_cast<uintptr_t>(-1L)) {
        delete start;
        // No thread: act alone, with the listener's own thread, as before.
        g_holdsRole = true;
        listener->Start();
    }
}

bool HoldsWatchRole() { return g_holdsRole; }

void NoteConsoleChange() {
    if (HANDLE event = ConsoleEvent()) ::SetEvent(event);
}
