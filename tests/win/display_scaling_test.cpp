// The popup and the tray picture at 100, 150 and 200 % scaling, on light and
// dark taskbars and in high contrast, against Wine's real window manager and
// notification area.
//
// Wine takes the system DPI from HKCU\Control Panel\Desktop\LogPixels when a
// process starts, so each scale runs in a child copy of this program started
// after the value was set; the value is put back afterwards, as the prefix
// serves every other test of the run. The theme and high-contrast values are
// changed in this process and announced the way the system announces them.
#include "app/ProgramIcons.h"
#include "app/SystemTray.h"
#include "app/AboutDlg.h"
#include "alerts/AlertRecentWnd.h"
#include "framework/DisplaySettings.h"
#include "notify/MsgWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../common/TrayShellProbe.h"
#include "branding/KVCustomMessages.h"
#include "resource.h"
#include "../common/HighContrast.h"
#include "../common/Pixels.h"
#include "../common/Wait.h"

using kvtest::Describe;
using kvtest::IconBits;
using kvtest::PixelAt;
using kvtest::PumpUntil;
using kvtest::ReadIconBits;
using kvtest::SameRect;
using kvtest::WindowRect;

namespace {

// Set in the child copies: the DPI the parent set before starting them.
const char kChildDpiVariable[] = "KV_DPI_CHILD";

// Runs body on a thread joined to the "shell" desktop, where the shell takes
// icons and where the work area has the taskbar.
void OnShellDesktop(const std::function<void()>& body) {
    std::thread worker([&] {
        ASSERT_TRUE(traytest::JoinShellDesktop()) << "no \"shell\" desktop";
        body();
    });
    worker.join();
}

// One REG_DWORD or REG_SZ value under HKCU, put back as it was (or deleted)
// when the scope ends.
class UserValue {
public:
    UserValue(const char* path, const char* name) : m_path(path), m_name(name) {
        HKEY key = nullptr;
        if (::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        m_key = key;
        BYTE data[256];
        DWORD type = 0, size = sizeof(data);
        if (::RegQueryValueExA(m_key, name, nullptr, &type, data, &size) == ERROR_SUCCESS) {
            m_type = type;
            m_saved.assign(data, data + size);
        }
    }
    ~UserValue() {
        if (!m_key) return;
        if (m_type)
            ::RegSetValueExA(m_key, m_name.c_str(), 0, *m_type, m_saved.data(), static_cast<DWORD>(m_saved.size()));
        else
            ::RegDeleteValueA(m_key, m_name.c_str());
        ::RegCloseKey(m_key);
    }
    UserValue(const UserValue&) = delete;
    UserValue& operator=(const UserValue&) = delete;

    bool SetDword(DWORD value) {
        return m_key && ::RegSetValueExA(m_key, m_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                         sizeof(value)) == ERROR_SUCCESS;
    }
    bool SetText(const char* text) {
        return m_key && ::RegSetValueExA(m_key, m_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                         static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
    }
    bool Delete() { return m_key && ::RegDeleteValueA(m_key, m_name.c_str()) == ERROR_SUCCESS; }

private:
    std::string m_path;
    std::string m_name;
    HKEY m_key = nullptr;
    std::optional<DWORD> m_type;
    std::vector<BYTE> m_saved;
};

// What the system sends every top-level window when a setting changed.
void AnnounceSettingChange(WPARAM what, const char* area) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(HWND_BROADCAST, WM_SETTINGCHANGE, what, reinterpret_cast<LPARAM>(area),
                          SMTO_ABORTIFHUNG, 2000, &result);
}

int FontHeight(HFONT font) {
    LOGFONTA lf{};
    ::GetObjectA(font, sizeof(lf), &lf);
    return lf.lfHeight;
}

// What each scale must show. The lengths are the classic ones times the
// scale, rounded: 200 x 145, a 2-pixel gap, 3-pixel steps and a 15-pixel
// title font at 100 %.
struct Scale {
    UINT dpi;
    int width, height, gap;
    int firstStep;     // the height (or width) of the window after the first step
    int lastStepOutTall;  // its height after the last step out before it hides, sliding up
    int lastStepOutWide;  // its width then, sliding sideways
    int titleFont;
    int trayIcon;      // SM_CXSMICON at this DPI
    int aboutWidth;    // the About picture's width
};
const Scale kScales[] = {
    {96, 200, 145, 2, 3, 1, 2, 15, 16, 443},
    {144, 300, 218, 3, 5, 2, 3, 23, 24, 665},
    {192, 400, 290, 4, 6, 2, 4, 30, 32, 886},
};

// What the About box shows: the picture control's size and its bitmap's.
struct AboutLook {
    bool opened = false;
    int areaWidth = 0, areaHeight = 0;
    int pictureWidth = 0, pictureHeight = 0;
};

// Opens the program's About box, reads it from another thread of this
// process once it is up, and closes it as Escape would.
AboutLook LookAtAbout() {
    AboutLook look;
    std::thread watcher([&look] {
        HWND box = nullptr;
        // Visible only once its control exists and WM_INITDIALOG has run.
        const bool up = kvtest::WaitUntil(
            [&box] {
                box = ::FindWindowA("#32770", "About Corrimoor 3.5.0");
                return box && ::IsWindowVisible(box);
            },
            10000, 20);
        if (!up) return;
        look.opened = true;
        if (HWND picture = ::GetWindow(box, GW_CHILD)) {
            RECT area{};
            ::GetClientRect(picture, &area);
            look.areaWidth = area.right;
            look.areaHeight = area.bottom;
            BITMAP bm{};
            auto bmp = reinterpret_cast<HBITMAP>(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
            if (bmp && ::GetObjectA(bmp, sizeof(bm), &bm)) {
                look.pictureWidth = bm.bmWidth;
                look.pictureHeight = bm.bmHeight;
            }
        }
        ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    CAboutDlg about;
    about.DoModal();
    watcher.join();
    return look;
}

// ---------------------------------------------------------------- child side

// Runs only in a child copy started by PopupAndTrayScale below: the popup's
// whole slide and the tray picture at the DPI the parent set.
TEST(DpiChild, PopupAndTrayPictureAtTheStartedScale) {
    const char* wanted = std::getenv(kChildDpiVariable);
    if (!wanted) GTEST_SKIP() << "runs only as a child of DisplayScaling tests";
    const UINT dpi = static_cast<UINT>(std::atoi(wanted));
    const Scale* scale = nullptr;
    for (const Scale& s : kScales)
        if (s.dpi == dpi) scale = &s;
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(GetTaskbarDpi(), dpi) << "the prefix's LogPixels did not reach this process";

    OnShellDesktop([&] {
        CMsgWnd popup;
        popup.ShowMessage("ERROR:Backup failed: C:\\Users\\Someone\\Documents\\AVeryLongFolderNameWithoutSpaces", 1);

        // Every rectangle the window takes while visible, in order.
        std::vector<RECT> seen;
        auto note = [&] {
            if (::IsWindowVisible(popup.GetSafeHwnd())) {
                const RECT r = WindowRect(popup.GetSafeHwnd());
                if (seen.empty() || !SameRect(seen.back(), r)) seen.push_back(r);
            }
            return popup.IsClosed();
        };
        ASSERT_TRUE(PumpUntil(note, 15000)) << "the popup never closed";
        ASSERT_GE(seen.size(), 3u);

        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        RECT full, first, last;
        if (work.bottom - work.top != ::GetSystemMetrics(SM_CYSCREEN)) {
            // The shell desktop's taskbar along the bottom: up, the gap to the right.
            const LONG right = work.right - scale->gap;
            full = {right - scale->width, work.bottom - scale->height, right, work.bottom};
            first = {right - scale->width, work.bottom - scale->firstStep, right, work.bottom};
            last = {right - scale->width, work.bottom - scale->lastStepOutTall, right, work.bottom};
        } else {
            // The taskbar not (yet) claiming its strip: out of the right edge.
            const LONG top = work.bottom - scale->height;
            full = {work.right - scale->width, top, work.right, work.bottom};
            first = {work.right - scale->firstStep, top, work.right, work.bottom};
            last = {work.right - scale->lastStepOutWide, top, work.right, work.bottom};
        }
        EXPECT_TRUE(SameRect(seen.front(), first)) << Describe(seen.front()) << " vs " << Describe(first);
        bool reachedFull = false;
        for (const RECT& r : seen) reachedFull = reachedFull || SameRect(r, full);
        EXPECT_TRUE(reachedFull) << "never at " << Describe(full);
        EXPECT_TRUE(SameRect(seen.back(), last)) << Describe(seen.back()) << " vs " << Describe(last);

        // Fonts made for the DPI: the title's from the scaled length, the
        // body's as the system gives its status font at this DPI.
        EXPECT_EQ(FontHeight(popup.TitleFont()), scale->titleFont);
        NONCLIENTMETRICSA metrics{};
        metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        ASSERT_TRUE(::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
        EXPECT_EQ(FontHeight(popup.BodyFont()), metrics.lfStatusFont.lfHeight);

        // The tray picture handed to the shell is drawn at the small-icon size.
        CSystemTray tray;
        ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "dpi test",
                                        ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TRAY_RUNNING)),
                                        kTrayIconId));
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_STOPPED));
        EXPECT_EQ(tray.GetShownPicture().size, scale->trayIcon);
        EXPECT_EQ(ReadIconBits(tray.GetShownIcon()).width, scale->trayIcon);
        EXPECT_EQ(::GetSystemMetrics(SM_CXSMICON), scale->trayIcon);
    });

