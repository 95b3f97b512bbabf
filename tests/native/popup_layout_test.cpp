#include "notify/PopupLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace popup;

namespace {

struct BodyCase {
    const char* name;
    std::string message;
    std::string body;
};

class FormatBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FormatBodyTest, LaysOutSixLineBody) {
    EXPECT_EQ(FormatBody(GetParam().message), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Popup, FormatBodyTest,
    ::testing::Values(
        BodyCase{"OneLineGetsOneBlankLineAbove", "Backup failed", "\nBackup failed"},
        BodyCase{"TwoLinesGetOneBlankLineAbove", "a\nb", "\na\nb"},
        BodyCase{"ThreeLinesStayUnchanged", "a\nb\nc", "a\nb\nc"},
        BodyCase{"SevenLinesStayUnchanged", "1\n2\n3\n4\n5\n6\n7", "1\n2\n3\n4\n5\n6\n7"},
        BodyCase{"EightLinesDropTheSeventh", "1\n2\n3\n4\n5\n6\n7\n8", "1\n2\n3\n4\n5\n6\n8"},
        BodyCase{"ElevenLinesKeepFirstSixAndLast", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11",
                 "1\n2\n3\n4\n5\n6\n11"},
        // A trailing line feed makes an empty last line, which counts.
        BodyCase{"TrailingLineFeedCountsAsSecondLine", "a\n", "\na\n"},
        BodyCase{"EmptyMessageIsOneEmptyLine", "", "\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(PopupKindWord, SplitsAtFirstColonOnly) {
    const KindAndMessage plain = SplitKindWord("Backup finished");
    EXPECT_EQ(plain.kind, "");
    EXPECT_EQ(plain.message, "Backup finished");

    const KindAndMessage typed = SplitKindWord("ERROR:Backup failed: disk full");
    EXPECT_EQ(typed.kind, "ERROR");
    EXPECT_EQ(typed.message, "Backup failed: disk full");

    const KindAndMessage bare = SplitKindWord(":");
    EXPECT_EQ(bare.kind, "");
    EXPECT_EQ(bare.message, "");
}

TEST(PopupKindWord, TintsByKindCaseSensitively) {
    EXPECT_EQ(GetKindTint("ERROR"), (PopupRgb{255, 167, 167}));
    EXPECT_EQ(GetKindTint("WARNING"), (PopupRgb{255, 255, 204}));
    EXPECT_EQ(GetKindTint("INFO"), (PopupRgb{202, 225, 255}));
    EXPECT_EQ(GetKindTint("SUCCESS"), (PopupRgb{193, 255, 193}));
    const PopupRgb neutral{229, 236, 249};
    EXPECT_EQ(GetKindTint("error"), neutral);
    EXPECT_EQ(GetKindTint(""), neutral);
    EXPECT_EQ(GetKindTint("NOTICE"), neutral);
}

TEST(PopupColours, TitleColourTakesLowEightBitsOfEachValue) {
    EXPECT_EQ(GetTitleColour(172, 24, 32), (PopupRgb{172, 24, 32}));
    EXPECT_EQ(GetTitleColour(256 + 10, -1, 511), (PopupRgb{10, 255, 255}));
}

struct StartCase {
    const char* name;
    PopupRect workArea;
    int screenHeight;
    PopupRect start;
    SlideDirection direction;
    PopupRect full;  // where the window ends up after sliding in
};

class SlideGeometryTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(SlideGeometryTest, StartsAtTaskbarEdgeAndEndsAtFullSize) {
    const StartCase& c = GetParam();
    const SlideStart s = GetSlideStart(c.workArea, c.screenHeight);
    EXPECT_EQ(s.rect, c.start);
    EXPECT_EQ(s.direction, c.direction);

    PopupRect r = s.rect;
    for (int i = 0; i < 1000; ++i) {
        const SlideStep step = SlideInStep(r, s.direction);
        r = step.rect;
        if (step.action == SlideAction::FullyOut) break;
    }
    EXPECT_EQ(r, c.full);
}

INSTANTIATE_TEST_SUITE_P(
    Popup, SlideGeometryTest,
    ::testing::Values(
        // The "shell" desktop: a 20-pixel taskbar along the bottom of 1024 x 768.
        StartCase{"TaskbarAtBottomGrowsUp", {0, 0, 1024, 748}, 768, {822, 748, 1022, 748},
                  SlideDirection::Up, {822, 603, 1022, 748}},
        StartCase{"TaskbarAtTopGrowsDown", {0, 30, 1024, 768}, 768, {822, 30, 1022, 30},
                  SlideDirection::Down, {822, 30, 1022, 175}},
        StartCase{"TaskbarAtLeftGrowsRight", {60, 0, 1024, 768}, 768, {60, 623, 60, 768},
                  SlideDirection::Right, {60, 623, 260, 768}},
        StartCase{"TaskbarAtRightGrowsLeft", {0, 0, 964, 768}, 768, {964, 623, 964, 768},
                  SlideDirection::Left, {764, 623, 964, 768}},
        // No taskbar in the way (auto-hidden, or a bare X root): out of the right edge.
        StartCase{"WholeScreenWorkAreaGrowsLeft", {0, 0, 1280, 1024}, 1024, {1280, 879, 1280, 1024},
                  SlideDirection::Left, {1080, 879, 1280, 1024}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Runs a whole slide in and out and records what the window is told to do.
struct SlideRun {
    std::vector<SlideAction> in;
    std::vector<SlideAction> out;
    PopupRect fullRect;
    PopupRect endRect;
};

SlideRun RunSlide(const SlideStart& s) {
    SlideRun run;
    PopupRect r = s.rect;
    for (int i = 0; i < 1000; ++i) {
        const SlideStep step = SlideInStep(r, s.direction);
        run.in.push_back(step.action);
        r = step.rect;
        if (step.action == SlideAction::FullyOut) break;
    }
    run.fullRect = r;
    for (int i = 0; i < 1000; ++i) {
        const SlideStep step = SlideOutStep(r, s.direction);
        run.out.push_back(step.action);
        r = step.rect;
        if (step.action == SlideAction::Gone) break;
    }
    run.endRect = r;
    return run;
}

TEST(PopupSlide, UpwardSlideTakesFortyNineStepsEachWay) {
    const SlideStart s = GetSlideStart({0, 0, 1024, 748}, 768);
    const SlideRun run = RunSlide(s);

    ASSERT_EQ(run.in.size(), 49u);
    EXPECT_EQ(run.in.front(), SlideAction::Show);
    for (std::size_t i = 1; i + 1 < run.in.size(); ++i) EXPECT_EQ(run.in[i], SlideAction::Move) << i;
    EXPECT_EQ(run.in.back(), SlideAction::FullyOut);
    EXPECT_EQ(run.fullRect.Height(), kFullHeight);
    EXPECT_EQ(run.fullRect.Width(), kFullWidth);

    ASSERT_EQ(run.out.size(), 49u);
    EXPECT_EQ(run.out.back(), SlideAction::Gone);
    // Back to zero height at the taskbar's edge, where it started.
    EXPECT_EQ(run.endRect, s.rect);
}

TEST(PopupSlide, SidewaysSlideTakesSixtySevenStepsEachWay) {
    for (const PopupRect wa : {PopupRect{0, 0, 964, 768}, PopupRect{60, 0, 1024, 768}}) {
        const SlideStart s = GetSlideStart(wa, 768);
        const SlideRun run = RunSlide(s);
        EXPECT_EQ(run.in.size(), 67u);
        EXPECT_EQ(run.out.size(), 67u);
        EXPECT_EQ(run.fullRect.Width(), kFullWidth);
        EXPECT_EQ(run.endRect, s.rect);
    }
}

TEST(PopupSlide, FirstStepShowsThreePixelsAtTheTaskbarEdge) {
    const SlideStep up = SlideInStep({822, 748, 1022, 748}, SlideDirection::Up);
    EXPECT_EQ(up.action, SlideAction::Show);
    EXPECT_EQ(up.rect, (PopupRect{822, 745, 1022, 748}));

    const SlideStep down = SlideInStep({822, 30, 1022, 30}, SlideDirection::Down);
    EXPECT_EQ(down.rect, (PopupRect{822, 30, 1022, 33}));

    const SlideStep right = SlideInStep({60, 623, 60, 768}, SlideDirection::Right);
    EXPECT_EQ(right.rect, (PopupRect{60, 623, 63, 768}));
}

TEST(PopupSlide, SlideOutPartWayShrinksTowardsTheTaskbar) {
    const SlideStep step = SlideOutStep({822, 700, 1022, 748}, SlideDirection::Up);
    EXPECT_EQ(step.action, SlideAction::Move);
    EXPECT_EQ(step.rect, (PopupRect{822, 703, 1022, 748}));
    // The last pixel or two go in one step without crossing the edge.
    const SlideStep last = SlideOutStep({822, 747, 1022, 748}, SlideDirection::Up);
    EXPECT_EQ(last.action, SlideAction::Gone);
    EXPECT_EQ(last.rect, (PopupRect{822, 748, 1022, 748}));
}

}  // namespace

// ---------------------------------------------------------------- scaled geometry

TEST(PopupMetrics, ClassicLengthsAtNinetySixAndEachScaledAndRoundedElsewhere) {
    const PopupMetrics classic = GetPopupMetrics(96);
    EXPECT_EQ(classic.fullWidth, 200);
    EXPECT_EQ(classic.fullHeight, 145);
    EXPECT_EQ(classic.edgeGap, 2);
    EXPECT_EQ(classic.titleHeight, 20);
    EXPECT_EQ(classic.titleFontHeight, 15);
    EXPECT_EQ(classic.titleText, (PopupRect{1, 2, 199, 17}));
    EXPECT_EQ(classic.bodyText, (PopupRect{4, 22, 194, 133}));

    // 150 %: 145 x 1.5 = 217.5 and 15 x 1.5 = 22.5 round up; 2 x 1.5 = 3.
    const PopupMetrics m = GetPopupMetrics(144);
    EXPECT_EQ(m.fullWidth, 300);
    EXPECT_EQ(m.fullHeight, 218);
    EXPECT_EQ(m.edgeGap, 3);
    EXPECT_EQ(m.titleHeight, 30);
    EXPECT_EQ(m.titleFontHeight, 23);
    EXPECT_EQ(m.border, 2);
    EXPECT_EQ(m.bodyText, (PopupRect{7, 33, 291, 200}));

    // A failed density query is 100 %, not a zero-size window.
    EXPECT_EQ(GetPopupMetrics(0).fullWidth, 200);
}

TEST(PopupMetrics, TitleFitsItsFontAndTheBodyKeepsEqualScaledMarginsInsideTheFrameAtEveryScale) {
    // The client area starts inside the window's one-pixel border; the frame
    // is painted `border` pixels wide from the window's edge.
    for (int percent = 100; percent <= 300; percent += 25) {
        const int dpi = 96 * percent / 100;
        SCOPED_TRACE(std::to_string(percent) + " %");
        const PopupMetrics m = GetPopupMetrics(dpi);
        EXPECT_GE(m.titleText.Height(), m.titleFontHeight);
        EXPECT_LE(m.titleText.bottom, m.titleHeight);
        const int frameLeft = m.border - 1;                  // inner edge, client coordinates
        const int frameRight = m.fullWidth - 1 - m.border;   // likewise
        EXPECT_EQ(m.bodyText.left - frameLeft, ScaleForDpi(4, dpi));
        EXPECT_EQ(frameRight - m.bodyText.right, ScaleForDpi(4, dpi));
    }
}

// One slide at one density next to one taskbar: the rectangles after the
// first step, at full size and after the last step out.
struct ScaledSlideCase {
    const char* name;
    int dpi;
    PopupRect workArea;
    int screenHeight;
    PopupRect first;  // the first step in
    PopupRect full;   // fully extended
    int steps;        // each way
};

class ScaledSlideTest : public ::testing::TestWithParam<ScaledSlideCase> {};

TEST_P(ScaledSlideTest, SameStepCountAtEveryScaleAndEndsWhereItStarted) {
    const ScaledSlideCase& c = GetParam();
    const PopupMetrics m = GetPopupMetrics(c.dpi);
    const SlideStart s = GetSlideStart(c.workArea, c.screenHeight, m);

    std::vector<PopupRect> in;
    PopupRect r = s.rect;
    for (int i = 0; i < 1000; ++i) {
        const SlideStep step = SlideInStep(r, s.direction, m);
        if (i == 0) {
            EXPECT_EQ(step.action, SlideAction::Show);
        }
        r = step.rect;
        in.push_back(r);
        if (step.action == SlideAction::FullyOut) break;
    }
    ASSERT_EQ(static_cast<int>(in.size()), c.steps);
    EXPECT_EQ(in.front(), c.first);
    EXPECT_EQ(in.back(), c.full);
    EXPECT_EQ(c.full.Width(), m.fullWidth);
    EXPECT_EQ(c.full.Height(), m.fullHeight);

    // Every step moves by 3 x scale rounded one way or the other, never more.
    const int lo = (3 * c.dpi) / 96, hi = (3 * c.dpi + 95) / 96;
    std::vector<PopupRect> out;
    PopupRect before = r;
    for (int i = 0; i < 1000; ++i) {
        const SlideStep step = SlideOutStep(r, s.direction, m);
        r = step.rect;
        out.push_back(r);
        const int moved = (before.Width() - r.Width()) + (before.Height() - r.Height());
        if (step.action == SlideAction::Gone) break;
        EXPECT_GE(moved, lo) << i;
        EXPECT_LE(moved, hi) << i;
        before = r;
    }
    EXPECT_EQ(static_cast<int>(out.size()), c.steps);
    EXPECT_EQ(out.back(), s.rect);  // zero size at the taskbar's edge
}

// The "shell" desktop at three densities, with the taskbar on each side.
INSTANTIATE_TEST_SUITE_P(
    Popup, ScaledSlideTest,
    ::testing::Values(
        ScaledSlideCase{"Bottom96", 96, {0, 0, 1024, 748}, 768, {822, 745, 1022, 748}, {822, 603, 1022, 748}, 49},
        ScaledSlideCase{"Bottom144", 144, {0, 0, 1024, 748}, 768, {721, 743, 1021, 748}, {721, 530, 1021, 748}, 49},
        // The example of the change: 400 x 290, 4 pixels in from the right.
        ScaledSlideCase{"Bottom192", 192, {0, 0, 1024, 748}, 768, {620, 742, 1020, 748}, {620, 458, 1020, 748}, 49},
        ScaledSlideCase{"Top96", 96, {0, 30, 1024, 768}, 768, {822, 30, 1022, 33}, {822, 30, 1022, 175}, 49},
        ScaledSlideCase{"Top144", 144, {0, 45, 1024, 768}, 768, {721, 45, 1021, 50}, {721, 45, 1021, 263}, 49},
        ScaledSlideCase{"Top192", 192, {0, 60, 1024, 768}, 768, {620, 60, 1020, 66}, {620, 60, 1020, 350}, 49},
        ScaledSlideCase{"Left96", 96, {60, 0, 1024, 768}, 768, {60, 623, 63, 768}, {60, 623, 260, 768}, 67},
        ScaledSlideCase{"Left144", 144, {90, 0, 1024, 768}, 768, {90, 550, 95, 768}, {90, 550, 390, 768}, 67},
        ScaledSlideCase{"Left192", 192, {120, 0, 1024, 768}, 768, {120, 478, 126, 768}, {120, 478, 520, 768}, 67},
        ScaledSlideCase{"Right96", 96, {0, 0, 964, 768}, 768, {961, 623, 964, 768}, {764, 623, 964, 768}, 67},
        ScaledSlideCase{"Right144", 144, {0, 0, 934, 768}, 768, {929, 550, 934, 768}, {634, 550, 934, 768}, 67},
        ScaledSlideCase{"Right192", 192, {0, 0, 904, 768}, 768, {898, 478, 904, 768}, {504, 478, 904, 768}, 67}),
    [](const ::testing::TestParamInfo<ScaledSlideCase>& info) { return std::string(info.param.name); });
