// The kind glyphs as drawn: the four kinds tell clearly apart at every size
// they are drawn at (the list's 16 pixels at 100 %, 24 at 150 %, 32 at 200 %,
// less in a lower line; the popup's 14, 21 and 28; the scalings between), the
// dots of "!" and "i" stay apart from their strokes, and nothing is drawn
// outside the square.
#include <gtest/gtest.h>

#include "framework/Win.h"

#include <string>
#include <vector>

#include "notify/KindGlyph.h"
#include "../common/Pixels.h"

namespace {

// The glyph of `kind` drawn in black on white in the middle of a canvas
// twice its size: true where ink fell.
struct Picture {
    int size = 0;
    std::vector<bool> ink;  // (2 size) x (2 size), row by row
    bool At(int x, int y) const { return ink[static_cast<size_t>(y * 2 * size + x)]; }
};

Picture Draw(const std::string& kind, int size) {
    Picture picture;
    picture.size = size;
    const int side = 2 * size;
    kvtest::Canvas canvas(side, side);
    if (!canvas.ok()) return picture;
    RECT all{0, 0, side, side};
    ::FillRect(canvas.dc(), &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    DrawKindGlyph(canvas.dc(), size / 2, size / 2, size, kind, RGB(0, 0, 0));
    const DWORD* pixels = canvas.pixels();
    for (int i = 0; i < side * side; ++i) picture.ink.push_back((pixels[i] & 0xFFFFFF) != 0xFFFFFF);
    return picture;
}

// How many separate runs of ink the glyph's middle column has, top to bottom.
int RunsDownTheMiddle(const Picture& p) {
    int runs = 0;
    bool before = false;
    for (int y = 0; y < 2 * p.size; ++y) {
        bool any = false;
        for (int x = p.size / 2 + p.size / 2 - 2; x <= p.size / 2 + p.size / 2 + 1; ++x) any = any || p.At(x, y);
        if (any && !before) ++runs;
        before = any;
    }
    return runs;
}

// The glyph's square as text ('#' for ink), for a failure's message.
std::string Sketch(const Picture& p) {
    std::string text;
    for (int y = p.size / 2; y < p.size / 2 + p.size; ++y) {
        for (int x = p.size / 2; x < p.size / 2 + p.size; ++x) text += p.At(x, y) ? '#' : '.';
        text += '\n';
    }
    return text;
}

// Of the pixels inked in either picture, the share inked in only one: 0 for
// the same picture, 1 for two that share no pixel. A dot moved from the foot
// to the top of one stem, as the "!" and the "i" once were, comes to a third.
double Difference(const Picture& a, const Picture& b) {
    int either = 0, one = 0;
    for (size_t i = 0; i < a.ink.size() && i < b.ink.size(); ++i) {
        either += a.ink[i] || b.ink[i];
        one += a.ink[i] != b.ink[i];
    }
    return either ? static_cast<double>(one) / either : 0.0;
}

const char* const kKinds[] = {"ERROR", "WARNING", "INFO", "SUCCESS"};

}  // namespace

TEST(KindGlyph, FourKindsDifferPixelByPixelAtEverySize) {
    for (int size = 14; size <= 32; ++size) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::vector<Picture> pictures;
        for (const char* kind : kKinds) {
            pictures.push_back(Draw(kind, size));
            const Picture& p = pictures.back();
            ASSERT_EQ(static_cast<size_t>(4 * size * size), p.ink.size()) << kind;
            int inside = 0, outside = 0;
            for (int y = 0; y < 2 * size; ++y)
                for (int x = 0; x < 2 * size; ++x) {
                    const bool in = x >= size / 2 && x < size / 2 + size && y >= size / 2 && y < size / 2 + size;
                    if (p.At(x, y)) ++(in ? inside : outside);
                }
            EXPECT_GT(inside, size) << kind << " draws (almost) nothing";
            EXPECT_EQ(0, outside) << kind << " draws outside its square";
        }
        // Clearly apart: at least half of the ink of any two is where the
        // other has none, so that no two are one shape with a part moved.
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b)
                EXPECT_GE(Difference(pictures[a], pictures[b]), 0.5)
                    << kKinds[a] << " and " << kKinds[b] << " look alike:\n"
                    << Sketch(pictures[a]) << "\n" << Sketch(pictures[b]);
        // The gap between dot and stroke does not fill in.
        EXPECT_EQ(2, RunsDownTheMiddle(pictures[1])) << "the exclamation mark's dot joins its stroke";
        EXPECT_EQ(2, RunsDownTheMiddle(pictures[2])) << "the i's dot joins its stroke";
    }
}

TEST(KindGlyph, NoKindOrAnUnknownWordDrawsNothing) {
    for (const char* word : {"", "NOTICE", "error"}) {
        const Picture p = Draw(word, 16);
        for (bool ink : p.ink) ASSERT_FALSE(ink) << "\"" << word << "\"";
    }
}