    // The About box grows with its font; its picture is the one drawn for
    // the scale and is never cut off.
    AboutLook about = LookAtAbout();
    ASSERT_TRUE(about.opened);
    EXPECT_EQ(about.pictureWidth, scale->aboutWidth);
    EXPECT_LE(about.pictureWidth, about.areaWidth);
    EXPECT_LE(about.pictureHeight, about.areaHeight);
}

// Runs only in a child copy: the Recent alerts window opens at twice its
// classic size at 200 % (within the work area), its font the system's
// message font at this DPI.
TEST(DpiChild, RecentAlertsWindowOpensAtTheStartedScale) {
    const char* wanted = std::getenv(kChildDpiVariable);
    if (!wanted) GTEST_SKIP() << "runs only as a child of DisplayScaling tests";
    struct Size {
        UINT dpi;
        int width, height;
    };
    const Size sizes[] = {{96, 640, 380}, {144, 960, 570}, {192, 1280, 760}};
    const Size* size = nullptr;
    for (const Size& s : sizes)
        if (s.dpi == static_cast<UINT>(std::atoi(wanted))) size = &s;
    ASSERT_NE(size, nullptr);

    ShowRecentAlertsWindow();
    HWND window = ::FindWindowA("KVTrayRecentAlerts", nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window) != FALSE; }, 5000));
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const RECT r = WindowRect(window);
    EXPECT_EQ(r.right - r.left, std::min<int>(size->width, work.right - work.left)) << "work area " << Describe(work);
    EXPECT_EQ(r.bottom - r.top, std::min<int>(size->height, work.bottom - work.top)) << "work area " << Describe(work);

    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    ASSERT_TRUE(::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    HWND list = ::GetDlgItem(window, kRecentList);
    EXPECT_EQ(FontHeight(reinterpret_cast<HFONT>(::SendMessageA(list, WM_GETFONT, 0, 0))),
              metrics.lfMessageFont.lfHeight);
    ::DestroyWindow(window);
}

