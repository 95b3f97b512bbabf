#include "alerts/AlertRecentWnd.h"

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertAttentionPrefs.h"
#include "alerts/AlertHistory.h"
#include "alerts/AlertRecentView.h"
#include "alerts/AlertStore.h"
#include "control/CatalogueText.h"
#include "framework/DisplaySettings.h"
#include "framework/Handles.h"
#include "notify/KindGlyph.h"
#include "notify/PopupLayout.h"

using alerts::HistoryEntry;
using alerts::Kind;

namespace {

enum : int {
    kMsgTitle = 710,
    kMsgTimeColumn = 716,
    kMsgKindColumn = 717,
    kMsgTextColumn = 718,
    kMsgFateColumn = 719,
    kMsgTitleError = 762,
    kMsgTitleWarning = 763,
    // The Kind cell's word for an alert that came without a kind word.
    kMsgNoKind = 780,
    // The buttons' captions with their mnemonics; 711-713 stay as they were
    // for whoever shows the plain words.
    kMsgCopyButton = 730,
    kMsgClearButton = 731,
    kMsgCloseButton = 732,
};

const char kClassName[] = "KVTrayRecentAlerts";
// Lengths at the classic density.
constexpr int kButtonWidth = 88, kButtonHeight = 26, kMargin = 8;
constexpr int kMinWidth = 360, kMinHeight = 200;
constexpr int kGlyphSize = 16;
constexpr int kColumnWidths[] = {140, 100, 70, 300};

template <typename Fn>
Fn User32Function(const char* name) {
    HMODULE user32 = ::GetModuleHandleA("user32.dll");
    return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(user32, name))) : nullptr;
}

// The DPI the window is drawn for: its monitor's where the system has
// per-monitor DPI, else the system DPI.
UINT WindowDpi(HWND hwnd) {
    using ForWindowFn = UINT(WINAPI*)(HWND);
    static const auto forWindow = User32Function<ForWindowFn>("GetDpiForWindow");
    const UINT dpi = forWindow && hwnd ? forWindow(hwnd) : 0;
    return dpi ? dpi : GetSystemDpi();
}

int Scaled(int length, UINT dpi) { return ::MulDiv(length, static_cast<int>(dpi), static_cast<int>(kClassicDpi)); }

// The system's message font as made for `dpi` (not stretched from the
// system DPI where the system can give it for the DPI itself).
HFONT CreateMessageFont(UINT dpi) {
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = User32Function<ForDpiFn>("SystemParametersInfoForDpi");
    if (forDpi) {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        if (forDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
            if (HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont)) return font;
    }
    // The record as it was before Vista, which every system takes.
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
    if (::SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        metrics.lfMessageFont.lfHeight =
            ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(GetSystemDpi()));
        if (HFONT font = ::CreateFontIndirectA(&metrics.lfMessageFont)) return font;
    }
    return nullptr;
}

// The popup's tint of the kind.
COLORREF TintOf(Kind kind) {
    const popup::PopupRgb tint = popup::GetKindTint(alerts::KindWord(kind));
    return RGB(tint.red, tint.green, tint.blue);
}

std::string DisplayTime(const std::string& stamp) {
    std::string t = stamp;
    if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
    return t;
}

// A cell shows one line: line feeds and tabs become blanks.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

class CRecentAlertsWnd : public CWnd {
public:
    static CRecentAlertsWnd* s_open;

    CRecentAlertsWnd(HWND commandTarget, UINT lineCommand)
        : m_commandTarget(commandTarget), m_lineCommand(lineCommand) {}

