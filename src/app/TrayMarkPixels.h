#pragma once
// The attention mark drawn into a tray picture's pixels: a disc in the lower
// right corner with a cross (an error) or an exclamation mark (a warning) in
// it, so that shape, not colour alone, tells the two apart. Portable: the
// picture comes and goes as plain 32-bit pixels.
#include <cstdint>
#include <vector>

// What the mark shows.
enum class MarkShape { Cross, Exclamation };

// 0xRRGGBB each: the disc, the sign in it, and the thin ring around the disc
// that keeps it apart from the picture under it.
struct MarkColours {
    std::uint32_t disc = 0;
    std::uint32_t sign = 0;
    std::uint32_t ring = 0;
    bool operator<(const MarkColours& o) const {
        return disc != o.disc ? disc < o.disc : sign != o.sign ? sign < o.sign : ring < o.ring;
    }
    bool operator==(const MarkColours& o) const { return disc == o.disc && sign == o.sign && ring == o.ring; }
};

// The disc's diameter at a picture size: a little over half the picture, so
// the picture stays readable beside it, and never below 7 pixels, so the sign
// stays a sign.
int MarkDiameter(int size);

// pixels: size x size, rows top first, 0xAARRGGBB with straight (not
// premultiplied) alpha, as a 32-bit icon holds them. The mark is laid over
// them, its edges smoothed by 4 x 4 samples a pixel; pixels outside its disc
// stay exactly as they were.
void DrawAttentionMark(std::vector<std::uint32_t>& pixels, int size, MarkShape shape, const MarkColours& colours);
