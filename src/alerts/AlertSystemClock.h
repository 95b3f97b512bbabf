#pragma once
// The system's clocks for the alerts and the pause: UTC seconds, the user's
// local time (time zones and daylight saving are the system's), and a
// monotonic tick for spans. Win32.
#include "alerts/AlertDisplay.h"
#include "alerts/AlertTime.h"

alerts::AlertClock SystemAlertClock();
// A UTC time (seconds since 1970) as the user's local clock reads it.
alerts::CivilTime LocalFromUtc(long long utcSeconds);
// A local time as UTC seconds; false when the system cannot convert it.
bool UtcFromLocal(const alerts::CivilTime& local, long long& utcSeconds);