// ---------------------------------------------------------------- parent side

// The tests every child copy runs, each at the DPI its parent set.
const char* const kChildTests[] = {"PopupAndTrayPictureAtTheStartedScale", "RecentAlertsWindowOpensAtTheStartedScale"};

// What a child's GoogleTest XML report says of the tests named: ""
// when each of them ran, was not skipped and passed, and they were all the
// child ran; otherwise why not. The exit code alone says nothing of this: a
// filter that matches nothing, or a test that skips itself, ends with 0 too.
template <std::size_t N>
std::string ChildVerdict(const std::string& report, const char* const (&names)[N]) {
    if (report.empty()) return "the child wrote no report";
    if (report.find("<testsuites tests=\"" + std::to_string(N) + "\"") == std::string::npos)
        return "the child did not run exactly " + std::to_string(N) + " test(s)";
    for (const char* name : names) {
        const std::size_t at = report.find("<testcase name=\"" + std::string(name) + "\"");
        if (at == std::string::npos) return std::string("the child did not run ") + name;
        const std::size_t tagEnd = report.find('>', at);
        const std::string tag = report.substr(at, tagEnd == std::string::npos ? std::string::npos : tagEnd - at);
        if (tag.find("status=\"run\"") == std::string::npos || tag.find("result=\"completed\"") == std::string::npos)
            return "a child's test did not run to its end (skipped?): " + tag;
    }
    if (report.find("<failure") != std::string::npos) return "a child's test failed";
    if (report.find("<skipped") != std::string::npos) return "a child's test was skipped";
    return "";
}

