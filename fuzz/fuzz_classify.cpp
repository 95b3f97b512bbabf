// The classification of a service text, fed the way the pipe reader hands texts
// on: reads of at most 511 bytes, each zero-terminated behind its bytes.
//
// Input: the bytes the service wrote; a write longer than 511 bytes arrives as
// several reads.
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "notify/DispatchRules.h"

namespace {

constexpr size_t kReadSize = 511;

void CheckOneRead(const char* read, size_t length)
{
    const ServiceMessageKind kind = ClassifyServiceMessage(read, length);
    const bool empty = length == 0 || read[0] == '\0';
    FUZZ_CHECK((kind == ServiceMessageKind::Ignored) == empty);
    if (empty)
        return;

    // Byte-wise over exactly three bytes: the code's zero terminator is part of
    // the comparison, so "44" never matches.
    const bool three = length >= 3;
    FUZZ_CHECK((kind == ServiceMessageKind::AskCloseOutlook) == (three && std::memcmp(read, "441", 3) == 0));
    FUZZ_CHECK((kind == ServiceMessageKind::RestartOutlook) == (three && std::memcmp(read, "442", 3) == 0));
    FUZZ_CHECK((kind == ServiceMessageKind::CloseFailed) == (three && std::memcmp(read, "446", 3) == 0));

    if (kind == ServiceMessageKind::Alert) {
        const std::string alert = AlertText(read);
        FUZZ_CHECK(!alert.empty() && alert.size() <= length);
        FUZZ_CHECK(alert.find('\0') == std::string::npos);
        FUZZ_CHECK(std::memcmp(alert.data(), read, alert.size()) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t offset = 0;
    do {
        const size_t length = std::min(kReadSize, size - offset);
        // Exactly the bytes read and the terminator, so that the sanitizer sees
        // any look past them.
        char* read = new char[length + 1];
        if (length)
            std::memcpy(read, data + offset, length);
        read[length] = '\0';
        CheckOneRead(read, length);
        delete[] read;
        offset += length;
    } while (offset < size);
    return 0;
}
