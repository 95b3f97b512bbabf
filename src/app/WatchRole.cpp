#include "app/WatchRole.h"

#include "app/WatchMachineState.h"
#include "app/WatchPolicy.h"
#include "app/WatchRoleSteps.h"
#include "branding/KVCustomMessages.h"
#include "framework/Handles.h"
#include "notify/MessageListener.h"
#include "notify/PipeServer.h"
#include "framework/ThreadName.h"

#include <process.h>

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

UniqueHandle CreateRoleMutex(const std::string& name, DWORD& error) { return CreateMachineMutex(name, error); }

// The role's auto-reset events: a signal is kept until the copy that waits
// for it looks.
//   request  set by a copy in the active console session that wants the
//            role; the holder takes it up at its next wait.
//   taken    set by a copy that took the role outside the active console
//            session; the copy there, waiting for the role, asks again. Set
//            on a take only, so an idle machine is not woken.
UniqueHandle CreateRoleEvent(const std::string& product, const char* ending) {
    DWORD error = 0;
    return CreateMachineEvent(WatchMachineObjectName(product, ending), false, error);
}

void SetRole(bool holds, CMessageListener* listener, HANDLE roleChanged) {
    g_holdsRole = holds;
    if (listener) listener->Listen(holds);
    KVCustomMessages::GetInstance().DebugLog(holds ? "Watch role taken: serving the pipe and watching the engine.\n"
                                                   : "Watch role handed over.\n");
    if (roleChanged) ::SetEvent(roleChanged);
}

// The holder's hand-over carried out on the pipe server and the role's mutex
// (the order is HandOverRole's).
class CSystemRoleHandOver : public IRoleHandOver {
public:
    CSystemRoleHandOver(const RoleThreadStart& start, HANDLE mutex) : m_start(start), m_mutex(mutex) {}
    void StopServing() override {
        g_holdsRole = false;
        if (m_start.listener) m_start.listener->Listen(false);
    }
    int OpenPipeInstances() override {
        CPipeServer* server = m_start.listener ? m_start.listener->GetServer() : nullptr;
        return server ? static_cast<int>(server->GetOpenInstanceCount()) : 0;
    }
    void Sleep(unsigned milliseconds) override { ::Sleep(milliseconds); }
    std::uint64_t NowMs() override { return ::GetTickCount64(); }
    void ReleaseRole() override {
        if (m_mutex) ::ReleaseMutex(m_mutex);
        KVCustomMessages::GetInstance().DebugLog("Watch role handed over.\n");
        if (m_start.roleChanged) ::SetEvent(m_start.roleChanged);
    }

private:
    const RoleThreadStart& m_start;
    HANDLE m_mutex;
};

void WaitForPipeClosed(const RoleThreadStart& start) {
    CSystemRoleHandOver handOver(start, nullptr);
    WaitForPipeInstancesClosed(handOver);
}

// Without the mutex nobody can agree on a holder. The pipe is served only
// where no other copy serves it already; the mutex is tried again with a
// growing pause (up to a minute), not every second for ever.
UniqueHandle WaitForRoleMutex(const std::string& name, const RoleThreadStart& start) {
    std::uint64_t retryMs = 0;
    bool serving = false;
    for (;;) {
        DWORD error = 0;
        UniqueHandle mutex = CreateRoleMutex(name, error);
        if (mutex) {
            if (serving) SetRole(false, start.listener, start.roleChanged);
            WaitForPipeClosed(start);
            return mutex;
        }
        retryMs = NextRoleMutexRetryMs(retryMs);
        KVCustomMessages::GetInstance().DebugLog("Watch role: no mutex %s (error %lu); trying again in %lu s.\n",
                                                 name.c_str(), error, static_cast<unsigned long>(retryMs / 1000));
        if (!serving && start.listener) {
            // A first instance fails while another server holds the pipe.
            start.listener->Listen(true);
            if (start.listener->GetServer() && start.listener->GetServer()->GetOpenInstanceCount() > 0) {
                serving = true;
                g_holdsRole = true;
                if (start.roleChanged) ::SetEvent(start.roleChanged);
                KVCustomMessages::GetInstance().DebugLog("Watch role: serving the pipe and watching the engine "
                                                         "without the mutex.\n");
            } else {
                start.listener->Listen(false);
            }
        }
        const ULONGLONG until = ::GetTickCount64() + retryMs;
        for (ULONGLONG now = ::GetTickCount64(); now < until; now = ::GetTickCount64()) {
            const DWORD left = static_cast<DWORD>(until - now);
            if (!serving) {
                ::Sleep(left);
                continue;
            }
            // Serving: clients are taken here, between the tries for the mutex.
            const HANDLE waits[2] = {start.listener->GetConnectEvent(), start.listener->GetRetryEvent()};
            const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, left);
            if (woke == WAIT_OBJECT_0)
                start.listener->TakeClient();
            else if (woke == WAIT_OBJECT_0 + 1)
                start.listener->KeepListening();
            else if (woke == WAIT_FAILED)
                ::Sleep(left);
        }
    }
}