    bool Create() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = CWnd::StaticWndProc;
            wc.hInstance = ::GetModuleHandleA(nullptr);
            wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            wc.hIcon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(132));
            wc.lpszClassName = kClassName;
            return ::RegisterClassA(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        }();
        if (!registered) return false;
        RECT work{0, 0, 1024, 768};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // Opened in the middle of the work area: sized for that monitor's DPI.
        const UINT dpi = GetTaskbarDpi();
        const alerts::WindowPlace place = alerts::PlaceRecentWindow(work.left, work.top, work.right, work.bottom, dpi);
        const std::string title = TitleFor(alerts::Attention::None);
        return CreateEx(WS_EX_CONTROLPARENT, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                        place.x, place.y, place.width, place.height, nullptr, nullptr) != FALSE;
    }

    // The dialog keys: Tab and Shift+Tab, the buttons' mnemonics, Esc and
    // Enter. Ctrl+C copies wherever the focus is in the window.
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000) &&
            !(::GetKeyState(VK_MENU) & 0x8000)) {
            Copy();
            return true;
        }
        return ::IsDialogMessageA(m_hWnd, msg) != FALSE;
    }

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
            case WM_CREATE: result = OnCreate() ? 0 : -1; return true;
            case WM_SIZE:
                Layout();
                if (wParam != SIZE_MINIMIZED) MarkSeenIfOnScreen();
                else m_attentionSeen = false;  // restoring it opens it again
                result = 0;
                return true;
            case WM_SHOWWINDOW:
                // Not yet visible while this runs: look once it is.
                if (wParam) ::PostMessageA(m_hWnd, kHistoryChangedMessage, 0, 0);
                break;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize.x = Scaled(kMinWidth, m_dpi);
                info->ptMinTrackSize.y = Scaled(kMinHeight, m_dpi);
                result = 0;
                return true;
            }
            case WM_ACTIVATE:
                // Back to where the focus was, the list the first time.
                if (LOWORD(wParam) != WA_INACTIVE)
                    ::SetFocus(m_lastFocus && ::IsChild(m_hWnd, m_lastFocus) ? m_lastFocus : m_list);
                else if (HWND focus = ::GetFocus(); focus && ::IsChild(m_hWnd, focus))
                    m_lastFocus = focus;
                result = 0;
                return true;
            case WM_DPICHANGED: {
                UseDpi(HIWORD(wParam) ? HIWORD(wParam) : LOWORD(wParam));
                const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
                if (suggested)
                    ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
                Layout();
                result = 0;
                return true;
            }
            case WM_SETTINGCHANGE:
                if (IsDisplaySettingChange(wParam, lParam)) RefreshLook();
                break;
            case WM_SYSCOLORCHANGE: RefreshLook(); break;
            case WM_COMMAND: OnCommand(LOWORD(wParam)); result = 0; return true;
            case WM_NOTIFY: result = OnNotify(reinterpret_cast<NMHDR*>(lParam)); return true;
            case kHistoryChangedMessage: {
                // A flood posts one per alert: the history is read whole, so
                // one refill answers all of those already waiting.
                MSG pending;
                while (::PeekMessageA(&pending, m_hWnd, kHistoryChangedMessage, kHistoryChangedMessage, PM_REMOVE)) {
                }
                Fill();
                MarkSeenIfOnScreen();
                result = 0;
                return true;
            }
            case WM_DESTROY:
                TheAlertStore().SetHistoryListener(nullptr);
                break;
            default: break;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }

    void PostNcDestroy() override {
        if (s_open == this) s_open = nullptr;
        delete this;
    }

    // The title names what needs attention while the window is not on
    // screen (minimised), until the user opens it.
    static std::string TitleFor(alerts::Attention pending) {
        return CatalogueText(pending == alerts::Attention::Error     ? kMsgTitleError
                             : pending == alerts::Attention::Warning ? kMsgTitleWarning
                                                                     : kMsgTitle);
    }

    // What the window lists counts as seen only while the user can see it:
    // shown and not minimised. The tray's attention ends then too: the moment
    // is stored when the window comes on screen and again for each new alert.
    void MarkSeenIfOnScreen() {
        if (!::IsWindowVisible(m_hWnd) || ::IsIconic(m_hWnd)) return;
        const bool unseen = TheAlertStore().Unseen() > 0;
        if (unseen) TheAlertStore().MarkSeen();
        if (unseen || !m_attentionSeen) NoteRecentAlertsSeen();
        m_attentionSeen = true;
    }

