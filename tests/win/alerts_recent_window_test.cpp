// The Recent alerts window in this process against Wine's window manager:
// it rescales when its monitor's DPI changes, takes the system's colours in
// high contrast, counts alerts as seen only while it is on screen, and runs
// its line command on a double-click. (Its keys are driven through the
// program's own message loop by the end-to-end tests.)
#include <gtest/gtest.h>

#include "framework/Win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "alerts/AlertRecentWnd.h"
#include "alerts/AlertStore.h"
#include "framework/DisplaySettings.h"
#include "../common/HighContrast.h"
#include "../common/Wait.h"

using alerts::Fate;
using alerts::HistoryEntry;
using alerts::Kind;
using kvtest::PumpUntil;

namespace {

const char kClass[] = "KVTrayRecentAlerts";
constexpr UINT kLineCommand = 4242;

HWND OpenWindow() { return ::FindWindowA(kClass, nullptr); }

int FontHeight(HWND control) {
    LOGFONTA lf{};
    auto font = reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0));
    if (!font || !::GetObjectA(font, sizeof(lf), &lf)) return 0;
    return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

SIZE ControlSize(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The window that records the line commands it is sent.
std::vector<WPARAM> g_commands;
LRESULT CALLBACK RecordCommands(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam == 0) g_commands.push_back(wParam);
    return ::DefWindowProcA(hwnd, message, wParam, lParam);
}

// The system's message font, put back as it was when the scope ends.
class MessageFontChange {
public:
    MessageFontChange() {
        m_saved.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        m_had = ::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, m_saved.cbSize, &m_saved, 0) != FALSE;
    }
    ~MessageFontChange() {
        if (m_had) ::SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, m_saved.cbSize, &m_saved, kAnnounce);
    }
    // The message font `extra` pixels taller, announced as the system does.
    bool Grow(int extra) {
        if (!m_had) return false;
        NONCLIENTMETRICSA bigger = m_saved;
        LONG& height = bigger.lfMessageFont.lfHeight;
        height = height < 0 ? height - extra : height + extra;
        return ::SystemParametersInfoA(SPI_SETNONCLIENTMETRICS, bigger.cbSize, &bigger, kAnnounce) != FALSE;
    }
    static int Height() {
        NONCLIENTMETRICSA now{};
        now.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
        if (!::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, now.cbSize, &now, 0)) return 0;
        return now.lfMessageFont.lfHeight < 0 ? -now.lfMessageFont.lfHeight : now.lfMessageFont.lfHeight;
    }

private:
    // Kept and announced, as the system's settings do (it announces nothing unless kept).
    static constexpr UINT kAnnounce = SPIF_UPDATEINIFILE | SPIF_SENDCHANGE;
    NONCLIENTMETRICSA m_saved{};
    bool m_had = false;
};

// A product of its own per test, its history recorded through the program's store.
class RecentAlertsWindow : public testing::Test {
protected:
    void SetUp() override {
        product = "KvRecentWnd" + std::to_string(::GetCurrentProcessId()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        TheAlertStore().Load(product);
    }
    void TearDown() override {
        if (HWND window = OpenWindow()) ::DestroyWindow(window);
        TheAlertStore().Clear();
        const std::string path = AlertHistoryPath(product);
        ::DeleteFileA(path.c_str());
        ::RemoveDirectoryA(path.substr(0, path.rfind('\\')).c_str());
        ::RegDeleteKeyA(HKEY_CURRENT_USER, AlertPrefsKey(product).c_str());
    }

    static void Record(Kind kind, const std::string& text, const std::string& time = "2026-03-01T10:00:00") {
        HistoryEntry e;
        e.time = time;
        e.kind = kind;
        e.fate = Fate::Shown;
        e.text = text;
        TheAlertStore().Record({e});
    }

    // Opens the window and waits until it shows `rows` lines.
    HWND Open(int rows, HWND target = nullptr) {
        ShowRecentAlertsWindow(target, target ? kLineCommand : 0);
        HWND window = OpenWindow();
        EXPECT_NE(nullptr, window);
        EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(window) && Rows(window) == rows; }, 5000));
        return window;
    }
    static int Rows(HWND window) {
        return static_cast<int>(::SendMessageA(::GetDlgItem(window, kRecentList), LVM_GETITEMCOUNT, 0, 0));
    }

    std::string product;
};

}  // namespace

