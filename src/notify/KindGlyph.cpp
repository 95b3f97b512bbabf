#include "notify/KindGlyph.h"

#include <algorithm>
#include <initializer_list>

#include "framework/Handles.h"

namespace {

// The glyphs are designed on a 16-unit square.
constexpr int kDesignUnits = 16;

}  // namespace

void DrawKindGlyph(HDC dc, int left, int top, int size, const std::string& kindWord, COLORREF ink)
{
    if (!dc || size <= 0) return;
    auto at = [size](int units) { return (units * size + kDesignUnits / 2) / kDesignUnits; };
    // The stroke: 2 units, at least 2 pixels so that it reads at 100 %.
    const int stroke = std::max(2, at(2));
    UniqueGdiObject brush(::CreateSolidBrush(ink));
    if (!brush) return;
    // Upright parts as filled rectangles, exact to the pixel: a dot never
    // runs into its stroke. Columns and rows count from the square's corner.
    auto block = [&](int x0, int y0, int x1, int y1) {
        RECT r{left + x0, top + y0, left + std::max(x0 + 1, x1), top + std::max(y0 + 1, y1)};
        ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
    };
    // Slanted strokes with flat ends and mitred corners.
    auto polyline = [&](std::initializer_list<POINT> designPoints) {
        const LOGBRUSH logBrush{BS_SOLID, ink, 0};
        UniqueGdiObject pen(::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER,
                                           static_cast<DWORD>(stroke), &logBrush, 0, nullptr));
        if (!pen) return;
        POINT points[4];
        int count = 0;
        for (const POINT& p : designPoints)
            if (count < 4) points[count++] = POINT{left + at(p.x), top + at(p.y)};
        const HGDIOBJ old = ::SelectObject(dc, pen.get());
        ::Polyline(dc, points, count);
        ::SelectObject(dc, old);
    };
    if (kindWord == "ERROR") {
        polyline({{4, 4}, {12, 12}});
        polyline({{12, 4}, {4, 12}});
    } else if (kindWord == "WARNING") {
        // Bold and tall: a stem twice the stroke's width from the top, a gap,
        // and a dot as wide as the stem at the foot. Nothing of it where the
        // "i" has its serifs, and little where the "i" has its thin stem.
        const int width = std::max(3, at(4));
        const int stemLeft = (size - width) / 2;
        const int foot = at(15);
        const int dotTop = foot - std::max(3, at(3));
        block(stemLeft, at(1), stemLeft + width, dotTop - std::max(2, at(2)));
        block(stemLeft, dotTop, stemLeft + width, foot);
    } else if (kindWord == "INFO") {
        // A thin serif "i": the dot at the top, a gap, the stem with a flag
        // to its left at the top and a wide foot across the bottom, so that
        // it reads as a letter, not as the exclamation mark upside down.
        const int stemLeft = (size - stroke) / 2;
        const int dotTop = at(1);
        const int stemTop = dotTop + stroke + std::max(2, at(2));
        const int foot = at(15);
        const int footTop = foot - stroke;
        const int reach = at(3);
        block(stemLeft, dotTop, stemLeft + stroke, dotTop + stroke);
        block(stemLeft, stemTop, stemLeft + stroke, footTop);
        block(stemLeft - at(2), stemTop, stemLeft, stemTop + stroke);
        block(stemLeft - reach, footTop, stemLeft + stroke + reach, foot);
    } else if (kindWord == "SUCCESS") {
        polyline({{3, 8}, {7, 12}, {13, 4}});
    }
}