std::string ReadWhole(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, got);
        std::fclose(f);
    }
    return text;
}

// Runs the tests of `suite` in a copy of this program started with `variable`
// set to dpi (the parent has set LogPixels to it), and fails the running test
// unless the copy ended, with 0, and its report says each of `names` ran there
// and passed.
template <std::size_t N>
void RunChildAtDpi(const char* suite, const char* variable, UINT dpi, const char* const (&names)[N]) {
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string report = std::string(temp) + "kv_" + suite + "_" + std::to_string(dpi) + ".xml";
    ::DeleteFileA(report.c_str());
    std::string command = std::string("\"") + self + "\" --gtest_filter=" + suite + ".*" +
                          " \"--gtest_output=xml:" + report + "\"";
    const std::string dpiText = std::to_string(dpi);
    ::SetEnvironmentVariableA(variable, dpiText.c_str());
    // The child runs its tests whole, whatever sharding this run uses.
    ::SetEnvironmentVariableA("GTEST_TOTAL_SHARDS", nullptr);
    ::SetEnvironmentVariableA("GTEST_SHARD_INDEX", nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableA(variable, nullptr);
    ASSERT_TRUE(started) << ::GetLastError();
    const DWORD waited = ::WaitForSingleObject(pi.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 99);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the " << suite << " child at " << dpi << " DPI did not end";
    EXPECT_EQ(code, 0u) << "the " << suite << " child at " << dpi << " DPI failed; its output is above";
    EXPECT_EQ(ChildVerdict(ReadWhole(report), names), "")
        << "the " << suite << " child at " << dpi << " DPI; its output is above";
    ::DeleteFileA(report.c_str());
}

TEST(DisplayScalingChildReport, OnlyARunAndPassedChildTestCounts) {
    const char* const one[] = {"PopupAndTrayPictureAtTheStartedScale"};
    const std::string head = "<testsuites tests=\"1\" failures=\"0\">";
    const std::string passed = "<testcase name=\"PopupAndTrayPictureAtTheStartedScale\" status=\"run\" "
                               "result=\"completed\" classname=\"DpiChild\" />";
    const struct {
        std::string report;
        bool accepted;
    } cases[] = {
        {head + passed, true},
        {"", false},
        {"<testsuites tests=\"0\" failures=\"0\"></testsuites>", false},
        {head + "<testcase name=\"SomethingElse\" status=\"run\" result=\"completed\" />", false},
        {head + "<testcase name=\"PopupAndTrayPictureAtTheStartedScale\" status=\"run\" result=\"skipped\" "
                "classname=\"DpiChild\"><skipped message=\"\"/></testcase>",
         false},
        {head + "<testcase name=\"PopupAndTrayPictureAtTheStartedScale\" status=\"run\" result=\"completed\" "
                "classname=\"DpiChild\"><failure message=\"x\"/></testcase>",
         false},
        {"<testsuites tests=\"2\" failures=\"0\">" + passed, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ChildVerdict(c.report, one).empty(), c.accepted) << c.report;
    // Each named test must be there: one of two is not enough.
    EXPECT_NE(ChildVerdict("<testsuites tests=\"2\" failures=\"0\">" + passed, kChildTests), "");
}

class PopupAndTrayScale : public ::testing::TestWithParam<Scale> {};

TEST_P(PopupAndTrayScale, ChildAtThisDpiSeesScaledRectanglesFontsAndIcon) {
    if (std::getenv(kChildDpiVariable)) GTEST_SKIP();
    const Scale& scale = GetParam();
    UserValue logPixels("Control Panel\\Desktop", "LogPixels");
    ASSERT_TRUE(logPixels.SetDword(scale.dpi));
    RunChildAtDpi("DpiChild", kChildDpiVariable, scale.dpi, kChildTests);
}

INSTANTIATE_TEST_SUITE_P(DisplayScaling, PopupAndTrayScale, ::testing::ValuesIn(kScales),
                         [](const ::testing::TestParamInfo<Scale>& info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

// ---------------------------------------------------------------- pictures at every scale

// Set in the child copies of PictureScale: the DPI the parent set.
const char kPictureChildDpiVariable[] = "KV_PICTURE_DPI_CHILD";

// The scales the system offers from 100 to 300 %, with the small-icon size
// (tray pictures) and the large-icon size (window, title and class icons)
// each asks for.
struct PictureScale {
    UINT dpi;
    int small, large;
};
const PictureScale kPictureScales[] = {{96, 16, 32},  {120, 20, 40}, {144, 24, 48}, {168, 28, 56},
                                       {192, 32, 64}, {216, 36, 72}, {240, 40, 80}, {288, 48, 96}};

// The image of icon group `id` stored for exactly size x size pixels, as an
// icon; empty when the group has none of that size.
UniqueIcon ResourceImageOfSize(UINT id, int size) {
    HMODULE self = ::GetModuleHandleA(nullptr);
    for (const kvtest::GroupIconEntry& e : kvtest::IconGroupEntries(self, MAKEINTRESOURCEA(id))) {
        if (kvtest::SideOf(e) != size) continue;
        HRSRC image = ::FindResourceA(self, MAKEINTRESOURCEA(e.id), MAKEINTRESOURCEA(3));  // RT_ICON
        if (!image) return UniqueIcon();
        auto* bits = static_cast<BYTE*>(::LockResource(::LoadResource(self, image)));
        return UniqueIcon(::CreateIconFromResourceEx(bits, ::SizeofResource(self, image), TRUE, 0x00030000, size,
                                                     size, LR_DEFAULTCOLOR));
    }
    return UniqueIcon();
}

// The icon was loaded from the image drawn for exactly its size, not
// resampled from another.
::testing::AssertionResult DrawnForSize(HICON shown, UINT id, int size) {
    const IconBits bits = ReadIconBits(shown);
    if (bits.width != size)
        return ::testing::AssertionFailure() << "icon " << id << " is " << bits.width << " wide, not " << size;
    UniqueIcon exact = ResourceImageOfSize(id, size);
    if (!exact) return ::testing::AssertionFailure() << "icon " << id << " has no image of " << size << " pixels";
    if (bits != ReadIconBits(exact.get()))
        return ::testing::AssertionFailure() << "icon " << id << " at " << size << " is not the image drawn for it";
    return ::testing::AssertionSuccess();
}

TEST(DpiPictureChild, EveryPictureIsTheOneDrawnForItsSizeAtTheStartedScale) {
    const char* wanted = std::getenv(kPictureChildDpiVariable);
    if (!wanted) GTEST_SKIP() << "runs only as a child of DisplayScaling picture tests";
    const UINT dpi = static_cast<UINT>(std::atoi(wanted));
    const PictureScale* scale = nullptr;
    for (const PictureScale& s : kPictureScales)
        if (s.dpi == dpi) scale = &s;
    ASSERT_NE(scale, nullptr);
    ASSERT_EQ(GetTaskbarDpi(), dpi) << "the prefix's LogPixels did not reach this process";
    ASSERT_EQ(GetSystemMetricForDpi(SM_CXSMICON, dpi), scale->small);
    ASSERT_EQ(GetSystemMetricForDpi(SM_CXICON, dpi), scale->large);

    // Every tray picture in every taskbar theme at the small-icon size.
    const UINT classic[] = {IDI_TRAY_RUNNING, IDI_TRAY_STOPPED, IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_STOPPED};
    for (UINT id : classic) {
        for (TaskbarTheme theme : {TaskbarTheme::Classic, TaskbarTheme::Light, TaskbarTheme::Dark}) {
            const TrayImage picture = ChooseTrayImage(id, theme, dpi);
            EXPECT_EQ(picture.size, scale->small);
            UniqueIcon icon = LoadProgramIconAt(picture.resourceId, picture.size);
            EXPECT_TRUE(DrawnForSize(icon.get(), picture.resourceId, scale->small));
        }
    }
    // The window and popup title icons at the large-icon size, and the frame's
    // class icon as the framework loads it.
    for (UINT id : {IDI_WINDOW, IDI_WINDOW_CLIENT_ON_SERVER}) {
        UniqueIcon icon = LoadProgramIconAt(id, scale->large);
        EXPECT_TRUE(DrawnForSize(icon.get(), id, scale->large));
    }
    EXPECT_TRUE(DrawnForSize(::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME)),
                             IDR_MAINFRAME, scale->large));

    // And the picture the tray hands to the shell.
    OnShellDesktop([&] {
        CSystemTray tray;
        ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "picture test",
                                        ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TRAY_RUNNING)),
                                        kTrayIconId));
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_STOPPED));
        EXPECT_TRUE(DrawnForSize(tray.GetShownIcon(), tray.GetShownPicture().resourceId, scale->small));
    });
}

