// The watch's machine-wide mutex and events: who may do what with them, and a
// copy that finds them made already (by another user's copy) or finds the name
// taken by another kind of object.
#include "app/WatchMachineState.h"

#include <aclapi.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string TestObjectName(const char* what) {
    return "Global\\KVTrayTest_" + std::string(what) + "_" + std::to_string(::GetCurrentProcessId());
}

using Aces = std::vector<std::pair<std::string, ACCESS_MASK>>;

// The object's access list as (who, rights); all access is shown as "all".
Aces AccessList(HANDLE object, ACCESS_MASK allAccess) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    Aces aces;
    if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
        ERROR_SUCCESS)
        return {{"unreadable", 0}};
    if (!dacl) aces.emplace_back("no access list: everybody", 0);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&header)) || header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            aces.emplace_back("unexpected entry", 0);
            continue;
        }
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        PSID sid = &ace->SidStart;
        const std::string who = ::IsWellKnownSid(sid, WinLocalSystemSid)            ? "system"
                                : ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ? "administrators"
                                : ::IsWellKnownSid(sid, WinInteractiveSid)           ? "interactive users"
                                                                                     : "other";
        const ACCESS_MASK mask = ace->Mask == GENERIC_ALL || ace->Mask == allAccess ? GENERIC_ALL : ace->Mask;
        aces.emplace_back(who, mask);
    }
    ::LocalFree(sd);
    return aces;
}

DWORD WINAPI TryWait(void* parameter) {
    HANDLE object = static_cast<HANDLE>(parameter);
    const DWORD result = ::WaitForSingleObject(object, 0);
    // A mutex taken here is abandoned when this thread ends: give it back.
    if (result == WAIT_OBJECT_0) ::ReleaseMutex(object);
    return result;
}

DWORD WaitFromAnotherThread(HANDLE object) {
    UniqueHandle thread(::CreateThread(nullptr, 0, &TryWait, object, 0, nullptr));
    if (!thread || ::WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0) return WAIT_FAILED;
    DWORD result = WAIT_FAILED;
    ::GetExitCodeThread(thread.get(), &result);
    return result;
}

}  // namespace

TEST(WatchMachineObjects, InteractiveUsersMayOnlyWaitAndSignalAndASecondCopyOpensWhatTheFirstMade) {
    struct ObjectCase {
        const char* name;
        std::function<UniqueHandle(const std::string&, DWORD&)> make;
        ACCESS_MASK allAccess;
        ACCESS_MASK interactive;
    };
    const std::vector<ObjectCase> cases = {
        {"mutex", [](const std::string& n, DWORD& e) { return CreateMachineMutex(n, e); }, MUTEX_ALL_ACCESS,
         SYNCHRONIZE | MUTEX_MODIFY_STATE},
        {"event", [](const std::string& n, DWORD& e) { return CreateMachineEvent(n, true, e); }, EVENT_ALL_ACCESS,
         SYNCHRONIZE | EVENT_MODIFY_STATE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = TestObjectName(c.name);
        DWORD error = 1;
        UniqueHandle first = c.make(name, error);
        ASSERT_TRUE(first);
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), error);
        EXPECT_EQ((Aces{{"interactive users", c.interactive}, {"system", GENERIC_ALL}, {"administrators", GENERIC_ALL}}),
                  AccessList(first.get(), c.allAccess));

        // A second copy gets the same object, not one of its own.
        UniqueHandle second = c.make(name, error);
        ASSERT_TRUE(second);
        if (std::string(c.name) == "event") {
            ASSERT_TRUE(::SetEvent(second.get()));
            EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(first.get(), 0));
        } else {
            // Owned through the second handle, it is not free through the first
            // (asked from another thread: a mutex admits its owner again).
            ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(second.get(), 0));
            EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitFromAnotherThread(first.get())) << "not the same mutex";
            ASSERT_TRUE(::ReleaseMutex(second.get()));
            EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitFromAnotherThread(first.get()));
        }
    }
}

TEST(WatchMachineObjects, ANameTakenByAnotherKindOfObjectGivesNoHandleAndTheCreatesError) {
    const std::string mutexName = TestObjectName("taken_by_event");
    UniqueHandle squatter(::CreateEventA(nullptr, TRUE, FALSE, mutexName.c_str()));
    ASSERT_TRUE(squatter);
    DWORD error = 0;
    EXPECT_FALSE(CreateMachineMutex(mutexName, error));
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), error);

    const std::string eventName = TestObjectName("taken_by_mutex");
    UniqueHandle mutexSquatter(::CreateMutexA(nullptr, FALSE, eventName.c_str()));
    ASSERT_TRUE(mutexSquatter);
    error = 0;
    EXPECT_FALSE(CreateMachineEvent(eventName, false, error));
    EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), error);
}
