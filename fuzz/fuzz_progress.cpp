// The progress file of an update: the updater's program name from its second
// line.
//
// Input: the file's bytes after a text-mode read.
#include <string>

#include "FuzzSupport.h"
#include "control/ProgressFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string name = UpdaterNameFromProgress(content);

    // A file name: nothing of a folder or of another line.
    FUZZ_CHECK(name.find('\\') == std::string::npos);
    FUZZ_CHECK(name.find('\n') == std::string::npos);

    const std::string::size_type firstEnd = content.find('\n');
    if (firstEnd == std::string::npos) {
        // Fewer than two lines: no name, so no process can match.
        FUZZ_CHECK(name.empty());
        return 0;
    }
    // Only the first two lines count: the program reads no further.
    const std::string::size_type secondEnd = content.find('\n', firstEnd + 1);
    if (secondEnd != std::string::npos)
        FUZZ_CHECK(UpdaterNameFromProgress(content.substr(0, secondEnd + 1)) == name);
    // The name is the end of the second line (its line end aside).
    std::string second = content.substr(firstEnd + 1, secondEnd == std::string::npos ? std::string::npos
                                                                                    : secondEnd - firstEnd - 1);
    if (!second.empty() && second.back() == '\r')
        second.pop_back();
    FUZZ_CHECK(second.size() >= name.size() && second.compare(second.size() - name.size(), name.size(), name) == 0);
    return 0;
}