class PictureScaleTest : public ::testing::TestWithParam<PictureScale> {};

TEST_P(PictureScaleTest, ChildAtThisDpiGetsEveryPictureDrawnForItsSize) {
    if (std::getenv(kPictureChildDpiVariable) || std::getenv(kChildDpiVariable)) GTEST_SKIP();
    const PictureScale& scale = GetParam();
    UserValue logPixels("Control Panel\\Desktop", "LogPixels");
    ASSERT_TRUE(logPixels.SetDword(scale.dpi));
    const char* const tests[] = {"EveryPictureIsTheOneDrawnForItsSizeAtTheStartedScale"};
    RunChildAtDpi("DpiPictureChild", kPictureChildDpiVariable, scale.dpi, tests);
}

INSTANTIATE_TEST_SUITE_P(DisplayScaling, PictureScaleTest, ::testing::ValuesIn(kPictureScales),
                         [](const ::testing::TestParamInfo<PictureScale>& info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

// ---------------------------------------------------------------- a DPI other than the system's

// The taskbar's monitor may have another DPI than the one the system's fonts
// are given for. Wine reports one DPI for both, so the popup is given the
// other one here: its body font must be the system's status font as the
// system itself gives it for that DPI, not the one for the system DPI.
TEST(DisplayScaling, PopupBodyFontIsTheStatusFontOfThePopupsDpiNotOfTheSystems) {
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    const auto forDpi = reinterpret_cast<ForDpiFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), "SystemParametersInfoForDpi")));
    ASSERT_NE(forDpi, nullptr);
    const auto statusFontAt = [&](UINT dpi) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        return forDpi(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0, dpi) ? metrics.lfStatusFont.lfHeight : 0;
    };
    const UINT systemDpi = GetSystemDpi();
    CMsgWnd popup;
    for (UINT dpi : {96u, 120u, 144u, 192u, 288u}) {
        SCOPED_TRACE("popup at " + std::to_string(dpi) + ", system at " + std::to_string(systemDpi));
        popup.UseDpi(dpi);
        const int expected = statusFontAt(dpi);
        ASSERT_NE(expected, 0);
        EXPECT_EQ(FontHeight(popup.BodyFont()), expected);
        // A DPI other than the system's gives another height, so the check
        // above tells the two apart.
        if (dpi != systemDpi) {
            EXPECT_NE(expected, statusFontAt(systemDpi));
        }
    }
}

