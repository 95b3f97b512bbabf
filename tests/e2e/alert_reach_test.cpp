// Alerts that reach every user, seen from outside the running program: what a
// screen reader hears of the popup (an out-of-context WinEvent hook in this
// process and the accessible object behind each event), and alerts given to
// the shell as the icon's notification (Wine's notification area shows them
// as a balloon: a top-level tooltips_class32 window with the TTS_BALLOON style
// whose text is the message; it sends the program no report, so the program's
// ten-second turn paces them here).
#include <gtest/gtest.h>

#include "TrayDriver.h"
#include "resource.h"
#include "framework/Win.h"

#include <commctrl.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "alerts/AlertStore.h"

using namespace e2e;
using kvtest::PumpUntil;

namespace {

const char kProduct[] = "Zephyr";

// What the hook heard, with the accessible object's answers read at once.
struct Heard {
    DWORD event = 0;
    LONG role = 0;
    LONG state = 0;
    std::string name;
};
std::vector<Heard> g_heard;

std::string Narrow(BSTR text) {
    if (!text) return std::string();
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 1), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG idObject, LONG idChild, DWORD, DWORD) {
    char cls[64] = {};
    if (!hwnd || !::GetClassNameA(hwnd, cls, sizeof cls) || std::string(cls) != "KVTrayMsgWnd") return;
    Heard heard;
    heard.event = event;
    IAccessible* object = nullptr;
    VARIANT child;
    ::VariantInit(&child);
    if (SUCCEEDED(::AccessibleObjectFromEvent(hwnd, static_cast<DWORD>(idObject), static_cast<DWORD>(idChild),
                                              &object, &child)) &&
        object) {
        VARIANT v;
        ::VariantInit(&v);
        if (SUCCEEDED(object->get_accRole(child, &v)) && v.vt == VT_I4) heard.role = v.lVal;
        ::VariantClear(&v);
        if (SUCCEEDED(object->get_accState(child, &v)) && v.vt == VT_I4) heard.state = v.lVal;
        ::VariantClear(&v);
        BSTR name = nullptr;
        if (SUCCEEDED(object->get_accName(child, &name))) heard.name = Narrow(name);
        ::SysFreeString(name);
        object->Release();
    }
    ::VariantClear(&child);
    g_heard.push_back(heard);
}

bool HeardAlertNamed(DWORD event, const std::string& name) {
    for (const Heard& h : g_heard)
        if (h.event == event && h.name == name) return true;
    return false;
}

BOOL CALLBACK AddBalloonText(HWND hwnd, LPARAM out) {
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (std::string(cls) == TOOLTIPS_CLASSA && ::IsWindowVisible(hwnd) &&
        (::GetWindowLongA(hwnd, GWL_STYLE) & TTS_BALLOON))
        reinterpret_cast<std::vector<std::string>*>(out)->push_back(WindowText(hwnd));
    return TRUE;
}

// The visible balloons of the notification area, by their text.
std::vector<std::string> VisibleBalloons() {
    std::vector<std::string> texts;
    ::EnumWindows(&AddBalloonText, reinterpret_cast<LPARAM>(&texts));
    return texts;
}

bool BalloonShows(const std::string& text) {
    for (const std::string& t : VisibleBalloons())
        if (t == text) return true;
    return false;
}

class AlertReach : public testing::Test {
protected:
    // The run's product's alerts go when the run ends.
    void SetUp() override { SandboxTray::ForgetAlerts(); }
    std::string Branding(const char* showTray) const {
        return BrandingXml(run.Attributes(std::string("Monitor=\"0\" IPCAlertStatus=\"1\" ShowTray=\"") + showTray +
                                          "\""));
    }
    HWND Popup() const { return run.Popup(); }
    bool PopupVisible() const { return run.PopupVisible(); }
    bool PopupNamed(const std::string& name) const { return PopupVisible() && run.PopupText() == name; }
    void Command(UINT id) const { run.Command(id); }
    void TrayNote(UINT note) const { PostTrayNotification(run.trayWindow, note); }
    bool RecentAlertsOpen() const {
        for (HWND hwnd : ProcessWindows(run.process.Id(), "KVTrayRecentAlerts"))
            if (::IsWindowVisible(hwnd)) return true;
        return false;
    }

    SandboxTray run{"kv reach"};
};

const std::string kStartedNotice = "Zephyr Tray application started.";