void __cdecl RoleThread(void* parameter) {
    NameThisThread(L"watch role");
    const RoleThreadStart start = *static_cast<RoleThreadStart*>(parameter);
    delete static_cast<RoleThreadStart*>(parameter);
    // This thread waits for the pipe's clients itself, beside its other
    // waits: no thread sits in the pipe's wait while nobody writes.
    if (start.listener) start.listener->WaitForClientsInCaller();

    const std::string product = KVCustomMessages::GetInstance().GetProductName();
    const std::string name = WatchRoleMutexName(product);
    UniqueHandle mutex = WaitForRoleMutex(name, start);
    UniqueHandle request = CreateRoleEvent(product, "_TrayWatchRoleRequest");
    UniqueHandle taken = CreateRoleEvent(product, "_TrayWatchRoleTaken");

    CRoleSteps steps(OwnSession());
    const HANDLE console = ConsoleEvent();
    RoleStep step = steps.Step(RoleEvent::Started, ::GetTickCount64(), ConsoleSession());
    for (;;) {
        if (step.release) {
            CSystemRoleHandOver handOver(start, mutex.get());
            HandOverRole(handOver);
        }
        if (step.take) SetRole(true, start.listener, start.roleChanged);
        if (step.tellTaken && taken) ::SetEvent(taken.get());
        if (step.askForRole && request) ::SetEvent(request.get());

        RoleEvent event = RoleEvent::WaitOver;
        if (step.wait == RoleWait::HoldBack) {
            if (::WaitForSingleObject(console, static_cast<DWORD>(step.timeoutMs)) == WAIT_OBJECT_0)
                event = RoleEvent::ConsoleChanged;
        } else if (step.wait == RoleWait::ForRole) {
            // The mutex first: free and taken elsewhere at once, it is ours.
            const HANDLE waits[3] = {mutex.get(), console, taken.get()};
            const DWORD count = step.followTakes && taken ? 3 : 2;
            const DWORD woke = ::WaitForMultipleObjects(count, waits, FALSE, INFINITE);
            // Abandoned: the holder ended without giving it up; it is ours all the same.
            if (woke == WAIT_OBJECT_0 || woke == WAIT_ABANDONED_0) {
                event = RoleEvent::RoleTaken;
            } else if (woke == WAIT_OBJECT_0 + 1) {
                event = RoleEvent::ConsoleChanged;
            } else if (woke == WAIT_OBJECT_0 + 2) {
                event = RoleEvent::TakenElsewhere;
            } else {
                ::Sleep(1000);  // WAIT_FAILED: should not happen; do not spin
            }
        } else {
            // Holding: this thread keeps the pipe served and takes its clients
            // (no thread of the pipe's own waits for them: under Wine every
            // thread costs about a megabyte).
            HANDLE waits[4] = {console, start.listener->GetRetryEvent(), request.get(),
                               start.listener->GetConnectEvent()};
            DWORD count = 0;
            HANDLE handles[4];
            int kinds[4];
            for (int i = 0; i < 4; ++i)
                if (waits[i]) {
                    kinds[count] = i;
                    handles[count++] = waits[i];
                }
            const DWORD woke = ::WaitForMultipleObjects(count, handles, FALSE, INFINITE);
            const int kind = woke < WAIT_OBJECT_0 + count ? kinds[woke - WAIT_OBJECT_0] : -1;
            if (kind == 0) {
                event = RoleEvent::ConsoleChanged;
            } else if (kind == 1) {
                start.listener->KeepListening();
            } else if (kind == 2) {
                event = RoleEvent::HandOverAsked;
            } else if (kind == 3) {
                start.listener->TakeClient();
            } else {
                ::Sleep(1000);  // WAIT_FAILED: should not happen; do not spin
            }
        }
        step = steps.Step(event, ::GetTickCount64(), ConsoleSession());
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

void NoteSessionChange(unsigned sessionChange) {
    if (!IsConsoleSwitch(sessionChange)) return;
    if (HANDLE event = ConsoleEvent()) ::SetEvent(event);
}
