#pragma once
// Calendar arithmetic for the alert history and the pause: a local time as the
// user reads it, UTC seconds as the program stores them. Portable: the
// conversion between local time and UTC (time zones) stays with the system.
#include <cstdint>
#include <string>

namespace alerts {

struct CivilTime {
    int year = 1970, month = 1, day = 1;  // month 1-12, day 1-31
    int hour = 0, minute = 0, second = 0;
    bool operator==(const CivilTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
};

// Seconds since 1970-01-01T00:00:00 for a calendar time read as UTC, and back.
std::int64_t SecondsFromCivil(const CivilTime& t);
CivilTime CivilFromSeconds(std::int64_t seconds);

// "YYYY-MM-DDTHH:MM:SS"; the parser takes exactly that form, with a real date
// and time (years 1601-9999, as the system's calendar has them).
std::string FormatCivilTime(const CivilTime& t);
bool ParseCivilTime(const std::string& text, CivilTime& t);

// A UTC time as stored for the pause: "YYYY-MM-DDTHH:MM:SSZ".
std::string FormatUtcSeconds(std::int64_t seconds);
bool ParseUtcSeconds(const std::string& text, std::int64_t& seconds);

// "Until tomorrow": the next 08:00 after a local time (today's when it is
// still before eight).
CivilTime NextMorning(const CivilTime& local);

constexpr int kMorningHour = 8;

}  // namespace alerts
