#include "notify/PopupLayout.h"

#include <algorithm>
#include <vector>

namespace popup {

KindAndMessage SplitKindWord(const std::string& text) {
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos) return {std::string(), text};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string FormatBody(const std::string& message) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type lf = message.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(message.substr(start));
            break;
        }
        lines.push_back(message.substr(start, lf - start));
        start = lf + 1;
    }

    const std::size_t n = lines.size();
    std::string body;
    // The body holds six lines; one or two lines sit one line lower so that a
    // short notice does not hug the title bar.
    if (n <= 2) body += '\n';
    const std::size_t kept = std::min<std::size_t>(n - 1, kMaxBodyLines - 1);
    for (std::size_t i = 0; i < kept; ++i) {
        body += lines[i];
        body += '\n';
    }
    body += lines.back();
    return body;
}

SlideStart GetSlideStart(const PopupRect& workArea, int screenHeight) {
    SlideStart start;
    PopupRect& r = start.rect;
    if (workArea.Height() != screenHeight) {
        // Taskbar at the top or the bottom: keep clear of the screen's right edge.
        r.right = workArea.right - 2;
        r.left = r.right - kFullWidth;
        if (workArea.top != 0) {
            start.direction = SlideDirection::Down;
            r.top = r.bottom = workArea.top;
        } else {
            start.direction = SlideDirection::Up;
            r.top = r.bottom = workArea.bottom;
        }
    } else {
        r.bottom = workArea.bottom;
        r.top = r.bottom - kFullHeight;
        if (workArea.left != 0) {
            start.direction = SlideDirection::Right;
            r.left = r.right = workArea.left;
        } else {
            start.direction = SlideDirection::Left;
            r.left = r.right = workArea.right;
        }
    }
    return start;
}

namespace {

bool IsVertical(SlideDirection d) { return d == SlideDirection::Up || d == SlideDirection::Down; }

int Extent(const PopupRect& r, SlideDirection d) { return IsVertical(d) ? r.Height() : r.Width(); }

int FullExtent(SlideDirection d) { return IsVertical(d) ? kFullHeight : kFullWidth; }

// Moves the edge away from the taskbar by `by` pixels: outwards when positive.
void MoveOuterEdge(PopupRect& r, SlideDirection d, int by) {
    switch (d) {
    case SlideDirection::Up: r.top -= by; break;
    case SlideDirection::Down: r.bottom += by; break;
    case SlideDirection::Left: r.left -= by; break;
    case SlideDirection::Right: r.right += by; break;
    }
}

}  // namespace

SlideStep SlideInStep(const PopupRect& rect, SlideDirection direction) {
    SlideStep step{rect, SlideAction::Move};
    const int before = Extent(rect, direction);
    const int grow = std::max(0, std::min(kSlideStep, FullExtent(direction) - before));
    MoveOuterEdge(step.rect, direction, grow);
    if (before <= 0)
        step.action = SlideAction::Show;
    else if (Extent(step.rect, direction) >= FullExtent(direction))
        step.action = SlideAction::FullyOut;
    return step;
}

SlideStep SlideOutStep(const PopupRect& rect, SlideDirection direction) {
    SlideStep step{rect, SlideAction::Move};
    const int before = Extent(rect, direction);
    MoveOuterEdge(step.rect, direction, -std::max(0, std::min(kSlideStep, before)));
    if (Extent(step.rect, direction) <= 0) step.action = SlideAction::Gone;
    return step;
}

PopupRgb GetKindTint(const std::string& kind) {
    if (kind == "ERROR") return {255, 167, 167};
    if (kind == "WARNING") return {255, 255, 204};
    if (kind == "INFO") return {202, 225, 255};
    if (kind == "SUCCESS") return {193, 255, 193};
    return {229, 236, 249};
}

PopupRgb GetTitleColour(int red, int green, int blue) {
    return {static_cast<unsigned char>(red & 0xFF), static_cast<unsigned char>(green & 0xFF),
            static_cast<unsigned char>(blue & 0xFF)};
}

}  // namespace popup
