#pragma once
// Everything the popup message window decides without asking the system: how a
// text is split and laid out, where the window starts and which way it slides,
// one step of the slide, and the colours. CMsgWnd only applies the results.
#include <string>

namespace popup {

// The popup's outer size in pixels, border included.
constexpr int kFullWidth = 200;
constexpr int kFullHeight = 145;
// Pixels per animation step and the pause between steps.
constexpr int kSlideStep = 3;
constexpr int kStepIntervalMs = 10;
// How long the fully extended window stays.
constexpr int kDisplayTimeMs = 5000;
// At most this many lines reach the body: the first six and the last.
constexpr int kMaxBodyLines = 7;
// The screen density every length above is given for (100 % scaling).
constexpr int kBaseDpi = 96;

// A rectangle in screen pixels; right and bottom are exclusive, as in Win32.
struct PopupRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PopupRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// The way the window grows out of the taskbar's edge.
enum class SlideDirection : char { Up = 'U', Down = 'D', Left = 'L', Right = 'R' };

// A service text is "KIND:message"; the kind word is never shown.
struct KindAndMessage {
    std::string kind;     // empty when the text has no colon
    std::string message;  // everything after the first colon, or the whole text
};
KindAndMessage SplitKindWord(const std::string& text);

// Lays a message out for a body of six lines: short messages (one or two lines)
// get one blank line above them; of a longer message lines 1 to 6 and the last
// line are kept.
std::string FormatBody(const std::string& message);

// Where the zero-size window starts and which way it grows. A work area shorter
// than the screen means the taskbar is at the top or the bottom; otherwise it is
// at a side (or hidden) and the window grows sideways.
struct SlideStart {
    PopupRect rect;
    SlideDirection direction = SlideDirection::Up;
};
SlideStart GetSlideStart(const PopupRect& workArea, int screenHeight);

// A length given for 96 DPI at `dpi`, rounded to the nearest pixel.
int ScaleForDpi(int length, int dpi);

// Every length of the popup at one screen density: the classic ones at 96
// DPI, each multiplied by dpi / 96 and rounded elsewhere. Rectangles are in
// the window's client coordinates, as the paint uses them.
struct PopupMetrics {
    int dpi = kBaseDpi;
    int fullWidth = kFullWidth;
    int fullHeight = kFullHeight;
    int edgeGap = 2;           // between the window and the work area's right edge
    int titleHeight = 20;      // the title bar strip
    int bottomStripTop = 135;  // where the bottom strip in the title colour starts
    int border = 1;            // the frame drawn in the title colour
    int iconX = 2;             // the title icon's top left corner
    int iconY = 2;
    int titleFontHeight = 15;  // cell height of the bold title font
    // At least titleFontHeight tall at every density.
    PopupRect titleText{1, 2, 199, 17};
    // The body text keeps kBodyMargin x dpi / 96 pixels from the frame on
    // either side instead of touching it.
    PopupRect bodyText{4, 22, 194, 133};
};
// The window's own border (WS_BORDER), which the frame is painted over.
constexpr int kSystemBorder = 1;
constexpr int kBodyMargin = 4;
PopupMetrics GetPopupMetrics(int dpi);

// The same at a given density: the slide keeps its 49 and 67 steps (and so its
// time) at every scale, each step 3 x dpi / 96 pixels as near as whole pixels
// allow, the gap and the size scaled.
SlideStart GetSlideStart(const PopupRect& workArea, int screenHeight, const PopupMetrics& metrics);

// What the window does after one step.
enum class SlideAction {
    Show,      // first step in: place the window topmost, show it, don't activate it
    Move,      // place the window at the new rectangle
    FullyOut,  // place it at its full size; the sliding stops and the display time starts
    Gone,      // slide-out finished: hide the window, the popup is closed
};
struct SlideStep {
    PopupRect rect;
    SlideAction action = SlideAction::Move;
};
// One step of the slide-in (timer 100) and of the slide-out (timer 102). The
// moving edge never passes the full size nor the zero size, so the last step in
// lands exactly on 200 x 145 and the last step out exactly on zero.
SlideStep SlideInStep(const PopupRect& rect, SlideDirection direction);
SlideStep SlideOutStep(const PopupRect& rect, SlideDirection direction);
SlideStep SlideInStep(const PopupRect& rect, SlideDirection direction, const PopupMetrics& metrics);
SlideStep SlideOutStep(const PopupRect& rect, SlideDirection direction, const PopupMetrics& metrics);

struct PopupRgb {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    bool operator==(const PopupRgb& o) const { return red == o.red && green == o.green && blue == o.blue; }
};
// The body tint for a kind word (compared case-sensitively): ERROR, WARNING,
// INFO, SUCCESS, and a neutral tint for anything else.
PopupRgb GetKindTint(const std::string& kind);
// The branding's popup colour; each configured value counts by its low 8 bits.
PopupRgb GetTitleColour(int red, int green, int blue);

}  // namespace popup
