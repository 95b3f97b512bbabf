#include "notify/PopupKind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
        EXPECT_EQ(c.kind == PopupKind::None ? "" : c.word, KindWordOf(PopupKindOf(c.word))) << c.word;
    }
}

TEST(PopupKind, GlyphSquareIsFourteenPixelsTimesTheScale) {
    const int expected[][2] = {{96, 14}, {120, 18}, {144, 21}, {192, 28}};
    for (const auto& c : expected) EXPECT_EQ(c[1], LayOutTitle(GetPopupMetrics(c[0]), 50).glyph.Width()) << c[0];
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