TEST_F(RecentAlertsWindow, RescalesLengthsAndFontWhenItsMonitorsDpiChanges) {
    Record(Kind::Error, "Scaled");
    HWND window = Open(1);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    ASSERT_EQ(96u, GetSystemDpi()) << "this test starts at 100 %";
    const int font96 = FontHeight(list);
    ASSERT_GT(font96, 0);

    struct Step {
        UINT dpi;
        RECT suggested;  // where the system would put the window
    };
    // Within the screen: the system keeps a window's size within it.
    const Step steps[] = {{192, {20, 10, 20 + 980, 10 + 700}},
                          {144, {30, 20, 30 + 960, 20 + 570}},
                          {96, {40, 30, 40 + 640, 30 + 380}}};
    for (const Step& step : steps) {
        SCOPED_TRACE("dpi " + std::to_string(step.dpi));
        ::SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi),
                       reinterpret_cast<LPARAM>(&step.suggested));
        RECT r{};
        ::GetWindowRect(window, &r);
        EXPECT_EQ(step.suggested.left, r.left);
        EXPECT_EQ(step.suggested.top, r.top);
        EXPECT_EQ(step.suggested.right, r.right);
        EXPECT_EQ(step.suggested.bottom, r.bottom);
        auto scaled = [&](int length) { return ::MulDiv(length, static_cast<int>(step.dpi), 96); };
        for (int id : {kRecentCopy, kRecentClear, kRecentClose}) {
            const SIZE button = ControlSize(::GetDlgItem(window, id));
            EXPECT_EQ(scaled(88), button.cx) << "button " << id;
            EXPECT_EQ(scaled(26), button.cy) << "button " << id;
        }
        EXPECT_EQ(scaled(140), ListView_GetColumnWidth(list, 0));
        EXPECT_EQ(scaled(100), ListView_GetColumnWidth(list, 1));
        // The message font made for the DPI: the classic one's size times the scale.
        EXPECT_NEAR(scaled(font96), FontHeight(list), 1);
        EXPECT_EQ(FontHeight(list), FontHeight(::GetDlgItem(window, kRecentCopy)));
    }
}

TEST_F(RecentAlertsWindow, KindCellShowsTheGlyphBesideTheWordAndInHighContrastOnlyTheSystemsColours) {
    kvtest::HighContrastFlags flags;
    ASSERT_TRUE(flags.Set("126"));  // every option but "on"
    kvtest::HighContrastFlags::Announce();
    kvtest::SystemColours colours{COLOR_WINDOW, COLOR_WINDOWTEXT};
    Record(Kind::Warning, "Tinted");
    HWND window = Open(1);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    auto cellOf = [&](int column) {
        RECT cell{};
        cell.top = column;
        cell.left = LVIR_BOUNDS;
        ::SendMessageA(list, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&cell));
        return cell;
    };
    const RECT kind = cellOf(1);
    RECT time = cellOf(0);  // the whole line: the first column's part of it
    time.right = time.left + ListView_GetColumnWidth(list, 0);
    ASSERT_GT(kind.right - kind.left, 40);
    // The colours in a strip of the cell `from`..`to` pixels from its left.
    auto coloursIn = [&](const RECT& cell, int from, int to) {
        std::vector<COLORREF> seen;
        HDC dc = ::GetDC(list);
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left + from; x < cell.left + to && x < cell.right; ++x) seen.push_back(::GetPixel(dc, x, y));
        ::ReleaseDC(list, dc);
        return seen;
    };
    auto count = [](const std::vector<COLORREF>& seen, COLORREF c) {
        return static_cast<int>(std::count(seen.begin(), seen.end(), c));
    };
    // The glyph's square (from the cell's start to where the word begins).
    const int glyphFrom = 2, glyphTo = 20;
    const COLORREF tint = RGB(255, 255, 204), black = RGB(0, 0, 0), white = RGB(255, 255, 255);

    // Outside high contrast: the tint, the glyph in dark ink, whatever the
    // system's window colours (here light text on black).
    ASSERT_TRUE(colours.Set({black, white}));
    EXPECT_TRUE(PumpUntil([&] { return count(coloursIn(kind, kind.right - kind.left - 6, kind.right - kind.left - 2), tint) > 0; }, 3000));
    std::vector<COLORREF> glyph = coloursIn(kind, glyphFrom, glyphTo);
    EXPECT_GT(count(glyph, black), 8) << "no glyph in the Kind cell";
    EXPECT_EQ(0, count(glyph, white)) << "light system text on the pale tint";
    // The Time cell starts with its text, no picture: none of the tint in it.
    EXPECT_EQ(0, count(coloursIn(time, 0, time.right - time.left), tint));

    // High contrast on, a dark scheme: the cell in the window's and its
    // text's colours only, the glyph in the text colour.
    ASSERT_TRUE(flags.Set("127"));
    kvtest::HighContrastFlags::Announce();
    EXPECT_TRUE(PumpUntil([&] { return count(coloursIn(kind, glyphFrom, glyphTo), white) > 8; }, 3000))
        << "no glyph in the text colour";
    glyph = coloursIn(kind, glyphFrom, glyphTo);
    EXPECT_EQ(glyph.size(), static_cast<size_t>(count(glyph, black) + count(glyph, white)))
        << "the glyph's square in colours other than the system's window and text";
    // The word's smoothed edges are shades between the two: greys here, no tint.
    const std::vector<COLORREF> all = coloursIn(kind, 0, kind.right - kind.left);
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](COLORREF c) {
        return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
    })) << "a colour in the Kind cell that is neither the window's nor its text's";

    ASSERT_TRUE(flags.Set("126"));
    kvtest::HighContrastFlags::Announce();
    EXPECT_TRUE(PumpUntil([&] { return count(coloursIn(kind, glyphFrom, glyphTo), tint) > 0; }, 3000));
}

