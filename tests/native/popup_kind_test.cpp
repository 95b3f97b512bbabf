#include "notify/PopupKind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace popup {
// Ordered only so that a set can tell glyphs apart.
static bool operator<(const GlyphPoint& a, const GlyphPoint& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; }
}  // namespace popup

using namespace popup;

namespace {

TEST(PopupKind, NameIsTheKindWordAndTheMessageOrTheMessageAlone) {
    struct Case {
        std::string word, message, name;
    };
    const std::vector<Case> cases = {
        {"Error", "Backup of C:\\Users\\demo\\Documents failed: disk full",
         "Error: Backup of C:\\Users\\demo\\Documents failed: disk full"},
        {"Success", "Backup done (3 times)", "Success: Backup done (3 times)"},
        {"", "No kind word here", "No kind word here"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, AccessibleName(c.word, c.message)) << c.message;
}

TEST(PopupKind, OnlyTheFourExactKindWordsHaveAWordAndAGlyph) {
    struct Case {
        const char* word;
        PopupKind kind;
        int messageId;
    };
    const Case cases[] = {
        {"ERROR", PopupKind::Error, 770},   {"WARNING", PopupKind::Warning, 771}, {"INFO", PopupKind::Info, 772},
        {"SUCCESS", PopupKind::Success, 773}, {"error", PopupKind::None, 0},      {"", PopupKind::None, 0},
        {"NOTE", PopupKind::None, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, PopupKindOf(c.word)) << c.word;
        EXPECT_EQ(c.messageId, KindWordMessageId(PopupKindOf(c.word))) << c.word;
        EXPECT_EQ(c.kind == PopupKind::None, GlyphStrokes(PopupKindOf(c.word), 12).empty()) << c.word;
    }
}

TEST(PopupKind, GlyphsDifferFromEachOtherAndStayInsideTheirSquareAtEveryScale) {
    const PopupKind kinds[] = {PopupKind::Error, PopupKind::Warning, PopupKind::Info, PopupKind::Success};
    for (int dpi : {96, 120, 144, 192}) {
        const int size = LayOutTitle(GetPopupMetrics(dpi), 50).glyph.Width();
        EXPECT_EQ(ScaleForDpi(14, dpi), size) << dpi;
        std::set<std::vector<GlyphStroke>> distinct;
        for (PopupKind kind : kinds) {
            const std::vector<GlyphStroke> strokes = GlyphStrokes(kind, size);
            distinct.insert(strokes);
            for (const GlyphStroke& stroke : strokes) {
                EXPECT_GE(stroke.size(), 2u);
                for (const GlyphPoint& p : stroke) {
                    EXPECT_TRUE(p.x >= 0 && p.x < size && p.y >= 0 && p.y < size) << dpi << ": " << p.x << "," << p.y;
                }
            }
        }
        EXPECT_EQ(4u, distinct.size()) << dpi;
        EXPECT_GE(GlyphPenWidth(size), dpi / 96);
    }
}

TEST(PopupKind, GlyphSitsLeftOfTheCentredTitleInsideTheTitleStrip) {
    for (int dpi : {96, 144, 192}) {
        const PopupMetrics m = GetPopupMetrics(dpi);
        const int width = ScaleForDpi(100, dpi);  // a short product title
        const TitleLayout layout = LayOutTitle(m, width);
        const int textLeft = m.titleText.left + (m.titleText.Width() - width) / 2;
        // The title keeps its centred place; the glyph ends before it starts.
        EXPECT_EQ(m.titleText, layout.text) << dpi;
        EXPECT_LT(layout.glyph.right, textLeft) << dpi;
        EXPECT_GE(layout.glyph.left, m.titleText.left) << dpi;
        EXPECT_GE(layout.glyph.top, 0) << dpi;
        EXPECT_LE(layout.glyph.bottom, m.titleHeight) << dpi;
        // The body is untouched by the glyph: its rectangle is the metrics' own.
        EXPECT_EQ(GetPopupMetrics(dpi).bodyText, m.bodyText);
    }
}

TEST(PopupKind, ATitleTooWideForTheGlyphStartsRightOfIt) {
    for (int dpi : {96, 192}) {
        const PopupMetrics m = GetPopupMetrics(dpi);
        const TitleLayout layout = LayOutTitle(m, m.titleText.Width() + 40);
        EXPECT_EQ(m.titleText.left, layout.glyph.left) << dpi;
        EXPECT_GT(layout.text.left, layout.glyph.right) << dpi;
        EXPECT_EQ(m.titleText.right, layout.text.right) << dpi;
    }
}

}  // namespace
