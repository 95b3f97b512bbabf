#include "alerts/AlertAttentionPrefs.h"

#include <atomic>

#include "alerts/AlertStore.h"
#include "branding/KVCustomMessages.h"

namespace {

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

}  // namespace

bool ReadAttentionMarkOn(const std::string& productName) { return ReadAlertPrefs(productName).attentionMark; }

std::int64_t ReadRecentAlertsOpened(const std::string& productName) {
    return ReadAlertPrefs(productName).recentOpened;
}

bool WriteRecentAlertsOpened(const std::string& productName, std::int64_t utcSeconds) {
    const bool ok = ChangeAlertPrefs(productName, [utcSeconds](alerts::Prefs& p) { p.recentOpened = utcSeconds; });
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