TEST_F(RecentAlertsWindow, AlertsCountAsSeenOnlyWhileTheWindowIsOnScreen) {
    Record(Kind::Warning, "Before opening");
    ASSERT_EQ(1u, TheAlertStore().Unseen());
    HWND window = Open(1);
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(PumpUntil([] { return TheAlertStore().Unseen() == 0; }, 3000));

    ::ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(::IsIconic(window));
    Record(Kind::Error, "While minimised");
    ASSERT_TRUE(PumpUntil([&] { return Rows(window) == 2; }, 3000));  // the window has taken the change
    EXPECT_EQ(1u, TheAlertStore().Unseen());

    ::ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(PumpUntil([] { return TheAlertStore().Unseen() == 0; }, 3000));
}

TEST_F(RecentAlertsWindow, DoubleClickOnALinePostsTheLineCommandAndBelowTheLinesNothing) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordCommands;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvRecentCommandTarget";
    ::RegisterClassA(&wc);
    HWND target = ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    wc.hInstance, nullptr);
    ASSERT_NE(nullptr, target);
    g_commands.clear();
    Record(Kind::Info, "Double-clicked");
    HWND window = Open(1, target);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    ::SetForegroundWindow(window);

    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    auto doubleClick = [&](int x, int y) {
        POINT at{x, y};
        ::ClientToScreen(list, &at);
        ASSERT_EQ(list, ::WindowFromPoint(at));
        ::SetCursorPos(at.x, at.y);
        INPUT clicks[4] = {};
        for (INPUT& in : clicks) in.type = INPUT_MOUSE;
        clicks[0].mi.dwFlags = clicks[2].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        clicks[1].mi.dwFlags = clicks[3].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ASSERT_EQ(4u, ::SendInput(4, clicks, sizeof(INPUT)));
    };
    // Below the only line first: no line, no command.
    doubleClick(row.left + 30, row.bottom + 3 * (row.bottom - row.top));
    doubleClick(row.left + 30, (row.top + row.bottom) / 2);
    // Input is taken in order: a command of the first would be here before this one.
    ASSERT_TRUE(PumpUntil([] { return !g_commands.empty(); }, 5000)) << "no command for a double-click on a line";
    EXPECT_EQ(std::vector<WPARAM>{kLineCommand}, g_commands);
    ::DestroyWindow(target);
}

TEST_F(RecentAlertsWindow, NewAlertKeepsTheLineAtTheTopAndTheSelection) {
    for (int i = 0; i < 60; ++i) Record(Kind::Info, "Line " + std::to_string(i), "2026-03-01T10:00:" + std::to_string(10 + i % 50));
    HWND window = Open(60);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    RECT line{};
    line.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line)));
    ListView_Scroll(list, 0, 20 * (line.bottom - line.top));
    ASSERT_EQ(20, ListView_GetTopIndex(list));
    ListView_SetItemState(list, 25, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetSelectionMark(list, 22);  // where a Shift+click range starts, not the chosen line

    Record(Kind::Error, "Arrives while scrolled", "2026-03-01T11:00:00");
    ASSERT_TRUE(PumpUntil([&] { return Rows(window) == 61; }, 3000));
    EXPECT_EQ(21, ListView_GetTopIndex(list));
    EXPECT_EQ(1u, ListView_GetSelectedCount(list));
    EXPECT_EQ(26, ListView_GetNextItem(list, -1, LVNI_SELECTED));
    EXPECT_EQ(26, ListView_GetNextItem(list, -1, LVNI_FOCUSED));
    EXPECT_EQ(23, ListView_GetSelectionMark(list));
}