// ---------------------------------------------------------------- theme and contrast

const char kPersonalize[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

TEST(DisplayTheme, TrayPictureFollowsTheTaskbarThemeWhenTheSystemAnnouncesIt) {
    UserValue light(kPersonalize, "SystemUsesLightTheme");
    light.Delete();
    OnShellDesktop([&] {
        CSystemTray tray;
        ASSERT_TRUE(tray.CreateTrayIcon(nullptr, kTrayCallbackMessage, "theme test",
                                        ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TRAY_RUNNING)),
                                        kTrayIconId));
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_CS_RUNNING));
        // No value (older Windows, Wine): the classic picture.
        EXPECT_EQ(tray.GetShownPicture().resourceId, static_cast<UINT>(IDI_TRAY_CS_RUNNING));

        struct Step {
            std::function<bool()> set;
            UINT expected;
        } steps[] = {
            {[&] { return light.SetDword(1); }, IDI_TRAY_CS_RUNNING_LIGHT},
            {[&] { return light.SetDword(0); }, IDI_TRAY_CS_RUNNING_DARK},
            {[&] { return light.Delete(); }, IDI_TRAY_CS_RUNNING},
        };
        for (const Step& step : steps) {
            ASSERT_TRUE(step.set());
            AnnounceSettingChange(0, "ImmersiveColorSet");
            EXPECT_TRUE(PumpUntil([&] { return tray.GetShownPicture().resourceId == step.expected; }, 2000))
                << "expected picture " << step.expected << ", shows " << tray.GetShownPicture().resourceId;
            EXPECT_EQ(ReadIconBits(tray.GetShownIcon()).width, ::GetSystemMetrics(SM_CXSMICON));
        }
        // A later picture change keeps the theme.
        ASSERT_TRUE(light.SetDword(0));
        AnnounceSettingChange(0, "ImmersiveColorSet");
        ASSERT_TRUE(tray.ChangeIcon(IDI_TRAY_STOPPED));
        EXPECT_EQ(tray.GetShownPicture().resourceId, static_cast<UINT>(IDI_TRAY_STOPPED_DARK));
    });
}

