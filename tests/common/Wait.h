#pragma once
// The bounded waits of every test under Wine: poll a condition until it holds
// or a deadline passes. Never a bare sleep for "long enough": a loaded machine
// (or 32-bit Wine under emulation) makes any fixed time too short.
#include "framework/Win.h"

#include <functional>

namespace kvtest {

// Checks cond every pollMs until it holds or timeoutMs have passed; looks once
// more at the deadline, so a condition that came during the last pause counts.
inline bool WaitUntil(const std::function<bool()>& cond, DWORD timeoutMs = 10000, DWORD pollMs = 50) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (cond()) return true;
        if (::GetTickCount64() >= end) return cond();
        ::Sleep(pollMs);
    }
}

// The same for a thread that owns windows or hooks: runs its messages while it
// waits, checking `done` before every message. True when `done` held.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() >= end) return done();
        MSG msg;
        if (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        } else {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
    }
    return true;
}

}  // namespace kvtest
