// The watch over the backup engine when the engine dies again and again, as a
// program of its own and as a service: the program asks each time, restarts
// it on Yes, gives up on the fourth stop within minutes until the menu's
// Start, and holds no more memory or handles after many rounds than after the
// first few.
#include <gtest/gtest.h>

#include <algorithm>

#include "RobustSupport.h"
#include "../common/Services.h"

using namespace robust;

namespace {

const char kRestartQuestion[] = "Prod application has exited. Do you want to restart Prod now?";

// The engine as a service of the name the tray's branding gives it, running
// the stand-in installed in the tray's home; stopped and removed at the end.
class EngineService {
public:
    explicit EngineService(const TrayUnderTest& tray)
        : m_name(tray.engine.substr(0, tray.engine.size() - 4) + "Svc") {
        m_services.Create(m_name, tray.home.Path() + "\\bin\\" + tray.engine);
        m_started = m_services.Start(m_name);
    }
    bool Running() const { return m_started; }

private:
    kvtest::TestServices m_services;
    std::string m_name;
    bool m_started = false;
};

// Rounds of engine deaths against a running tray program: each is asked
// about and answered Yes, every fourth gives up until the menu's Start.
void RunRestartRounds(TrayUnderTest& tray) {
    // The watch has seen the engine that start-up started: its first cycle is over.
    ASSERT_TRUE(e2e::WaitFor([&] { return tray.DebugLogCount("message ID 44 ") >= 1; }, 40000));
    const DWORD pid = tray.process.Id();
    // Catalogue look-ups of the texts of one restart, counted from here.
    const auto lookups = [&](int id) { return tray.DebugLogCount("message ID " + std::to_string(id) + " "); };
    const int asked = lookups(46), starting = lookups(41), started = lookups(42);

    // The fourth stop within minutes is one too many: the watch gives up and
    // the menu's Start brings the engine back (re-arming the watch, which then
    // asks three times again and gives up on the fourth once more).
    constexpr int kGiveUpEvery = 4;
    constexpr int kStartItem = 4;
    // Measured from the end of the first give-up round, once every path the
    // rounds take has run: a first run costs memory once (the menu's first
    // opening; under the 32-bit emulation also the code translated for it).
    constexpr int kWarmUpRounds = kGiveUpEvery;
    constexpr int kRounds = 4 * kGiveUpEvery;
    SIZE_T warmBytes = 0;
    int warmHandles = 0;
    SIZE_T lastBytes = 0;
    SIZE_T largestStep = 0;  // the largest growth from one measured round to the next
    int lastHandles = 0;
    int questions = 0;
    std::string byRound;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        tray.KillEngine();
        if (round % kGiveUpEvery == 0) {
            ASSERT_TRUE(e2e::WaitFor([&] { return tray.DebugLogCount("not restarted until Start") == round / kGiveUpEvery; }, 15000));
            EXPECT_EQ(nullptr, e2e::FindMessageBox(pid));
            ASSERT_TRUE(tray.ChooseMenuItem(kStartItem));
        } else {
            // The watch notices it and asks.
            // (A box is found a moment before its text is filled in.)
            HWND box = nullptr;
            ASSERT_TRUE(e2e::WaitFor(
                [&] {
                    box = e2e::FindMessageBox(pid);
                    return box != nullptr && e2e::MessageBoxText(box).find(kRestartQuestion) != std::string::npos;
                },
                30000))
                << (box != nullptr ? e2e::MessageBoxText(box) : "no box");
            e2e::AnswerMessageBox(box, IDYES);
            ++questions;
        }
        ASSERT_TRUE(e2e::WaitFor([&] { return tray.EngineRunning(); }, 20000));
        ASSERT_TRUE(e2e::WaitFor([&] { return e2e::FindMessageBox(pid) == nullptr; }, 5000));
        // One restart each round, by the watch after its question or by the
        // menu's Start: the tooltip went to "Starting" (message 41) and
        // "Started" (message 42) once more.
        EXPECT_TRUE(e2e::WaitFor([&] { return lookups(42) == started + round; }, 10000));
        EXPECT_EQ(starting + round, lookups(41));
        EXPECT_EQ(asked + questions, lookups(46));

        // Measured at the same point of every round, once the restart is done.
        ::Sleep(1000);
        const SIZE_T before = lastBytes;
        lastBytes = PrivateBytes(pid);
        lastHandles = HandleCount(pid);
        ASSERT_GT(lastBytes, 0u) << "private bytes cannot be read";
        if (round > kWarmUpRounds && lastBytes > before) largestStep = std::max(largestStep, lastBytes - before);
        byRound += " " + std::to_string(lastBytes / 1024) + " KiB";
        if (round == kWarmUpRounds) {
            warmBytes = lastBytes;
            warmHandles = lastHandles;
        }
    }
    // Heap and handle counts wobble a little. The program itself keeps nothing
    // per restart: what grows is the alert history (the give-up alerts, up to
    // its 200 lines) and a few bytes that the system's libraries keep per
    // question, which the 64-bit program shows as 0-12 KiB of whole pages now
    // and then. A leak of 8 KiB per restart (a box, a process's
    // memory, a thread's stack) fails over the twelve rounds measured. (The
    // 32-bit build runs under an emulator whose translated code adds memory
    // as new paths run: it keeps the wider bound, and one step of its
    // translation cache, which comes once and not per round (2 MiB once in a
    // run of twelve), is not counted: a leak grows in every round.)
    std::printf("[   INFO   ] private bytes after each round:%s\n", byRound.c_str());
    constexpr SIZE_T kAllowedGrowth = sizeof(void*) == 8 ? 96 * 1024 : 256 * 1024;
    const SIZE_T oneOff = sizeof(void*) == 8 ? 0 : largestStep;
    EXPECT_LE(lastBytes - oneOff, warmBytes + kAllowedGrowth)
        << "private bytes " << warmBytes << " -> " << lastBytes << ", largest step " << largestStep;
    EXPECT_LE(lastHandles, warmHandles + 2) << "handles " << warmHandles << " -> " << lastHandles;
}

}  // namespace

TEST(RobustWatch, AnEngineThatKeepsDyingIsRestartedOnEachYesOrStartWithoutGrowingMemoryOrHandles) {
    TrayUnderTest tray("kv robust engine");
    ASSERT_TRUE(tray.StartWith("Monitor=\"1\" IPCAlertStatus=\"0\""));
    RunRestartRounds(tray);
}

// The same rounds with the engine as a service: the watch waits on the
// service's stop notification and starts the service, each round opening and
// closing service handles that must not pile up.
TEST(RobustWatch, AnEngineServiceThatKeepsDyingIsRestartedOnEachYesOrStartWithoutGrowingMemoryOrHandles) {
    TrayUnderTest tray("kv robust engine service");
    EngineService service(tray);
    ASSERT_TRUE(service.Running());
    ASSERT_TRUE(e2e::WaitFor([&] { return tray.EngineRunning(); }, 10000));
    ASSERT_TRUE(tray.StartWith("Monitor=\"1\" IPCAlertStatus=\"0\""));
    RunRestartRounds(tray);
}
