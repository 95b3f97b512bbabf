#pragma once
// Services created by a test in the prefix's service manager, removed again
// at its end: stopped first, their process ended if it does not stop in time.
#include "framework/Win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wait.h"
#include "framework/Handles.h"

namespace kvtest {

class TestServices {
public:
    TestServices() : m_manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)) {}
    TestServices(const TestServices&) = delete;
    TestServices& operator=(const TestServices&) = delete;
    ~TestServices() {
        for (const std::string& name : m_names) Remove(name);
    }

    // An own-process service; binary: a Windows path, quoted here, arguments
    // may follow. A fatal failure of the running test when it cannot be made.
    void Create(const std::string& name, const std::string& binary, DWORD startType = SERVICE_DEMAND_START,
                const std::string& args = "") {
        ASSERT_TRUE(m_manager) << ::GetLastError();
        const std::string command = "\"" + binary + "\"" + (args.empty() ? "" : " " + args);
        UniqueScHandle service(::CreateServiceA(m_manager.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                                SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE,
                                                command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(service) << "CreateService " << name << " failed: " << ::GetLastError();
        m_names.push_back(name);
    }

    bool Start(const std::string& name) const {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_START));
        return service && ::StartServiceA(service.get(), 0, nullptr);
    }

    // Asks the service to stop; true when the manager took the request.
    bool Stop(const std::string& name) const {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_STOP));
        SERVICE_STATUS status{};
        return service && ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    }

    // The state and the process of the service; all 0 when it cannot be read.
    SERVICE_STATUS_PROCESS Status(const std::string& name) const {
        SERVICE_STATUS_PROCESS status{};
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_QUERY_STATUS));
        DWORD needed = 0;
        if (!service || !::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                                sizeof(status), &needed))
            return SERVICE_STATUS_PROCESS{};
        return status;
    }

    DWORD State(const std::string& name) const { return Status(name).dwCurrentState; }

    bool WaitState(const std::string& name, DWORD state, DWORD timeoutMs = 20000) const {
        return WaitUntil([&] { return State(name) == state; }, timeoutMs);
    }

    // Starts the service and, for SERVICE_STOP_PENDING, asks it to stop: a
    // stand-in created with --start-pending or --stop-pending stays in that
    // state. True once the manager reports `state`.
    bool BringTo(const std::string& name, DWORD state) const {
        if (!Start(name)) return false;
        if (state == SERVICE_STOP_PENDING && (!WaitState(name, SERVICE_RUNNING) || !Stop(name))) return false;
        return WaitState(name, state);
    }

private:
    void Remove(const std::string& name) {
        UniqueScHandle service(::OpenServiceA(m_manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
        if (!service) return;
        // One that is stopping already is not asked again: it would not stop in time.
        const bool stopping = State(name) == SERVICE_STOP_PENDING;
        if (!stopping) {
            SERVICE_STATUS status{};
            ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        }
        if (stopping || !WaitState(name, SERVICE_STOPPED, 5000)) {
            const DWORD pid = Status(name).dwProcessId;
            if (pid != 0) {
                UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, pid));
                if (process) ::TerminateProcess(process.get(), 1);
            }
            // Wine's manager goes on reporting STOP_PENDING for a service whose
            // process was ended while stopping: nothing to wait for then.
            if (!stopping) WaitState(name, SERVICE_STOPPED, 5000);
        }
        ::DeleteService(service.get());
    }

    UniqueScHandle m_manager;
    std::vector<std::string> m_names;
};

}  // namespace kvtest
