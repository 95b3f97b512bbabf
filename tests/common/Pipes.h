#pragma once
// The client side of a named pipe, as the backup service writes into the
// tray program's pipe: one open that waits while the server is between
// instances, and one write of the whole text.
#include "framework/Win.h"

#include <string>

#include "Wait.h"
#include "framework/Handles.h"

namespace kvtest {

// A client end of the pipe; waits while every instance is busy or the name
// is missing, up to timeoutMs. Empty when it did not open.
inline UniqueFile OpenPipeClient(const std::string& name, DWORD access = GENERIC_WRITE, DWORD timeoutMs = 10000,
                                 DWORD pollMs = 50) {
    UniqueFile pipe;
    WaitUntil(
        [&] {
            pipe = UniqueFile(::CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!pipe && ::GetLastError() == ERROR_PIPE_BUSY) ::WaitNamedPipeA(name.c_str(), 100);
            return static_cast<bool>(pipe);
        },
        timeoutMs, pollMs);
    return pipe;
}

// Opens the pipe for writing; busy instances are waited for, a missing pipe
// is counted in missing and tried again (until WaitUntil's default limit).
inline UniqueFile OpenPipeClientCounting(const std::string& name, int& missing) {
    UniqueFile pipe;
    WaitUntil([&] {
        pipe = UniqueFile(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) return true;
        const DWORD error = ::GetLastError();
        if (error == ERROR_PIPE_BUSY) ::WaitNamedPipeA(name.c_str(), 1000);
        if (error == ERROR_FILE_NOT_FOUND) ++missing;
        return false;
    });
    return pipe;
}

// One write of all of data; true when every byte went out.
inline bool WritePipe(HANDLE pipe, const std::string& data) {
    DWORD written = 0;
    return ::WriteFile(pipe, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
}

}  // namespace kvtest
