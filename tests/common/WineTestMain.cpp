// main() of the test programs that run under Wine. Besides running the tests
// it makes a stuck or crashing test name itself in the log: a test that runs
// longer than KV_TEST_LIMIT seconds (default 600) ends the program with the
// test's name printed, and a crash prints the test's name and the exception
// before Wine's debugger adds its backtrace.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

CRITICAL_SECTION g_lock;
std::string g_current;       // the running test, "" between tests
ULONGLONG g_startedAt = 0;   // GetTickCount64 at its start
ULONGLONG g_limitMs = 600000;

std::string CurrentTest() {
    ::EnterCriticalSection(&g_lock);
    std::string name = g_current;
    ::LeaveCriticalSection(&g_lock);
    return name;
}

class TestClock : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& info) override {
        ::EnterCriticalSection(&g_lock);
        g_current = std::string(info.test_suite_name()) + "." + info.name();
        g_startedAt = ::GetTickCount64();
        ::LeaveCriticalSection(&g_lock);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        ::EnterCriticalSection(&g_lock);
        g_current.clear();
        ::LeaveCriticalSection(&g_lock);
    }
};

DWORD WINAPI Watchdog(void*) {
    for (;;) {
        ::Sleep(1000);
        ::EnterCriticalSection(&g_lock);
        const bool hung = !g_current.empty() && ::GetTickCount64() - g_startedAt > g_limitMs;
        const std::string name = g_current;
        ::LeaveCriticalSection(&g_lock);
        if (hung) {
            std::printf("\n[  HUNG   ] %s ran longer than %llu s: the test program ends here\n", name.c_str(),
                        g_limitMs / 1000);
            std::fflush(stdout);
            ::TerminateProcess(::GetCurrentProcess(), 3);
        }
    }
}

LONG WINAPI NameTheCrash(EXCEPTION_POINTERS* info) {
    std::printf("\n[ CRASHED ] %s: exception 0x%08lx at %p\n", CurrentTest().c_str(),
                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                info->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    return EXCEPTION_CONTINUE_SEARCH;  // on to the debugger's backtrace
}

}  // namespace

int main(int argc, char** argv) {
    ::InitializeCriticalSection(&g_lock);
    if (const char* limit = std::getenv("KV_TEST_LIMIT")) {
        const unsigned long long seconds = std::strtoull(limit, nullptr, 10);
        if (seconds > 0) g_limitMs = seconds * 1000;
    }
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new TestClock);
    ::SetUnhandledExceptionFilter(NameTheCrash);
    ::CloseHandle(::CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
    return RUN_ALL_TESTS();
}
