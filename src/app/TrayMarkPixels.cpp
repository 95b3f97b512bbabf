#include "app/TrayMarkPixels.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSamples = 4;  // per side of a pixel

enum class Layer { None, Ring, Disc, Sign };

struct Geometry {
    double cx, cy, r, ring, half;  // centre, radius, ring width, half the sign's stroke
};

// Distance of p from the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

Layer LayerAt(double x, double y, const Geometry& g, MarkShape shape) {
    const double dx = x - g.cx, dy = y - g.cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d > g.r) return Layer::None;
    if (shape == MarkShape::Cross) {
        const double arm = g.r * 0.42;
        if (SegmentDistance(x, y, g.cx - arm, g.cy - arm, g.cx + arm, g.cy + arm) <= g.half ||
            SegmentDistance(x, y, g.cx - arm, g.cy + arm, g.cx + arm, g.cy - arm) <= g.half)
            return Layer::Sign;
    } else {
        // A bar from high in the disc to a little below its centre, and a dot under it.
        if (SegmentDistance(x, y, g.cx, g.cy - g.r * 0.55, g.cx, g.cy + g.r * 0.05) <= g.half) return Layer::Sign;
        const double dotY = g.cy + g.r * 0.5;
        if (std::sqrt((x - g.cx) * (x - g.cx) + (y - dotY) * (y - dotY)) <= g.half * 1.2) return Layer::Sign;
    }
    return d > g.r - g.ring ? Layer::Ring : Layer::Disc;
}

std::uint32_t Channel(std::uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

}  // namespace

int MarkDiameter(int size) { return std::max(7, (size * 9 + 8) / 16); }

void DrawAttentionMark(std::vector<std::uint32_t>& pixels, int size, MarkShape shape, const MarkColours& colours) {
    if (size <= 0 || pixels.size() < static_cast<std::size_t>(size) * size) return;
    const int diameter = std::min(size, MarkDiameter(size));
    Geometry g;
    g.r = diameter / 2.0;
    g.cx = size - g.r;
    g.cy = size - g.r;
    g.ring = std::max(0.75, size / 20.0);
    g.half = std::max(0.6, diameter * 0.07);
    const int first = size - diameter;
    for (int y = first; y < size; ++y) {
        for (int x = first; x < size; ++x) {
            // The mark's own colour and coverage at this pixel.
            double sum[3] = {0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Layer layer = LayerAt(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, g, shape);
                    if (layer == Layer::None) continue;
                    const std::uint32_t c =
                        layer == Layer::Sign ? colours.sign : layer == Layer::Ring ? colours.ring : colours.disc;
                    sum[0] += Channel(c, 16);
                    sum[1] += Channel(c, 8);
                    sum[2] += Channel(c, 0);
                    ++covered;
                }
            }
            if (!covered) continue;
            // The mark over the picture, both with straight alpha.
            std::uint32_t& p = pixels[static_cast<std::size_t>(y) * size + x];
            const double ma = covered / double(kSamples * kSamples);
            const double pa = Channel(p, 24) / 255.0;
            const double oa = ma + pa * (1 - ma);
            std::uint32_t out = static_cast<std::uint32_t>(std::lround(oa * 255)) << 24;
            for (int i = 0; i < 3; ++i) {
                const int shift = 16 - 8 * i;
                const double mc = sum[i] / covered;
                const double c = (mc * ma + Channel(p, shift) * pa * (1 - ma)) / oa;
                out |= static_cast<std::uint32_t>(std::min(255L, std::lround(c))) << shift;
            }
            p = out;
        }
    }
}
