// The kind glyphs as drawn: the four kinds tell apart at the sizes they are
// drawn at (16 pixels at 100 %, 24 at 150 %, 32 at 200 %), the dots of "!" and
// "i" stay apart from their strokes, and nothing is drawn outside the square.
#include <gtest/gtest.h>

#include "framework/Win.h"

#include <string>
#include <vector>

#include "notify/KindGlyph.h"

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
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap || !bits) return picture;
    const HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all{0, 0, side, side};
    ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    DrawKindGlyph(dc, size / 2, size / 2, size, kind, RGB(0, 0, 0));
    ::GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; i < side * side; ++i) picture.ink.push_back((pixels[i] & 0xFFFFFF) != 0xFFFFFF);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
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

const char* const kKinds[] = {"ERROR", "WARNING", "INFO", "SUCCESS"};

}  // namespace

TEST(KindGlyph, FourKindsDifferPixelByPixelAtEverySize) {
    for (int size : {14, 16, 24, 32}) {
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
        for (size_t a = 0; a < pictures.size(); ++a)
            for (size_t b = a + 1; b < pictures.size(); ++b)
                EXPECT_NE(pictures[a].ink, pictures[b].ink) << kKinds[a] << " and " << kKinds[b] << " look the same";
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