private:
    bool OnCreate() {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        HINSTANCE instance = ::GetModuleHandleA(nullptr);
        m_list = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | LVS_REPORT | LVS_SHOWSELALWAYS,
                                   0, 0, 10, 10, m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRecentList)),
                                   instance, nullptr);
        if (!m_list) return false;
        ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT);
        for (int i = 0; i < 4; ++i) {
            static const int titles[] = {kMsgTimeColumn, kMsgKindColumn, kMsgFateColumn, kMsgTextColumn};
            const std::string title = CatalogueText(titles[i]);
            LVCOLUMNA column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
            column.pszText = const_cast<char*>(title.c_str());
            column.cx = kColumnWidths[i];
            column.iSubItem = i;
            ListView_InsertColumn(m_list, i, &column);
        }
        m_noKindWord = CatalogueText(kMsgNoKind);
        const struct {
            int id;
            int message;
        } buttons[] = {{kRecentCopy, kMsgCopyButton}, {kRecentClear, kMsgClearButton}, {kRecentClose, kMsgCloseButton}};
        for (const auto& b : buttons) {
            ::CreateWindowExA(0, "BUTTON", CatalogueText(b.message).c_str(),
                              WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, kButtonWidth, kButtonHeight,
                              m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
        }
        // The lengths above are the classic ones: scale them all at once.
        m_dpi = kClassicDpi;
        UseDpi(WindowDpi(m_hWnd));
        TheAlertStore().SetHistoryListener(m_hWnd);
        Fill();
        return true;
    }

    // Font, columns and buttons made for `dpi`, the column widths
    // from those at the DPI used so far (the user may have changed them).
    // The window's own size comes with WM_DPICHANGED.
    void UseDpi(UINT dpi) {
        if (dpi == 0) return;
        const UINT before = m_dpi;
        m_dpi = dpi;
        UniqueGdiObject font(CreateMessageFont(dpi));
        HFONT use = font ? static_cast<HFONT>(font.get()) : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            ::SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(use), TRUE);
        m_font = std::move(font);  // the old one only now that no control uses it
        m_highContrast = IsHighContrastOn();
        if (before != dpi)
            for (int i = 0; i < 4; ++i)
                ListView_SetColumnWidth(m_list, i,
                                        ::MulDiv(ListView_GetColumnWidth(m_list, i), static_cast<int>(dpi),
                                                 static_cast<int>(before)));
        Layout();
    }

    // High contrast, the system's colours or its fonts (the user's text
    // size) changed: font and colours taken again at the same DPI.
    void RefreshLook() {
        UseDpi(m_dpi);
        // The list keeps the colours it was made with unless told: without
        // this, high contrast switched on while the window is open shows its
        // light text on the old white.
        ::SendMessageA(m_list, WM_SYSCOLORCHANGE, 0, 0);
        ListView_SetBkColor(m_list, ::GetSysColor(COLOR_WINDOW));
        ListView_SetTextBkColor(m_list, ::GetSysColor(COLOR_WINDOW));
        ListView_SetTextColor(m_list, ::GetSysColor(COLOR_WINDOWTEXT));
        ::InvalidateRect(m_list, nullptr, TRUE);
    }

    void Layout() {
        if (!m_list) return;
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const int width = Scaled(kButtonWidth, m_dpi), height = Scaled(kButtonHeight, m_dpi);
        const int margin = Scaled(kMargin, m_dpi);
        const int barTop = client.bottom - height - margin;
        ::MoveWindow(m_list, 0, 0, client.right, barTop - margin > 0 ? barTop - margin : 0, TRUE);
        int x = client.right - margin - width;
        for (int id : {kRecentClose, kRecentClear, kRecentCopy}) {
            ::MoveWindow(::GetDlgItem(m_hWnd, id), x, barTop, width, height, TRUE);
            x -= width + margin;
        }
        ListView_SetColumnWidth(m_list, 3, LVSCW_AUTOSIZE_USEHEADER);
    }

    // Refills the list from the history, keeping the user's chosen lines
    // (see CarryLineChoice).
    void Fill() {
        const std::deque<HistoryEntry> entries = TheAlertStore().Entries();
        std::vector<HistoryEntry> shown(entries.rbegin(), entries.rend());  // newest first
        alerts::LineChoice chosen;
        for (int i = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(m_list, i, LVNI_SELECTED))
            chosen.selected.push_back(i);
        chosen.focused = ListView_GetNextItem(m_list, -1, LVNI_FOCUSED);
        chosen.top = ListView_GetTopIndex(m_list);
        chosen.mark = ListView_GetSelectionMark(m_list);
        const alerts::LineChoice kept = alerts::CarryLineChoice(m_shown, chosen, shown);
        m_shown = std::move(shown);

        ::SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
        ListView_DeleteAllItems(m_list);
        std::size_t next = 0;  // in kept.selected, which is in order
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            const HistoryEntry& e = m_shown[i];
            const int index = static_cast<int>(i);
            const bool selected = next < kept.selected.size() && kept.selected[next] == index;
            if (selected) ++next;
            std::string time = DisplayTime(e.time);
            LVITEMA item{};
            item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
            item.iItem = index;
            item.pszText = const_cast<char*>(time.c_str());
            item.lParam = static_cast<LPARAM>(e.kind);
            item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            item.state = (selected ? LVIS_SELECTED : 0) | (kept.focused == index ? LVIS_FOCUSED : 0);
            const int row = ListView_InsertItem(m_list, &item);
            std::string kind = KindCellWord(e.kind);
            std::string text = OneLine(e.text);
            ListView_SetItemText(m_list, row, 1, const_cast<char*>(kind.c_str()));
            // What became of it, in the history file's words: why a popup was not seen.
            std::string fate = alerts::FateWord(e.fate);
            ListView_SetItemText(m_list, row, 2, const_cast<char*>(fate.c_str()));
            ListView_SetItemText(m_list, row, 3, const_cast<char*>(text.c_str()));
        }
        // From wherever the refill left it (Windows goes back to the top,
        // Wine keeps the old offset). Report view scrolls by pixels.
        const int lines = kept.top - ListView_GetTopIndex(m_list);
        RECT line{};
        if (lines != 0 && ListView_GetItemRect(m_list, 0, &line, LVIR_BOUNDS))
            ListView_Scroll(m_list, 0, lines * (line.bottom - line.top));
        ListView_SetSelectionMark(m_list, kept.mark);
        ::SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_list, nullptr, TRUE);
    }

    void OnCommand(UINT id) {
        switch (id) {
            case kRecentCopy: Copy(); break;
            case kRecentClear: TheAlertStore().Clear(); Fill(); break;
            case kRecentClose: DestroyWindow(); return;
            case IDOK: {
                // Enter: on a line opens it, on a button presses that button.
                HWND focus = ::GetFocus();
                if (focus == m_list) {
                    OpenLine(ListView_GetNextItem(m_list, -1, LVNI_FOCUSED));
                } else if (focus && ::GetParent(focus) == m_hWnd) {
                    ::SendMessageA(focus, BM_CLICK, 0, 0);
                }
                return;
            }
            default: return;
        }
        if (::IsWindow(m_list)) ::SetFocus(m_list);  // keys (Esc, Ctrl+C) keep working after a click
    }

    // The line command (the web console) for a line the user chose. Posted:
    // its questions run from the message loop, not inside the list's handler.
    void OpenLine(int row) {
        if (row < 0 || static_cast<std::size_t>(row) >= m_shown.size()) return;
        if (m_commandTarget && m_lineCommand && ::IsWindow(m_commandTarget))
            ::PostMessageA(m_commandTarget, WM_COMMAND, MAKEWPARAM(m_lineCommand, 0), 0);
    }

    bool OnKey(WPARAM key) {
        // Where the dialog keys did not come through the message loop's
        // window routing (a message loop of someone else's).
        if (key == VK_ESCAPE) {
            DestroyWindow();
            return true;
        }
        if (key == 'C' && (::GetKeyState(VK_CONTROL) & 0x8000)) {
            Copy();
            return true;
        }
        return false;
    }

    LRESULT OnNotify(NMHDR* header) {
        if (header->hwndFrom != m_list) return 0;
        switch (header->code) {
            case LVN_KEYDOWN: OnKey(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey); return 0;
            case NM_DBLCLK: OpenLine(reinterpret_cast<NMITEMACTIVATE*>(header)->iItem); return 0;
            case NM_RETURN: OpenLine(ListView_GetNextItem(m_list, -1, LVNI_FOCUSED)); return 0;
            case NM_CUSTOMDRAW: break;
            default: return 0;
        }
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
        switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
            case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                if (draw->iSubItem == 1) {
                    DrawKindCell(draw->nmcd.hdc, static_cast<int>(draw->nmcd.dwItemSpec),
                                 static_cast<Kind>(draw->nmcd.lItemlParam));
                    return CDRF_SKIPDEFAULT;
                }
                // The other cells in the system's colours (set again: the
                // list keeps what the previous cell was given).
                draw->clrTextBk = ::GetSysColor(COLOR_WINDOW);
                draw->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
                return CDRF_NEWFONT;
            default: return CDRF_DODEFAULT;
        }
    }

    // The Kind cell: the glyph, then the word. Outside high contrast on the
    // popup's tint in dark ink whatever the system's colours (light text on
    // a pastel tint cannot be read); in high contrast the system's window
    // and text colours only, and the glyph tells the kind. A chosen line in
    // the selection's colours, as the rest of the line.
    void DrawKindCell(HDC dc, int row, Kind kind) {
        RECT cell{};
        cell.top = 1;
        cell.left = LVIR_BOUNDS;
        if (!::SendMessageA(m_list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell))) return;
        const bool selected = ListView_GetItemState(m_list, row, LVIS_SELECTED) & LVIS_SELECTED;
        const bool focused = ::GetFocus() == m_list;
        COLORREF back, ink;
        if (selected) {
            back = ::GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            ink = ::GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
        } else if (m_highContrast) {
            back = ::GetSysColor(COLOR_WINDOW);
            ink = ::GetSysColor(COLOR_WINDOWTEXT);
        } else {
            back = kind == Kind::None ? ::GetSysColor(COLOR_WINDOW) : TintOf(kind);
            ink = kind == Kind::None ? ::GetSysColor(COLOR_WINDOWTEXT) : RGB(0, 0, 0);
        }
        UniqueGdiObject fill(::CreateSolidBrush(back));
        ::FillRect(dc, &cell, static_cast<HBRUSH>(fill.get()));
        const int height = cell.bottom - cell.top;
        const int margin = Scaled(4, m_dpi);
        const int glyph = std::min(Scaled(kGlyphSize, m_dpi), height);
        // No glyph for an alert without a kind (whatever its word says): its
        // word stands where the others' words stand.
        DrawKindGlyph(dc, cell.left + margin, cell.top + (height - glyph) / 2, glyph,
                      kind == Kind::None ? std::string() : alerts::KindWord(kind), ink);
        const std::string word = KindCellWord(kind);
        RECT text = cell;
        text.left += margin + glyph + margin;
        text.right -= margin;
        if (text.right <= text.left) return;
        const HGDIOBJ oldFont =
            ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageA(m_list, WM_GETFONT, 0, 0)));
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColour = ::SetTextColor(dc, ink);
        ::DrawTextA(dc, word.c_str(), static_cast<int>(word.size()), &text,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        ::SetTextColor(dc, oldColour);
        ::SetBkMode(dc, oldMode);
        if (oldFont) ::SelectObject(dc, oldFont);
    }

    // The kind's word as the history writes it; a word of the catalogue's
    // for an alert without a kind (the history's "NONE" means nothing to a user).
    std::string KindCellWord(Kind kind) const {
        return kind == Kind::None ? m_noKindWord : alerts::KindWord(kind);
    }

    void Copy() {
        std::vector<HistoryEntry> lines;
        for (int i = ListView_GetNextItem(m_list, -1, LVNI_SELECTED); i >= 0;
             i = ListView_GetNextItem(m_list, i, LVNI_SELECTED))
            if (static_cast<std::size_t>(i) < m_shown.size()) lines.push_back(m_shown[i]);
        if (lines.empty()) lines = m_shown;
        const std::string text = alerts::FormatCopyText(lines);
        // Another program may hold the clipboard for a moment (one that reads
        // it as it changes): try again for a little while rather than lose
        // the copy.
        bool open = false;
        for (int attempt = 0; attempt < 50 && !(open = ::OpenClipboard(m_hWnd) != FALSE); ++attempt) ::Sleep(10);
        if (!open) return;
        ::EmptyClipboard();
        if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
            if (void* p = ::GlobalLock(memory)) {
                std::memcpy(p, text.c_str(), text.size() + 1);
                ::GlobalUnlock(memory);
                if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);  // the clipboard owns it otherwise
            } else {
                ::GlobalFree(memory);
            }
        }
        ::CloseClipboard();
    }

    HWND m_commandTarget;
    UINT m_lineCommand;
    // The moment it came on screen is stored (NoteRecentAlertsSeen): first
    // shown, or restored after it was minimised.
    bool m_attentionSeen = false;
    HWND m_list = nullptr;
    HWND m_lastFocus = nullptr;
    UniqueGdiObject m_font;  // null: the stock GUI font is used
    UINT m_dpi = kClassicDpi;
    bool m_highContrast = false;
    std::string m_noKindWord;
    std::vector<HistoryEntry> m_shown;  // what the list shows, newest first
};

