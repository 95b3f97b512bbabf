#include "alerts/AlertTime.h"

#include <cstdio>

namespace alerts {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::int64_t SecondsFromCivil(const CivilTime& t)
{
    return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime CivilFromSeconds(std::int64_t seconds)
{
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

std::string FormatCivilTime(const CivilTime& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

bool ParseCivilTime(const std::string& text, CivilTime& t)
{
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':')
        return false;
    CivilTime r;
    if (!Digits(text, 0, 4, r.year) || !Digits(text, 5, 2, r.month) || !Digits(text, 8, 2, r.day) ||
        !Digits(text, 11, 2, r.hour) || !Digits(text, 14, 2, r.minute) || !Digits(text, 17, 2, r.second))
        return false;
    if (r.year < 1601 || r.month < 1 || r.month > 12 || r.day < 1 || r.day > DaysInMonth(r.year, r.month) ||
        r.hour > 23 || r.minute > 59 || r.second > 59)
        return false;
    t = r;
    return true;
}

std::string FormatUtcSeconds(std::int64_t seconds) { return FormatCivilTime(CivilFromSeconds(seconds)) + "Z"; }

bool ParseUtcSeconds(const std::string& text, std::int64_t& seconds)
{
    CivilTime t;
    if (text.size() != 20 || text.back() != 'Z' || !ParseCivilTime(text.substr(0, 19), t)) return false;
    seconds = SecondsFromCivil(t);
    return true;
}

CivilTime NextMorning(const CivilTime& local)
{
    CivilTime morning = local;
    morning.hour = kMorningHour;
    morning.minute = 0;
    morning.second = 0;
    if (local.hour < kMorningHour) return morning;
    // Tomorrow's date: the day after, through the calendar as UTC arithmetic.
    CivilTime next = CivilFromSeconds(SecondsFromCivil(morning) + 86400);
    return next;
}

}  // namespace alerts
