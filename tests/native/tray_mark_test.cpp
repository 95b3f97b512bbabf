// The attention mark in a tray picture's pixels: the cross and the "!" tell
// the kinds apart by shape, at every size, and the picture outside the mark
// stays exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/TrayMarkPixels.h"

namespace {

// The same colours for both kinds, as high contrast gives them.
const MarkColours kColours{0x0000FF, 0xFFFFFF, 0x000000};
constexpr std::uint32_t kPicture = 0x80123456;  // half-clear, as an icon's soft edge is

struct Drawn {
    int size;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(double x, double y) const {
        return pixels[static_cast<std::size_t>(y) * size + static_cast<std::size_t>(x)];
    }
    // Mostly the sign (white) or mostly the disc (blue) at the pixel holding x, y;
    // edges are smoothed, so a probe's pixel may take a little of its neighbour.
    bool Sign(double x, double y) const { return At(x, y) >> 24 == 0xFF && ((At(x, y) >> 16) & 0xFF) > 170; }
    bool Disc(double x, double y) const { return At(x, y) >> 24 == 0xFF && ((At(x, y) >> 16) & 0xFF) < 85; }
};

Drawn Draw(int size, MarkShape shape) {
    Drawn d{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, kPicture)};
    DrawAttentionMark(d.pixels, size, shape, kColours);
    return d;
}

}  // namespace

TEST(TrayMarkTest, CrossAndExclamationDifferByShapeAtEverySizeAndLeaveThePictureOutsideAlone) {
    for (int size : {16, 20, 24, 32, 40, 48}) {
        const Drawn cross = Draw(size, MarkShape::Cross);
        const Drawn bang = Draw(size, MarkShape::Exclamation);
        const double r = MarkDiameter(size) / 2.0;
        const double cx = size - r, cy = size - r;
        const int first = size - MarkDiameter(size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (x < first || y < first) {
                    ASSERT_EQ(cross.At(x, y), kPicture) << size << " at " << x << "," << y;
                    ASSERT_EQ(bang.At(x, y), kPicture) << size << " at " << x << "," << y;
                }
        // The disc is opaque, left of the sign in both.
        EXPECT_TRUE(cross.Disc(cx - r * 0.75, cy)) << size;
        EXPECT_TRUE(bang.Disc(cx - r * 0.75, cy)) << size;
        // High up the middle: the "!" has its bar there, the cross only disc.
        EXPECT_TRUE(bang.Sign(cx, cy - r * 0.55)) << size;
        EXPECT_TRUE(cross.Disc(cx, cy - r * 0.55)) << size;
        // Down a diagonal: the cross's arm, the "!" only disc.
        EXPECT_TRUE(cross.Sign(cx + r * 0.35, cy + r * 0.35)) << size;
        EXPECT_TRUE(bang.Disc(cx + r * 0.35, cy + r * 0.35)) << size;
    }
}