// Whether any pixel of the popup's kind glyph has colour `c`: the glyph's
// square as the popup lays it out beside its title, in window coordinates.
bool GlyphHasColour(CMsgWnd& popup, COLORREF c) {
    HWND hwnd = popup.GetSafeHwnd();
    HDC dc = ::GetDC(hwnd);
    HGDIOBJ old = ::SelectObject(dc, popup.TitleFont());
    const std::string title = KVCustomMessages::GetInstance().GetProductTitle();
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &extent);
    ::SelectObject(dc, old);
    ::ReleaseDC(hwnd, dc);
    const popup::PopupRect box = popup::LayOutTitle(popup.Metrics(), extent.cx).glyph;
    const int border = ::GetSystemMetrics(SM_CXBORDER);
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (PixelAt(hwnd, x + border, y + border) == c) return true;
    return false;
}

// What the popup shows where its colours tell high contrast from the branding.
struct PopupLook {
    COLORREF title, frame, body, glyphInk;
    bool glyphTinted;  // the glyph on the kind's tint
};

TEST(DisplayContrast, PopupTakesTheSystemColoursWhileHighContrastIsOn) {
    kvtest::HighContrastFlags flags;
    // On the shell desktop, whose screen and work area agree (a process on
    // Wine's default desktop may see the root window's work area beside the
    // virtual desktop's screen size, and place the popup off that screen).
    OnShellDesktop([&] {
        CMsgWnd popup;
        HWND hwnd = popup.GetSafeHwnd();
        // Slid in whole: 200 x 145 at 100 %. It comes up from the taskbar or,
        // while the work area is the whole screen, in from the right edge at
        // its full height, so neither side alone says it is in.
        const auto fullSize = [&] {
            const RECT r = WindowRect(hwnd);
            return ::IsWindowVisible(hwnd) && r.right - r.left == 200 && r.bottom - r.top == 145;
        };

        KVCustomMessages& branding = KVCustomMessages::GetInstance();
        const COLORREF brand = RGB(branding.GetPopupRed() & 0xFF, branding.GetPopupGreen() & 0xFF,
                                   branding.GetPopupBlue() & 0xFF);
        const COLORREF tint = RGB(255, 167, 167);
        // Title bar, frame, body: branded and tinted, or the system's
        // highlight and window colours. The kind's glyph left of the title:
        // dark ink on the tint, or in the title's text colour alone.
        const PopupLook branded{brand, brand, tint, RGB(40, 40, 40), true};
        const PopupLook system{::GetSysColor(COLOR_HIGHLIGHT), ::GetSysColor(COLOR_HIGHLIGHT),
                               ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_HIGHLIGHTTEXT), false};

        // Waits for the paint that follows each slide step and each switch
        // (the frame is drawn over the system's border only then), and checks
        // what it drew. False, with nothing checked, when the popup was not at
        // its full size: its display time ran out first. Its timers run only
        // while this thread pumps, so it keeps its size while the reads go on.
        const auto lookedLike = [&](const PopupLook& want) {
            PumpUntil([&] { return !fullSize() || !::GetUpdateRect(hwnd, nullptr, FALSE); }, 5000);
            if (!fullSize()) return false;
            EXPECT_EQ(PixelAt(hwnd, 190, 10), want.title);
            EXPECT_EQ(PixelAt(hwnd, 0, 80), want.frame);
            EXPECT_EQ(PixelAt(hwnd, 150, 100), want.body);
            EXPECT_TRUE(GlyphHasColour(popup, want.glyphInk));
            EXPECT_EQ(GlyphHasColour(popup, tint), want.glyphTinted);
            return true;
        };

        // Each switch while the popup is on screen: it is painted anew in the
        // other colours and back. Each starts from a popup shown afresh, so
        // that its five seconds on screen are the switch's alone; one whose
        // display time runs out before the reads are done is tried once more.
        struct Switch {
            const char* from;
            const PopupLook* before;
            const char* to;
            const PopupLook* after;
        } switches[] = {
            // "126": every option but "on".
            {"126", &branded, "127", &system},
            {"127", &system, "126", &branded},
        };
        for (const Switch& s : switches) {
            SCOPED_TRACE(std::string("flags ") + s.from + " to " + s.to);
            bool done = false;
            for (int attempt = 0; attempt < 2 && !done; ++attempt) {
                ASSERT_TRUE(flags.Set(s.from));
                AnnounceSettingChange(SPI_SETHIGHCONTRAST, nullptr);
                popup.ShowMessage("ERROR:Backup failed", 1);
                // The slide takes about half a second; much longer on a loaded machine.
                ASSERT_TRUE(PumpUntil(fullSize, 10000)) << "not at full size: " << Describe(WindowRect(hwnd));
                if (!lookedLike(*s.before)) continue;
                ASSERT_TRUE(flags.Set(s.to));
                AnnounceSettingChange(SPI_SETHIGHCONTRAST, nullptr);
                done = lookedLike(*s.after);
            }
            EXPECT_TRUE(done) << "the popup went before it was read, twice";
        }
        popup.HideMessage();
    });
}

}  // namespace
