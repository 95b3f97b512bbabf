// Where the Recent alerts window opens, and which lines stay chosen when the
// history changes while the user is reading it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alerts/AlertRecentView.h"

using alerts::CarryLineChoice;
using alerts::Fate;
using alerts::HistoryEntry;
using alerts::Kind;
using alerts::LineChoice;

TEST(RecentWindowPlace, ClassicSizeScaledToTheDpiAndKeptWithinTheWorkAreaInItsMiddle) {
    struct Case {
        const char* name;
        int left, top, right, bottom;
        unsigned dpi;
        alerts::WindowPlace expected;
    };
    const Case cases[] = {
        {"100 %", 0, 0, 1920, 1040, 96, {640, 330, 640, 380}},
        {"150 %", 0, 0, 1920, 1040, 144, {480, 235, 960, 570}},
        {"200 %", 0, 0, 3840, 2080, 192, {1280, 660, 1280, 760}},
        {"200 % on a small work area", 0, 0, 1024, 748, 192, {0, 0, 1024, 748}},
        {"taskbar at the top, second monitor", 1920, 40, 3840, 1080, 96, {2560, 370, 640, 380}},
        {"narrower than the window", 0, 0, 500, 1000, 96, {0, 310, 500, 380}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const alerts::WindowPlace place = alerts::PlaceRecentWindow(c.left, c.top, c.right, c.bottom, c.dpi);
        EXPECT_EQ(c.expected.x, place.x);
        EXPECT_EQ(c.expected.y, place.y);
        EXPECT_EQ(c.expected.width, place.width);
        EXPECT_EQ(c.expected.height, place.height);
    }
}

namespace {

HistoryEntry Line(const std::string& time, const std::string& text, Fate fate = Fate::Shown) {
    HistoryEntry e;
    e.time = "2026-03-01T10:00:" + time;
    e.kind = Kind::Error;
    e.fate = fate;
    e.text = text;
    return e;
}

}  // namespace

TEST(RecentWindowLines, ChosenLinesFollowTheirAlertsThroughAChange) {
    // Newest first, as the window lists them.
    const std::vector<HistoryEntry> before = {Line("03", "c"), Line("02", "b"), Line("01", "a"), Line("00", "z")};
    struct Case {
        const char* name;
        std::vector<HistoryEntry> after;
        LineChoice chosen, expected;
    };
    const Case cases[] = {
        {"a new alert moves every line down one",
         {Line("04", "d"), Line("03", "c"), Line("02", "b"), Line("01", "a"), Line("00", "z")},
         {{1, 2}, 2, 1, 1},
         {{2, 3}, 3, 2, 2}},
        {"at the very top, the top stays so that the new alert is in view",
         {Line("04", "d"), Line("03", "c"), Line("02", "b"), Line("01", "a"), Line("00", "z")},
         {{0}, 0, 0},
         {{1}, 1, 0}},
        {"the oldest dropped at the bound: a chosen oldest line is gone",
         {Line("04", "d"), Line("03", "c"), Line("02", "b"), Line("01", "a")},
         {{2, 3}, 3, 3, 2},
         {{3}, -1, 0, 3}},
        {"what became of the popup written later: still the same line",
         {Line("03", "c", Fate::Merged), Line("02", "b"), Line("01", "a"), Line("00", "z")},
         {{0}, 0, 0},
         {{0}, 0, 0}},
        {"cleared: nothing chosen",
         {},
         {{0, 1}, 1, 2, 0},
         {{}, -1, 0, -1}},
        {"another copy's alert merged in between by time",
         {Line("03", "c"), Line("02", "b"), Line("01", "x"), Line("01", "a"), Line("00", "z")},
         {{2}, 2, 2},
         {{3}, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineChoice kept = CarryLineChoice(before, c.chosen, c.after);
        EXPECT_EQ(c.expected.selected, kept.selected);
        EXPECT_EQ(c.expected.focused, kept.focused);
        EXPECT_EQ(c.expected.top, kept.top);
        EXPECT_EQ(c.expected.mark, kept.mark);
    }
}

TEST(RecentWindowLines, EqualAlertsAreToldApartByTheirPlaceFromTheOldest) {
    // The same alert twice in one second; the older of the two chosen.
    const std::vector<HistoryEntry> before = {Line("05", "same"), Line("05", "same")};
    const std::vector<HistoryEntry> after = {Line("05", "same"), Line("05", "same"), Line("05", "same")};
    const LineChoice kept = CarryLineChoice(before, {{1}, 1, 0}, after);
    EXPECT_EQ(std::vector<int>{2}, kept.selected);
    EXPECT_EQ(2, kept.focused);
}
