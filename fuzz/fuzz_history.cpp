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
    std::deque<HistoryEntry> entries;
    if (!ParseHistory(content, entries)) {
        FUZZ_CHECK(entries.empty());  // a refused file leaves the caller's list alone
        return 0;
    }
    FUZZ_CHECK(entries.size() <= kHistoryLimit);

    const std::string written = FormatHistory(entries);
    std::deque<HistoryEntry> again;
    FUZZ_CHECK(ParseHistory(written, again));
    FUZZ_CHECK(again == entries);
    FUZZ_CHECK(FormatHistory(again) == written);

    AlertHistory history;
    history.Load(entries);
    history.Add(std::vector<HistoryEntry>(entries.begin(), entries.end()));
    FUZZ_CHECK(history.Entries().size() <= kHistoryLimit);
    FUZZ_CHECK(history.Unseen() <= history.Entries().size());
    return 0;
}
