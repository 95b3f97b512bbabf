#include "alerts/AlertAttention.h"

#include <algorithm>

namespace alerts {

namespace {

Attention AttentionOf(Kind kind) {
    switch (kind) {
        case Kind::Error: return Attention::Error;
        case Kind::Warning: return Attention::Warning;
        default: return Attention::None;
    }
}

bool SeenBy(const HistoryEntry& entry, std::int64_t seenUtc, const LocalToUtcFn& toUtc) {
    if (seenUtc <= 0) return false;
    CivilTime local;
    std::int64_t utc = 0;
    if (!ParseCivilTime(entry.time, local) || !toUtc || !toUtc(local, utc)) return false;
    return utc <= seenUtc;
}

}  // namespace

AttentionState DecideAttention(const std::deque<HistoryEntry>& entries, std::int64_t seenUtc, std::int64_t nowUtc,
                               const LocalToUtcFn& toUtc) {
    if (seenUtc > nowUtc) seenUtc = 0;
    // A SUCCESS ends whatever came before it, whatever the clock said.
    std::size_t start = 0;
    for (std::size_t i = entries.size(); i > 0; --i) {
        if (entries[i - 1].kind == Kind::Success) {
            start = i;
            break;
        }
    }
    AttentionState state;
    for (std::size_t i = start; i < entries.size(); ++i) {
        const Attention level = AttentionOf(entries[i].kind);
        if (level == Attention::None || level < state.level || SeenBy(entries[i], seenUtc, toUtc)) continue;
        state.level = level;
        state.cause = entries[i];
    }
    return state;
}

std::string AttentionTimeText(const std::string& entryTime, const CivilTime& nowLocal) {
    CivilTime t;
    if (!ParseCivilTime(entryTime, t)) return entryTime;
    const std::string text = FormatCivilTime(t);  // YYYY-MM-DDTHH:MM:SS
    const bool today = t.year == nowLocal.year && t.month == nowLocal.month && t.day == nowLocal.day;
    return today ? text.substr(11, 5) : text.substr(0, 10) + " " + text.substr(11, 5);
}

std::string FillAttentionLine(const std::string& pattern, const std::string& time, const std::string& message) {
    std::string flat = message;
    for (char& c : flat)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    static const std::string kTime = "$TIME", kMessage = "$MESSAGE";
    std::string line;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, kMessage.size(), kMessage) == 0) {
            line += flat;
            i += kMessage.size();
        } else if (pattern.compare(i, kTime.size(), kTime) == 0) {
            line += time;
            i += kTime.size();
        } else {
            line += pattern[i++];
        }
    }
    return line;
}

bool LaterUtcOfLocal(const CivilTime& local, const LocalToUtcFn& toUtc, const UtcToLocalFn& fromUtc,
                     std::int64_t& utc) {
    if (!toUtc || !toUtc(local, utc)) return false;
    // Daylight saving moves the clock by an hour: the repeated hour's later
    // moment lies that far after the earlier one and reads the same.
    constexpr std::int64_t kShift = 3600;
    if (fromUtc) {
        const CivilTime later = fromUtc(utc + kShift);
        if (FormatCivilTime(later) == FormatCivilTime(local)) utc += kShift;
    }
    return true;
}

std::size_t Utf8Cut(const std::string& text, std::size_t maxBytes) {
    if (maxBytes >= text.size()) return text.size();
    std::size_t n = maxBytes;
    // Back over continuation bytes to the start of the character that does not fit.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

std::size_t LeadByteCut(const std::string& text, std::size_t maxBytes,
                        const std::function<bool(unsigned char)>& isLead) {
    if (maxBytes >= text.size()) return text.size();
    // A trail byte can look like a lead byte: only a walk from the start tells them apart.
    std::size_t i = 0;
    while (i < maxBytes) {
        const std::size_t width = isLead && isLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + width > maxBytes) break;
        i += width;
    }
    return i;
}

std::string ComposeAttentionTip(const std::string& first, const std::string& second, std::size_t limit,
                                const CharCutFn& cut) {
    static const std::string kEllipsis = "...";
    // The first line cut as the classic tooltip cuts it, on a whole character.
    std::string tip = first.substr(0, cut ? std::min(cut(first, limit), limit) : limit);
    if (second.empty() || tip.size() + 1 >= limit) return tip;
    const std::size_t room = limit - tip.size() - 1;
    if (second.size() <= room) return tip + "\n" + second;
    if (room <= kEllipsis.size()) return tip;
    const std::size_t want = room - kEllipsis.size();
    const std::size_t keep = cut ? std::min(cut(second, want), want) : want;
    if (keep == 0) return tip;
    return tip + "\n" + second.substr(0, keep) + kEllipsis;
}

}  // namespace alerts
