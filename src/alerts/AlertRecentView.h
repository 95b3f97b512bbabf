#pragma once
// What the Recent alerts window decides without the system: where it opens
// for a work area and a DPI, and which lines stay chosen (selected, focused,
// at the top) when the history it shows changes under the user.
#include <vector>

#include "alerts/AlertHistory.h"

namespace alerts {

// The window's size at the classic density (96 DPI).
constexpr int kRecentWidth = 640, kRecentHeight = 380;

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// The classic size scaled to `dpi`, no larger than the work area, in the
// middle of it.
WindowPlace PlaceRecentWindow(int workLeft, int workTop, int workRight, int workBottom, unsigned dpi);

// The lines the user has chosen, as rows of the list (newest first).
struct LineChoice {
    std::vector<int> selected;
    int focused = -1;
    int top = 0;    // the first line in view
    int mark = -1;  // where a Shift+click or Shift+arrow range starts
};

// The same lines in the list after a change. A line is the same alert when
// its time, kind and text are, and it is as many equal ones from the oldest
// (new alerts come at the newest end; what became of a popup may still be
// written). Lines no longer there drop out of the choice. The first line in
// view stays the same line, except at the very top, which stays the top so
// that new alerts come into view.
LineChoice CarryLineChoice(const std::vector<HistoryEntry>& before, const LineChoice& chosen,
                           const std::vector<HistoryEntry>& after);

}  // namespace alerts
