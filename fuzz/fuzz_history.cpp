// The alert history file: what was read back is written out the same way and
// reads back equal; nothing is ever kept past the bound.
//
// Input: the file's bytes as read (binary).
#include <deque>
#include <string>

#include "FuzzSupport.h"
#include "alerts/AlertHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace alerts;
    const std::string content(reinterpret_cast<const char*>(data), size);
    // The caller's list holds an entry already: a refused file leaves it as it
    // was (an empty list could not show a refusal that cleared it).
    const HistoryEntry before{"2001-02-03T04:05:06", Kind::Error, Fate::Shown, "already here"};
    std::deque<HistoryEntry> entries{before};
    if (!ParseHistory(content, entries)) {
        FUZZ_CHECK(entries.size() == 1 && entries.front() == before);
        return 0;
    }
    FUZZ_CHECK(entries.size() <= kHistoryLimit);

    const std::string written = FormatHistory(entries);
    std::deque<HistoryEntry> again;
    FUZZ_CHECK(ParseHistory(written, again));
    FUZZ_CHECK(again == entries);
    FUZZ_CHECK(FormatHistory(again) == written);
    return 0;
}
