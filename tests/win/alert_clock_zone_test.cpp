// "Pause until the next 08:00" in a time zone other than UTC, against Wine's
// own time zone calls: the local morning must become the UTC second it really
// is there, across the days daylight saving begins and ends.
//
// Wine takes a process's time zone from the TZ variable of the Linux process
// that starts it, not from its Windows environment, so a child copy with
// another TZ is no use: scripts/tiers.sh runs this suite in Wine sessions of
// their own with TZ set, and names the zone in KV_TEST_ZONE. Without that
// variable (the ordinary runs, in UTC) the test skips itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "alerts/AlertSystemClock.h"
#include "alerts/AlertTime.h"
#include "framework/Win.h"

using alerts::CivilTime;

namespace {

struct Morning {
    CivilTime now;        // the local time the pause is chosen
    long long utc;        // the next 08:00 there, in UTC seconds
};

struct Zone {
    const char* tz;       // as TZ and KV_TEST_ZONE give it
    long bias;            // GetTimeZoneInformation's Bias: minutes UTC is ahead
    Morning mornings[4];
};

const Zone kZones[] = {
    // Central Europe: summer time from the last Sunday of March, 02:00, to
    // the last Sunday of October, 03:00.
    {"CET-1CEST,M3.5.0,M10.5.0/3",
     -60,
     {
         {{2026, 12, 17, 5, 30, 0}, 1797490800},   // 2026-12-17T07:00:00Z, winter
         {{2026, 3, 28, 21, 0, 0}, 1774764000},    // 2026-03-29T06:00:00Z, the night summer time begins
         {{2026, 10, 24, 21, 0, 0}, 1792911600},   // 2026-10-25T07:00:00Z, the night it ends
         {{2026, 7, 1, 9, 0, 0}, 1782972000},      // 2026-07-02T06:00:00Z, summer
     }},
    // US Eastern: daylight time from the second Sunday of March to the first
    // Sunday of November, each at 02:00.
    {"EST5EDT,M3.2.0,M11.1.0",
     300,
     {
         {{2026, 12, 17, 5, 30, 0}, 1797512400},   // 2026-12-17T13:00:00Z, winter
         {{2026, 3, 7, 22, 0, 0}, 1772971200},     // 2026-03-08T12:00:00Z, the night daylight time begins
         {{2026, 10, 31, 23, 0, 0}, 1793538000},   // 2026-11-01T13:00:00Z, the night it ends
         {{2026, 7, 1, 9, 0, 0}, 1782993600},      // 2026-07-02T12:00:00Z, summer
     }},
};

}  // namespace

TEST(AlertClockInZone, NextMorningIsEightOClockOfTheZoneInUtc) {
    const char* named = std::getenv("KV_TEST_ZONE");
    if (!named || !*named) GTEST_SKIP() << "runs in the sessions with a time zone (scripts/tiers.sh)";
    const Zone* zone = nullptr;
    for (const Zone& z : kZones)
        if (std::string(z.tz) == named) zone = &z;
    ASSERT_NE(zone, nullptr) << "no expected times for KV_TEST_ZONE=" << named;

    // The session really is in that zone: in UTC every case below would fail
    // too, but this says why.
    TIME_ZONE_INFORMATION info{};
    ASSERT_NE(::GetTimeZoneInformation(&info), TIME_ZONE_ID_INVALID);
    ASSERT_NE(info.Bias, 0) << "Wine did not take TZ=" << named << " (TZ of the session: "
                            << (std::getenv("TZ") ? std::getenv("TZ") : "unset") << ")";
    ASSERT_EQ(info.Bias, zone->bias);
    // Rules for every year (a day of the week in a month), not the dates of
    // the current year only: the cases below are in 2026 whatever the clock.
    EXPECT_EQ(info.StandardDate.wYear, 0) << "the zone's rules hold for one year only";
    EXPECT_EQ(info.DaylightDate.wYear, 0) << "the zone's rules hold for one year only";

    for (const Morning& m : zone->mornings) {
        // As the Popups submenu's "until tomorrow" works it out.
        const CivilTime morning = alerts::NextMorning(m.now);
        long long utc = 0;
        ASSERT_TRUE(UtcFromLocal(morning, utc)) << alerts::FormatCivilTime(morning);
        EXPECT_EQ(utc, m.utc) << alerts::FormatCivilTime(m.now) << " -> " << alerts::FormatCivilTime(morning);
        // And back, as the menu shows until when.
        EXPECT_EQ(LocalFromUtc(m.utc), morning) << m.utc;
    }
}
