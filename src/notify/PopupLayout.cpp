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

int ScaleForDpi(int length, int dpi) {
    // Rounded half away from zero, in integers: the same pixel on every compiler.
    const long long scaled = static_cast<long long>(length) * dpi;
    const long long half = kBaseDpi / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / kBaseDpi : -((-scaled + half) / kBaseDpi));
}

PopupMetrics GetPopupMetrics(int dpi) {
    // A density the system cannot mean (0 from a failed query) counts as 100 %.
    if (dpi <= 0) dpi = kBaseDpi;
    const PopupMetrics base;
    PopupMetrics m;
    m.dpi = dpi;
    auto scale = [dpi](int v) { return ScaleForDpi(v, dpi); };
    auto scaleRect = [&](const PopupRect& r) {
        return PopupRect{scale(r.left), scale(r.top), scale(r.right), scale(r.bottom)};
    };
    m.fullWidth = scale(base.fullWidth);
    m.fullHeight = scale(base.fullHeight);
    m.edgeGap = scale(base.edgeGap);
    m.titleHeight = scale(base.titleHeight);
    m.bottomStripTop = scale(base.bottomStripTop);
    m.border = std::max(1, scale(base.border));
    m.iconX = scale(base.iconX);
    m.iconY = scale(base.iconY);
    m.titleFontHeight = scale(base.titleFontHeight);
    m.titleText = scaleRect(base.titleText);
    // Tall enough for the font it is drawn in: top and bottom rounded on
    // their own could leave it a pixel short of the font's cell.
    m.titleText.bottom = std::max(m.titleText.bottom, m.titleText.top + m.titleFontHeight);
    m.bodyText = scaleRect(base.bodyText);
    // The same margin on both sides, inside the frame drawn over the
    // window's one-pixel system border (client coordinates start inside it).
    const int margin = scale(kBodyMargin);
    const int frameInside = m.border - kSystemBorder;
    m.bodyText.left = frameInside + margin;
    m.bodyText.right = m.fullWidth - 2 * kSystemBorder - frameInside - margin;
    return m;
}

SlideStart GetSlideStart(const PopupRect& workArea, int screenHeight) {
    return GetSlideStart(workArea, screenHeight, PopupMetrics());
}

SlideStart GetSlideStart(const PopupRect& workArea, int screenHeight, const PopupMetrics& m) {
    SlideStart start;
    PopupRect& r = start.rect;
    if (workArea.Height() != screenHeight) {
        // Taskbar at the top or the bottom: keep clear of the screen's right edge.
        r.right = workArea.right - m.edgeGap;
        r.left = r.right - m.fullWidth;
        if (workArea.top != 0) {
            start.direction = SlideDirection::Down;
            r.top = r.bottom = workArea.top;
        } else {
            start.direction = SlideDirection::Up;
            r.top = r.bottom = workArea.bottom;
        }
    } else {
        r.bottom = workArea.bottom;
        r.top = r.bottom - m.fullHeight;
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

int FullExtent(SlideDirection d, const PopupMetrics& m) { return IsVertical(d) ? m.fullHeight : m.fullWidth; }

// Moves the edge away from the taskbar by `by` pixels: outwards when positive.
void MoveOuterEdge(PopupRect& r, SlideDirection d, int by) {
    switch (d) {
    case SlideDirection::Up: r.top -= by; break;
    case SlideDirection::Down: r.bottom += by; break;
    case SlideDirection::Left: r.left -= by; break;
    case SlideDirection::Right: r.right += by; break;
    }
}

// How far the edge has moved after `steps` steps of 3 x dpi / 96 pixels,
// rounded: the steps are whole pixels but do not add up rounding errors, so
// the count of steps to the full size is the same at every density (at 96
// DPI every step is exactly 3 pixels).
int Travel(int steps, int dpi) { return ScaleForDpi(kSlideStep * steps, dpi); }

// The step that moves the edge from `travelled` pixels on: which step this is
// follows from the distance (exactly, for any distance the steps produce).
int NextStepLength(int travelled, int dpi) {
    const long long unit = static_cast<long long>(kSlideStep) * dpi;  // one step, in 1/96 pixels
    const int done = static_cast<int>((2LL * travelled * kBaseDpi + unit) / (2 * unit));
    return Travel(done + 1, dpi) - Travel(done, dpi);
}

}  // namespace

SlideStep SlideInStep(const PopupRect& rect, SlideDirection direction) {
    return SlideInStep(rect, direction, PopupMetrics());
}

SlideStep SlideOutStep(const PopupRect& rect, SlideDirection direction) {
    return SlideOutStep(rect, direction, PopupMetrics());
}

SlideStep SlideInStep(const PopupRect& rect, SlideDirection direction, const PopupMetrics& m) {
    SlideStep step{rect, SlideAction::Move};
    const int full = FullExtent(direction, m);
    const int before = Extent(rect, direction);
    const int grow = std::max(0, std::min(NextStepLength(std::max(0, before), m.dpi), full - before));
    MoveOuterEdge(step.rect, direction, grow);
    if (before <= 0)
        step.action = SlideAction::Show;
    else if (Extent(step.rect, direction) >= full)
        step.action = SlideAction::FullyOut;
    return step;
}

SlideStep SlideOutStep(const PopupRect& rect, SlideDirection direction, const PopupMetrics& m) {
    SlideStep step{rect, SlideAction::Move};
    const int before = Extent(rect, direction);
    // Counted from the full size back, so the way out mirrors the way in.
    const int travelled = std::max(0, FullExtent(direction, m) - before);
    const int shrink = std::max(0, std::min(NextStepLength(travelled, m.dpi), before));
    MoveOuterEdge(step.rect, direction, -shrink);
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
