#include "app/AlertActions.h"

#include <map>

#include "alerts/AlertStore.h"
#include "app/AppObjects.h"
#include "app/SystemTray.h"
#include "branding/KVCustomMessages.h"
#include "control/CatalogueText.h"
#include "framework/Win.h"
#include "notify/MessageListener.h"
#include "notify/MsgWnd.h"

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

std::string CountedText(int id, long long count)
{
    const std::map<std::string, std::string> extra = {{"$COUNT", std::to_string(count)}};
    return CatalogueText(id, &extra);
}

alerts::AlertClock SystemAlertClock()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    alerts::AlertClock clock;
    clock.utc = SecondsFromFileTime(now);
    clock.local = LocalFromUtc(clock.utc);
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

std::string CSystemAlertDisplay::PopAlert()
{
    return g_pMessageListener ? g_pMessageListener->PopAlert() : std::string();
}

void CSystemAlertDisplay::NoteTaken(const std::string& alert)
{
    KVCustomMessages::GetInstance().GetSettings().lastAlertText = alert;
    TheTray().SetLastAlertText(g_pMessageListener->GetLastAlert());
}

bool CSystemAlertDisplay::AlertsOn() { return KVCustomMessages::GetInstance().GetSettings().ipcAlertStatus; }

alerts::Prefs CSystemAlertDisplay::GetPrefs() { return TheAlertStore().GetPrefs(); }

bool CSystemAlertDisplay::IsUserBusy() { return ::IsUserBusy(); }

alerts::AlertClock CSystemAlertDisplay::Now() { return SystemAlertClock(); }

void CSystemAlertDisplay::Record(const std::vector<alerts::HistoryEntry>& entries)
{
    TheAlertStore().Record(entries);
}

bool CSystemAlertDisplay::IsPopupClosed() { return ThePopup().IsClosed(); }

void CSystemAlertDisplay::ShowPopup(const std::string& text) { ThePopup().ShowMessage(text, 1); }

void CSystemAlertDisplay::UpdatePopup(const std::string& text) { ThePopup().UpdateMessage(text); }

std::string CSystemAlertDisplay::RepeatSuffix(int count) { return CountedText(kMsgRepeatSuffix, count); }

std::string CSystemAlertDisplay::HeldSummary(int count) { return CountedText(kMsgHeldSummary, count); }
