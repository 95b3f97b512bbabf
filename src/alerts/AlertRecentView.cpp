#include "alerts/AlertRecentView.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

namespace alerts {

namespace {

using LineKey = std::tuple<std::string, Kind, std::string, int>;

std::vector<LineKey> KeysOf(const std::vector<HistoryEntry>& newestFirst) {
    std::vector<LineKey> keys(newestFirst.size());
    std::map<std::tuple<std::string, Kind, std::string>, int> seen;
    for (std::size_t i = newestFirst.size(); i-- > 0;) {
        const HistoryEntry& e = newestFirst[i];
        keys[i] = LineKey{e.time, e.kind, e.text, seen[{e.time, e.kind, e.text}]++};
    }
    return keys;
}

int Scaled(int length, unsigned dpi) {
    return static_cast<int>((static_cast<long long>(length) * dpi + 48) / 96);
}

}  // namespace

WindowPlace PlaceRecentWindow(int workLeft, int workTop, int workRight, int workBottom, unsigned dpi) {
    WindowPlace place;
    place.width = std::max(0, std::min(Scaled(kRecentWidth, dpi), workRight - workLeft));
    place.height = std::max(0, std::min(Scaled(kRecentHeight, dpi), workBottom - workTop));
    place.x = workLeft + ((workRight - workLeft) - place.width) / 2;
    place.y = workTop + ((workBottom - workTop) - place.height) / 2;
    return place;
}

LineChoice CarryLineChoice(const std::vector<HistoryEntry>& before, const LineChoice& chosen,
                           const std::vector<HistoryEntry>& after) {
    const std::vector<LineKey> old = KeysOf(before);
    std::map<LineKey, int> now;
    const std::vector<LineKey> keys = KeysOf(after);
    for (std::size_t i = 0; i < keys.size(); ++i) now.emplace(keys[i], static_cast<int>(i));
    auto carry = [&](int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= old.size()) return -1;
        const auto it = now.find(old[row]);
        return it == now.end() ? -1 : it->second;
    };
    LineChoice result;
    for (int row : chosen.selected)
        if (const int moved = carry(row); moved >= 0) result.selected.push_back(moved);
    std::sort(result.selected.begin(), result.selected.end());
    result.focused = carry(chosen.focused);
    result.mark = carry(chosen.mark);
    result.top = chosen.top > 0 ? std::max(0, carry(chosen.top)) : 0;
    return result;
}

}  // namespace alerts