TEST_F(RecentAlertsWindow, TakesTheNewMessageFontWhenTheUserChangesTheTextSize) {
    Record(Kind::Info, "Read at the user's text size");
    HWND window = Open(1);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    const int before = FontHeight(list);
    ASSERT_EQ(MessageFontChange::Height(), before);

    MessageFontChange change;
    ASSERT_TRUE(change.Grow(6));
    const int wanted = MessageFontChange::Height();
    ASSERT_NE(before, wanted);
    EXPECT_TRUE(PumpUntil([&] { return FontHeight(list) == wanted; }, 3000)) << FontHeight(list);
    for (int id : {kRecentCopy, kRecentClear, kRecentClose})
        EXPECT_EQ(wanted, FontHeight(::GetDlgItem(window, id))) << "button " << id;
}

TEST_F(RecentAlertsWindow, ListTakesTheSystemsNewColoursWhileOpen) {
    Record(Kind::Info, "Open while the colours change");
    HWND window = Open(1);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Below the only line: the list's own background.
    RECT line{};
    line.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line)));
    const POINT spot{line.left + 30, line.bottom + 3 * (line.bottom - line.top)};
    auto colourAt = [&] {
        HDC dc = ::GetDC(list);
        const COLORREF c = ::GetPixel(dc, spot.x, spot.y);
        ::ReleaseDC(list, dc);
        return c;
    };
    ASSERT_EQ(::GetSysColor(COLOR_WINDOW), colourAt());

    // As a dark high contrast scheme sets them: light text on a black window.
    kvtest::SystemColours colours{COLOR_WINDOW, COLOR_WINDOWTEXT};
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    ASSERT_TRUE(colours.Set({black, white}));
    EXPECT_TRUE(PumpUntil([&] { return colourAt() == black; }, 3000)) << std::hex << colourAt();
}

TEST_F(RecentAlertsWindow, AlertWithoutAKindShowsTheCataloguesWordForItAndNoGlyph) {
    Record(Kind::None, "Outlook is being closed for its backup", "2026-03-01T10:00:00");
    Record(Kind::Info, "With a kind", "2026-03-01T10:00:01");
    HWND window = Open(2);
    ASSERT_NE(nullptr, window);
    HWND list = ::GetDlgItem(window, kRecentList);
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

    // Newest first: the kindless alert is the second line. What a screen
    // reader and the list hold: the catalogue's word, not the history's.
    char word[64] = {};
    ListView_GetItemText(list, 1, 1, word, sizeof(word));
    EXPECT_STREQ("Message", word);
    ListView_GetItemText(list, 0, 1, word, sizeof(word));
    EXPECT_STREQ("INFO", word);

    // What is drawn: the word where the other kinds' words start, nothing
    // in the glyph's square, all on the window's own colour.
    RECT cell{};
    cell.top = 1;
    cell.left = LVIR_BOUNDS;
    ASSERT_TRUE(::SendMessageA(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&cell)));
    const COLORREF background = ::GetSysColor(COLOR_WINDOW);
    auto inkIn = [&](int from, int to) {
        int ink = 0;
        HDC dc = ::GetDC(list);
        for (int y = cell.top + 1; y < cell.bottom - 1; ++y)
            for (int x = cell.left + from; x < cell.left + to && x < cell.right; ++x) ink += ::GetPixel(dc, x, y) != background;
        ::ReleaseDC(list, dc);
        return ink;
    };
    // Margin, glyph, margin at 100 %: the glyph 16 pixels or the line's height.
    const int wordFrom = 4 + std::min(16, static_cast<int>(cell.bottom - cell.top)) + 4;
    EXPECT_TRUE(PumpUntil([&] { return inkIn(wordFrom, cell.right - cell.left) > 10; }, 3000)) << "no word in the Kind cell";
    EXPECT_EQ(0, inkIn(0, wordFrom - 1)) << "a glyph or a tint for an alert without a kind";
}