// The stored preference PopupStyle: 0 the classic popup, 1 Windows'
// notifications; -1 when there is none.
long StoredPopupStyle() {
    DWORD value = 0, size = sizeof value, type = 0;
    if (::RegGetValueA(HKEY_CURRENT_USER, AlertPrefsKey(kProduct).c_str(), "PopupStyle", RRF_RT_REG_DWORD, &type,
                       &value, &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<long>(value);
}

bool StorePopupStyle(DWORD value) {
    return ::RegSetKeyValueA(HKEY_CURRENT_USER, AlertPrefsKey(kProduct).c_str(), "PopupStyle", REG_DWORD, &value,
                             sizeof value) == ERROR_SUCCESS;
}

}  // namespace

TEST_F(AlertReach, ScreenReaderHearsEachPopupAsAnAlertByItsNameAndAMergedCountAsANameChange) {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    g_heard.clear();
    HWINEVENTHOOK alerts = ::SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &OnWinEvent, 0, 0,
                                             WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK names = ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &OnWinEvent,
                                            0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(nullptr, alerts);
    ASSERT_NE(nullptr, names);

    ASSERT_TRUE(run.Start(Branding("1")));
    // The start-up notice.
    EXPECT_TRUE(PumpUntil([&] { return HeardAlertNamed(EVENT_SYSTEM_ALERT, "Success: " + kStartedNotice); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return !PopupVisible(); }, 15000));

    SendWithKvsend("ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full");
    const std::string name = "Error: Backup of C:\\Users\\demo\\Documents failed: disk full";
    ASSERT_TRUE(PumpUntil([&] { return HeardAlertNamed(EVENT_SYSTEM_ALERT, name); }, 10000));
    for (const Heard& h : g_heard) {
        if (h.name != name) continue;
        EXPECT_EQ(ROLE_SYSTEM_ALERT, h.role);
        EXPECT_EQ(STATE_SYSTEM_READONLY, h.state);
    }
    EXPECT_EQ(name, WindowText(Popup()));  // the window's own text is the same

    // A repeat merges into the popup on screen: the name changes, with the count.
    SendWithKvsend("ERROR:Backup of C:\\Users\\demo\\Documents failed: disk full");
    EXPECT_TRUE(PumpUntil([&] { return HeardAlertNamed(EVENT_OBJECT_NAMECHANGE, name + " (2 times)"); }, 5000));

    // A left click on the icon shows the last alert again, announced the same way.
    ASSERT_TRUE(PumpUntil([&] { return !PopupVisible(); }, 15000));
    g_heard.clear();
    TrayNote(WM_LBUTTONUP);
    EXPECT_TRUE(PumpUntil([&] { return HeardAlertNamed(EVENT_SYSTEM_ALERT, name); }, 5000));

    // No kind word: the message alone.
    ASSERT_TRUE(PumpUntil([&] { return !PopupVisible(); }, 15000));
    SendWithKvsend("Plain words");
    EXPECT_TRUE(PumpUntil([&] { return HeardAlertNamed(EVENT_SYSTEM_ALERT, "Plain words"); }, 10000));

    ::UnhookWinEvent(alerts);
    ::UnhookWinEvent(names);
    ::CoUninitialize();
}

TEST_F(AlertReach, AsWindowsNotificationsAlertsComeAsBalloonsOneAtATimeAndAClickOpensRecentAlerts) {
    ASSERT_TRUE(run.Start(Branding("1")));
    ASSERT_TRUE(WaitFor([&] { return PopupVisible(); }, 20000));  // the classic start-up notice
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));

    Command(ID_POPUPS_NOTIFICATIONS);
    ASSERT_TRUE(WaitFor([&] { return StoredPopupStyle() == 1; }, 5000));
    SendWithKvsend("ERROR:First balloon");
    SendWithKvsend("WARNING:Second balloon");

    // Watched until the second balloon shows: never both at once, never the popup.
    bool firstSeen = false, firstGone = false, secondSeen = false, both = false, popup = false;
    ULONGLONG firstAt = 0, secondAt = 0;
    WaitFor([&] {
        const bool first = BalloonShows("First balloon"), second = BalloonShows("Second balloon");
        if (first && !firstSeen) firstAt = ::GetTickCount64();
        if (second && !secondSeen) secondAt = ::GetTickCount64();
        firstSeen = firstSeen || first;
        firstGone = firstGone || (firstSeen && !first);
        secondSeen = secondSeen || second;
        both = both || (first && second);
        popup = popup || PopupVisible();
        return secondSeen;
    }, 40000);
    EXPECT_TRUE(firstSeen);
    EXPECT_TRUE(secondSeen);
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(both);
    EXPECT_FALSE(popup);
    // The first had its turn of ten seconds (the shell here reports nothing).
    EXPECT_GE(secondAt - firstAt, 9000u);
    EXPECT_NE(std::string::npos, ReadFile(AlertHistoryPath(kProduct)).find("ERROR\tshown\tFirst balloon"));

    // The click on the notification, as the shell reports it, opens Recent alerts.
    TrayNote(NIN_BALLOONUSERCLICK);
    EXPECT_TRUE(WaitFor([&] { return RecentAlertsOpen(); }, 5000));

    // A left click on the icon still shows the last alert in the classic popup.
    TrayNote(WM_LBUTTONUP);
    EXPECT_TRUE(WaitFor([&] { return PopupNamed("Warning: Second balloon"); }, 5000));

    // Back to the classic popup.
    Command(ID_POPUPS_NOTIFICATIONS);
    ASSERT_TRUE(WaitFor([&] { return StoredPopupStyle() == 0; }, 5000));
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    SendWithKvsend("INFO:Back in the popup");
    EXPECT_TRUE(WaitFor([&] { return PopupNamed("Information: Back in the popup"); }, 15000));
    EXPECT_FALSE(BalloonShows("Back in the popup"));
}

TEST_F(AlertReach, TheStartUpNoticeFollowsTheStyleAndWithoutAnIconAlertsFallBackToThePopup) {
    ASSERT_TRUE(StorePopupStyle(1));
    ASSERT_TRUE(run.Start(Branding("1")));
    bool popup = false;
    EXPECT_TRUE(WaitFor([&] {
        popup = popup || PopupVisible();
        return BalloonShows(kStartedNotice);
    }, 20000));
    EXPECT_FALSE(popup);
    run.process.Terminate();
    run.KillEngine();
    ASSERT_TRUE(WaitFor([&] { return !BalloonShows(kStartedNotice); }, 15000));

    // No icon in the notification area: the shell cannot take a notification.
    WriteFile(run.home.Conf("KVTrayBranding.conf"), Branding("0"));
    ASSERT_TRUE(run.process.Start(run.home.TrayExe(), "", run.home.Path()));
    ASSERT_TRUE(WaitFor([&] { return PopupNamed("Success: " + kStartedNotice); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return !PopupVisible(); }, 15000));
    SendWithKvsend("ERROR:No icon to speak of");
    EXPECT_TRUE(WaitFor([&] { return PopupNamed("Error: No icon to speak of"); }, 10000));
    EXPECT_FALSE(BalloonShows("No icon to speak of"));
}
