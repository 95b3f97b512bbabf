#include "alerts/AlertAttentionPrefs.h"

#include <atomic>
#include <cstring>

#include "alerts/AlertStore.h"
#include "alerts/AlertTime.h"
#include "branding/KVCustomMessages.h"
#include "framework/Handles.h"

namespace {

const char kMarkValue[] = "AttentionMark";
const char kOpenedValue[] = "RecentAlertsOpened";

std::atomic<HWND> g_listener{nullptr};
std::atomic<bool> g_changePending{false};

std::int64_t UtcNow() {
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER u;
    u.LowPart = ft.dwLowDateTime;
    u.HighPart = ft.dwHighDateTime;
    // 100-ns ticks since 1601; 11644473600 s lie between 1601 and 1970.
    return static_cast<std::int64_t>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

UniqueRegKey OpenPrefs(const std::string& productName) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(productName).c_str(), 0, KEY_QUERY_VALUE, &raw) !=
        ERROR_SUCCESS)
        return UniqueRegKey();
    return UniqueRegKey(raw);
}

}  // namespace

bool ReadAttentionMarkOn(const std::string& productName) {
    UniqueRegKey key = OpenPrefs(productName);
    if (!key) return true;
    DWORD value = 0, type = 0, size = sizeof value;
    if (::RegQueryValueExA(key.get(), kMarkValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        return true;
    return value != 0;
}

std::int64_t ReadRecentAlertsOpened(const std::string& productName) {
    UniqueRegKey key = OpenPrefs(productName);
    if (!key) return 0;
    char buffer[64] = {};
    DWORD type = 0, size = sizeof buffer - 1;
    if (::RegQueryValueExA(key.get(), kOpenedValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return 0;
    std::int64_t seconds = 0;
    return alerts::ParseUtcSeconds(std::string(buffer, strnlen(buffer, size)), seconds) ? seconds : 0;
}

bool WriteRecentAlertsOpened(const std::string& productName, std::int64_t utcSeconds) {
    HKEY raw = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, AlertPrefsKey(productName).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                          nullptr, &raw, nullptr) != ERROR_SUCCESS) {
        KVCustomMessages::GetInstance().DebugLog("The moment Recent alerts was opened could not be saved.\n");
        return false;
    }
    UniqueRegKey key(raw);
    const std::string text = alerts::FormatUtcSeconds(utcSeconds);
    const bool ok = ::RegSetValueExA(key.get(), kOpenedValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
    if (!ok) KVCustomMessages::GetInstance().DebugLog("The moment Recent alerts was opened could not be saved.\n");
    return ok;
}

void SetAttentionListener(HWND window) { g_listener = window; }

void NotifyAttentionChanged() {
    HWND window = g_listener.load();
    if (!window || g_changePending.exchange(true)) return;
    if (!::PostMessageA(window, kAttentionChangedMessage, 0, 0)) g_changePending = false;
}

void TakeAttentionChange() { g_changePending = false; }

void NoteRecentAlertsSeen() {
    WriteRecentAlertsOpened(KVCustomMessages::GetInstance().GetProductName(), UtcNow());
    NotifyAttentionChanged();
}
