#pragma once
// Whether something in the alert history still needs the user's attention,
// and the tooltip line that says what. Portable: the history, the moment the
// user last looked at it and the clock are passed in, and the conversion of
// an entry's local time to UTC stays with the system.
//
// Attention is the most severe kind among the ERROR and WARNING entries
// recorded after the later of the last SUCCESS entry and the moment the user
// last opened the Recent alerts window. Being derived from the history and a
// stored moment, it survives a restart and is the same in every copy.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "alerts/AlertHistory.h"
#include "alerts/AlertTime.h"

namespace alerts {

// Ordered by severity: a larger value needs more attention.
enum class Attention { None = 0, Warning = 1, Error = 2 };

struct AttentionState {
    Attention level = Attention::None;
    // The newest entry of that kind (the one the tooltip names); empty for None.
    HistoryEntry cause;
};

// An entry's local time ("YYYY-MM-DDTHH:MM:SS") as UTC seconds; false when
// it cannot be converted.
using LocalToUtcFn = std::function<bool(const CivilTime& local, std::int64_t& utc)>;
// UTC seconds as the local time they name.
using UtcToLocalFn = std::function<CivilTime(std::int64_t utc)>;

// A local time in the hour that repeats when daylight saving ends names two
// moments an hour apart; the later one is taken, so that an entry recorded
// after the user looked is never taken for one from before (a mark too many
// is cleared by opening the window, a missing one hides a failure). False
// when toUtc cannot convert it.
bool LaterUtcOfLocal(const CivilTime& local, const LocalToUtcFn& toUtc, const UtcToLocalFn& fromUtc,
                     std::int64_t& utc);

// seenUtc: when the user last opened the Recent alerts window (UTC seconds,
// 0 for never). An entry of that very second counts as seen: the window was
// on screen and listed it. A moment later than nowUtc (the clock was set
// back since) cannot be trusted and counts as never, and so does an entry
// whose time cannot be converted: a mark too many is cleared by opening the
// window, a missing one hides a failure.
AttentionState DecideAttention(const std::deque<HistoryEntry>& entries, std::int64_t seenUtc, std::int64_t nowUtc,
                               const LocalToUtcFn& toUtc);

// When an entry was recorded, as the tooltip says it: "HH:MM" on the day of
// nowLocal, "YYYY-MM-DD HH:MM" on any other day.
std::string AttentionTimeText(const std::string& entryTime, const CivilTime& nowLocal);

// The tooltip's second line from its catalogue text: $TIME and $MESSAGE
// replaced in one pass (a message that holds "$TIME" stays as it is), and
// line ends and tabs of the message made spaces, so it stays one line.
std::string FillAttentionLine(const std::string& pattern, const std::string& time, const std::string& message);

// How many bytes of the start of text, at most maxBytes, end on a whole
// character of the code page the text is in.
using CharCutFn = std::function<std::size_t(const std::string& text, std::size_t maxBytes)>;
// UTF-8: never between a lead byte and its continuation bytes.
std::size_t Utf8Cut(const std::string& text, std::size_t maxBytes);
// A double-byte code page: never after a lead byte (isLead) without its trail byte.
std::size_t LeadByteCut(const std::string& text, std::size_t maxBytes, const std::function<bool(unsigned char)>& isLead);

// The tooltip: the classic first line as it is, and the second line after a
// line feed, cut with "..." so that the whole fits `limit` bytes (the shell
// record's 127) and no character of it is cut in half (cut; bytes when
// empty). With no second line, or no room for a character of it and the
// "...", the first line alone, cut to the limit as the classic tooltip is.
std::string ComposeAttentionTip(const std::string& first, const std::string& second, std::size_t limit,
                                const CharCutFn& cut = CharCutFn());

}  // namespace alerts
