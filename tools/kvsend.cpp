// kvsend: writes a text into the tray program's service-message pipe, as the
// backup service does. For tests, the demo and support staff.
//
//   kvsend [--pipe=NAME] TEXT...    the words of TEXT joined by single spaces
//   kvsend [--pipe=NAME]            the whole of standard input
//
// NAME is a full pipe name (\\.\pipe\X) or just X; default Kelvane_Message.
// The text goes out in one write; the pipe reader takes at most 511 bytes at a
// time, so a longer text arrives as several texts.
// Exit codes: 0 written, 1 pipe not reachable, 2 write failed, 3 usage.
#include "framework/Handles.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string FullPipeName(const std::string& name)
{
    if (name.rfind("\\\\", 0) == 0) return name;
    return "\\\\.\\pipe\\" + name;
}

std::string ReadStandardInput()
{
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0) text.append(chunk, got);
    return text;
}

// Opens the pipe. Waits up to 10 seconds while every instance is busy, and
// up to a second while there is none (the server between two instances, or
// just starting); after that nobody serves the pipe.
UniqueFile OpenPipe(const std::string& name)
{
    const DWORD start = ::GetTickCount();
    for (;;) {
        UniqueFile pipe(::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) return pipe;
        const DWORD error = ::GetLastError();
        const DWORD waited = ::GetTickCount() - start;
        if (error == ERROR_PIPE_BUSY && waited < 10000) {
            ::WaitNamedPipeA(name.c_str(), 1000);
        } else if (error == ERROR_FILE_NOT_FOUND && waited < 1000) {
            ::Sleep(50);
        } else {
            ::SetLastError(error);
            return pipe;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::string pipeName = "Kelvane_Message";
    std::string text;
    bool haveText = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strncmp(arg, "--pipe=", 7) == 0) {
            pipeName = arg + 7;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "/?") == 0) {
            std::fprintf(stderr, "usage: kvsend [--pipe=NAME] [TEXT...]  (no TEXT: standard input)\n");
            return 3;
        } else {
            if (haveText) text += ' ';
            text += arg;
            haveText = true;
        }
    }
    if (!haveText) text = ReadStandardInput();

    const std::string name = FullPipeName(pipeName);
    UniqueFile pipe = OpenPipe(name);
    if (!pipe) {
        std::fprintf(stderr, "kvsend: cannot open %s (error %lu)\n", name.c_str(), ::GetLastError());
        return 1;
    }
    DWORD written = 0;
    if (!text.empty() &&
        (!::WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
         written != text.size())) {
        std::fprintf(stderr, "kvsend: write to %s failed (error %lu)\n", name.c_str(), ::GetLastError());
        return 2;
    }
    // Let the reader take everything before our end goes away.
    ::FlushFileBuffers(pipe.get());
    return 0;
}
