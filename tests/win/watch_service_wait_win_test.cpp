// The watch's wait for a service's stop (the web server's, the engine's
// service): a service of its own process is waited on through that process,
// which costs no thread, and its stop still ends the watch's wait at once.
#include "app/EngineWaits.h"
#include "app/ServiceStopWait.h"
#include "control_support.h"

#include "../common/ThreadCount.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace kvcontrol_test;

using kvtest::OwnThreadCount;
using kvtest::SettledThreadCount;

namespace {

void Arm(CServiceStopWait& wait)
{
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    wait.Arm(manager.get());
}

}  // namespace

TEST(ServiceStopWait, AServiceOfItsOwnProcessIsWaitedOnWithoutAThreadAndItsStopEndsTheWatchWait)
{
    TestServices services;
    const std::string name = UniqueName("KvStopWait");
    services.Create(name, BuildBinDir() + "\\KelvaneEngine.exe", SERVICE_DEMAND_START);
    ASSERT_TRUE(services.BringTo(name, SERVICE_RUNNING));

    CServiceStopWait wait(name);
    const int before = SettledThreadCount();
    Arm(wait);
    ASSERT_TRUE(wait.Armed());
    EXPECT_NE(wait.Process(), nullptr);
    // Wine's notification would be a thread of its own, made before the arm returns.
    EXPECT_EQ(OwnThreadCount(), before) << "arming the wait started a thread";

    // Nothing else to wait on: only the service's stop can end this wait early.
    CEngineWaits engine("KvNoSuchEngine.exe", "");
    UniqueScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    engine.Arm(manager.get());
    std::thread stopper([&] {
        ::Sleep(300);
        UniqueScHandle service(::OpenServiceA(manager.get(), name.c_str(), SERVICE_STOP));
        SERVICE_STATUS status{};
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    });
    const ULONGLONG started = ::GetTickCount64();
    EXPECT_EQ(engine.Wait(nullptr, 0, 120000, &wait), -1);
    const ULONGLONG waited = ::GetTickCount64() - started;
    stopper.join();
    EXPECT_LT(waited, 60000u) << "the stop did not end the wait";
    EXPECT_TRUE(services.WaitState(name, SERVICE_STOPPED));

    // Stopped: nothing to wait for (a wait for "stopped" would end at once, for ever).
    Arm(wait);
    EXPECT_FALSE(wait.Armed());
    EXPECT_EQ(wait.Process(), nullptr);
}
