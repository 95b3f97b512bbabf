#pragma once
// Names the calling thread for debuggers and for the system's own listings
// (Wine passes the name on to the Linux thread, where the benchmark reads it).
// Windows before 10 has no thread names: there this does nothing.
#include "framework/Win.h"

inline void NameThisThread(const wchar_t* name)
{
    using DescribeFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto describe = [] {
        HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
        return kernel ? reinterpret_cast<DescribeFn>(
                            reinterpret_cast<void*>(::GetProcAddress(kernel, "SetThreadDescription")))
                      : nullptr;
    }();
    if (describe) describe(::GetCurrentThread(), name);
}
