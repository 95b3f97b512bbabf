#pragma once
// Shared by the fuzz targets: a property check that fails like a crash, the
// split of one input into several texts, and a scratch folder to run in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// A property that holds for every input. A failure aborts, so libFuzzer keeps
// the input as a crash and the run fails, as it does for a sanitizer report.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, \
                         #condition);                                                          \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace fuzz {

// Several texts travel in one input, separated by this line. It is plain text so
// that the seed files stay readable and editable.
constexpr char kPartMarker[] = "\n--8<--\n";

// The input's texts in order; at most maxParts of them, the last one taking the
// rest of the input, markers included. Fewer markers give fewer parts: a target
// treats a missing part as "no such file".
inline std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t maxParts)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string marker(kPartMarker);
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    while (parts.size() + 1 < maxParts) {
        const std::string::size_type at = input.find(marker, from);
        if (at == std::string::npos)
            break;
        parts.push_back(input.substr(from, at - from));
        from = at + marker.size();
    }
    parts.push_back(input.substr(from));
    return parts;
}

// Moves the process into a new empty folder under the temporary folder, removed
// again at normal exit. The loader reads .\conf and writes KVTray_Debug.txt
// relative to the current folder; neither may touch the folder the fuzzer was
// started in. libFuzzer reads its corpus folders and writes its findings only
// after this, so relative paths among its arguments are made absolute first.
inline void EnterScratchFolder(int* argc, char*** argv)
{
    char started[4096];
    if (!::getcwd(started, sizeof started)) {
        std::perror("kvfuzz: current folder");
        std::abort();
    }
    static std::vector<std::string> absolute;
    absolute.reserve(*argc);
    static const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    for (int i = 1; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        std::string::size_type pathAt = std::string::npos;
        if (arg.empty() || arg[0] != '-') {
            pathAt = 0;
        } else {
            for (const char* flag : pathFlags) {
                const std::string prefix(flag);
                if (arg.compare(0, prefix.size(), prefix) == 0)
                    pathAt = prefix.size();
            }
        }
        if (pathAt == std::string::npos || pathAt >= arg.size() || arg[pathAt] == '/')
            continue;
        arg.insert(pathAt, std::string(started) + "/");
        absolute.push_back(arg);
        (*argv)[i] = &absolute.back()[0];
    }

    static std::string folder;
    const char* tmp = std::getenv("TMPDIR");
    folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvfuzz.XXXXXX";
    if (!::mkdtemp(&folder[0]) || ::chdir(folder.c_str()) != 0) {
        std::perror("kvfuzz: scratch folder");
        std::abort();
    }
    std::atexit([] {
        std::remove((folder + "/KVTray_Debug.txt").c_str());
        ::rmdir(folder.c_str());
    });
}

// Whether a file exists in the current folder.
inline bool FileExists(const char* name)
{
    struct stat info;
    return ::stat(name, &info) == 0;
}

}  // namespace fuzz