CRecentAlertsWnd* CRecentAlertsWnd::s_open = nullptr;

}  // namespace

void ShowRecentAlertsAttention(alerts::Attention pending)
{
    if (CRecentAlertsWnd* open = CRecentAlertsWnd::s_open)
        if (HWND window = open->GetSafeHwnd()) ::SetWindowTextA(window, CRecentAlertsWnd::TitleFor(pending).c_str());
}

void ShowRecentAlertsWindow(HWND commandTarget, UINT lineCommand)
{
    if (CRecentAlertsWnd* open = CRecentAlertsWnd::s_open) {
        HWND window = open->GetSafeHwnd();
        if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
        ::SetForegroundWindow(window);
        open->MarkSeenIfOnScreen();
        return;
    }
    auto* window = new CRecentAlertsWnd(commandTarget, lineCommand);
    CRecentAlertsWnd::s_open = window;
    if (!window->Create()) {
        // CreateEx failed before or at WM_NCCREATE/WM_CREATE: the object is ours still
        // unless the window came to exist (then PostNcDestroy deleted it).
        if (CRecentAlertsWnd::s_open == window) {
            CRecentAlertsWnd::s_open = nullptr;
            if (!window->GetSafeHwnd()) delete window;
        }
        return;
    }
    ::ShowWindow(window->GetSafeHwnd(), SW_SHOWNORMAL);
    ::SetForegroundWindow(window->GetSafeHwnd());
}
