#include "alerts/AlertSystemClock.h"

#include "framework/Win.h"

namespace {

// FILETIME counts 100-ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
constexpr long long kTicksPerSecond = 10000000LL;
constexpr long long kEpochDifference = 11644473600LL;

long long SecondsFromFileTime(const FILETIME& ft)
{
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    return static_cast<long long>(u.QuadPart / kTicksPerSecond) - kEpochDifference;
}

FILETIME FileTimeFromSeconds(long long seconds)
{
    ULARGE_INTEGER u;
    u.QuadPart = static_cast<unsigned long long>(seconds + kEpochDifference) * kTicksPerSecond;
    FILETIME ft;
    ft.dwLowDateTime = u.LowPart;
    ft.dwHighDateTime = u.HighPart;
    return ft;
}

alerts::CivilTime CivilFromSystemTime(const SYSTEMTIME& st)
{
    return alerts::CivilTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace

alerts::AlertClock SystemAlertClock()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    alerts::AlertClock clock;
    clock.utc = SecondsFromFileTime(now);
    clock.local = LocalFromUtc(clock.utc);
    clock.tickMs = static_cast<std::int64_t>(::GetTickCount64());
    return clock;
}

alerts::CivilTime LocalFromUtc(long long utcSeconds)
{
    const FILETIME ft = FileTimeFromSeconds(utcSeconds);
    SYSTEMTIME utc{}, local{};
    if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return alerts::CivilFromSeconds(utcSeconds);
    return CivilFromSystemTime(local);
}

bool UtcFromLocal(const alerts::CivilTime& t, long long& utcSeconds)
{
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(t.year);
    local.wMonth = static_cast<WORD>(t.month);
    local.wDay = static_cast<WORD>(t.day);
    local.wHour = static_cast<WORD>(t.hour);
    local.wMinute = static_cast<WORD>(t.minute);
    local.wSecond = static_cast<WORD>(t.second);
    SYSTEMTIME utc{};
    FILETIME ft;
    if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !::SystemTimeToFileTime(&utc, &ft)) return false;
    utcSeconds = SecondsFromFileTime(ft);
    return true;
}
