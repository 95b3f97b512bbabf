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
    // Upright strokes and dots as filled rectangles, exact to the pixel: a
    // dot never runs into its stroke. `from` and `to` are rows of the square.
    const int stemLeft = left + (size - stroke) / 2;
    auto upright = [&](int from, int to) {
        RECT r{stemLeft, top + from, stemLeft + stroke, top + std::max(from + 1, to)};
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
        // A long stroke from the top, a gap as wide as the stroke, the dot at the foot.
        const int dotTop = at(14) - stroke;
        upright(at(2), dotTop - stroke);
        upright(dotTop, dotTop + stroke);
    } else if (kindWord == "INFO") {
        // The dot at the top, the gap, the stroke down to the foot.
        const int dotTop = at(2);
        upright(dotTop, dotTop + stroke);
        upright(dotTop + 2 * stroke, at(14));
    } else if (kindWord == "SUCCESS") {
        polyline({{3, 8}, {7, 12}, {13, 4}});
    }
}
