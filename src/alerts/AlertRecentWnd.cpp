#include "alerts/AlertRecentWnd.h"

#include <commctrl.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertHistory.h"
#include "alerts/AlertStore.h"
#include "control/CatalogueText.h"
#include "framework/Handles.h"
#include "notify/PopupLayout.h"

using alerts::HistoryEntry;
using alerts::Kind;

namespace {

enum : int {
    kMsgTitle = 710,
    kMsgCopy = 711,
    kMsgClear = 712,
    kMsgClose = 713,
    kMsgTimeColumn = 716,
    kMsgKindColumn = 717,
    kMsgTextColumn = 718,
    kMsgFateColumn = 719,
};

const char kClassName[] = "KVTrayRecentAlerts";
constexpr int kButtonWidth = 88, kButtonHeight = 26, kMargin = 8;
constexpr int kGlyphSize = 16;

// The popup's tint of the kind.
COLORREF TintOf(Kind kind) {
    const popup::PopupRgb tint = popup::GetKindTint(alerts::KindWord(kind));
    return RGB(tint.red, tint.green, tint.blue);
}

// A small picture per kind, so that the kind does not rest on colour alone:
// a cross, an exclamation mark, an i, a tick, a dash, in dark ink on the tint.
void DrawGlyph(HDC dc, Kind kind) {
    RECT all{0, 0, kGlyphSize, kGlyphSize};
    UniqueGdiObject fill(::CreateSolidBrush(TintOf(kind)));
    ::FillRect(dc, &all, static_cast<HBRUSH>(fill.get()));
    UniqueGdiObject pen(::CreatePen(PS_SOLID, 2, RGB(40, 40, 40)));
    HGDIOBJ old = ::SelectObject(dc, pen.get());
    switch (kind) {
        case Kind::Error:
            ::MoveToEx(dc, 4, 4, nullptr); ::LineTo(dc, 12, 12);
            ::MoveToEx(dc, 12, 4, nullptr); ::LineTo(dc, 4, 12);
            break;
        case Kind::Warning:
            ::MoveToEx(dc, 8, 2, nullptr); ::LineTo(dc, 8, 10);
            ::MoveToEx(dc, 8, 12, nullptr); ::LineTo(dc, 8, 14);
            break;
        case Kind::Info:
            ::MoveToEx(dc, 8, 2, nullptr); ::LineTo(dc, 8, 4);
            ::MoveToEx(dc, 8, 6, nullptr); ::LineTo(dc, 8, 14);
            break;
        case Kind::Success:
            ::MoveToEx(dc, 3, 8, nullptr); ::LineTo(dc, 7, 12);
            ::LineTo(dc, 13, 4);
            break;
        default:
            ::MoveToEx(dc, 4, 8, nullptr); ::LineTo(dc, 12, 8);
            break;
    }
    ::SelectObject(dc, old);
}

HIMAGELIST MakeGlyphs() {
    HIMAGELIST list = ::ImageList_Create(kGlyphSize, kGlyphSize, ILC_COLOR24, 5, 0);
    if (!list) return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    for (Kind kind : {Kind::None, Kind::Error, Kind::Warning, Kind::Info, Kind::Success}) {
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, kGlyphSize, kGlyphSize);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        DrawGlyph(dc, kind);
        ::SelectObject(dc, old);
        ::ImageList_Add(list, bitmap, nullptr);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return list;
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

    bool Create() {
        static const bool registered = [] {
            WNDCLASSA wc{};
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
        const int width = 640, height = 380;
        const int x = work.left + ((work.right - work.left) - width) / 2;
        const int y = work.top + ((work.bottom - work.top) - height) / 2;
        const std::string title = CatalogueText(kMsgTitle);
        return CreateEx(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width, height,
                        nullptr, nullptr) != FALSE;
    }

    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
            case WM_CREATE: result = OnCreate() ? 0 : -1; return true;
            case WM_SIZE: Layout(); result = 0; return true;
            case WM_GETMINMAXINFO: {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize.x = 360;
                info->ptMinTrackSize.y = 200;
                result = 0;
                return true;
            }
            case WM_ACTIVATE:
                if (LOWORD(wParam) != WA_INACTIVE) ::SetFocus(m_list);
                result = 0;
                return true;
            case WM_COMMAND: OnCommand(LOWORD(wParam)); result = 0; return true;
            case WM_NOTIFY: result = OnNotify(reinterpret_cast<NMHDR*>(lParam)); return true;
            case WM_KEYDOWN:
                if (OnKey(wParam)) { result = 0; return true; }
                break;
            case kHistoryChangedMessage:
                Fill();
                TheAlertStore().MarkSeen();  // on screen: seen
                result = 0;
                return true;
            case WM_DESTROY:
                TheAlertStore().SetHistoryListener(nullptr);
                if (m_glyphs) ::ImageList_Destroy(m_glyphs);
                m_glyphs = nullptr;
                break;
            default: break;
        }
        return CWnd::OnWndMsg(message, wParam, lParam, result);
    }

    void PostNcDestroy() override {
        if (s_open == this) s_open = nullptr;
        delete this;
    }

private:
    bool OnCreate() {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        HINSTANCE instance = ::GetModuleHandleA(nullptr);
        HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        m_list = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 10, 10,
                                   m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kRecentList)), instance,
                                   nullptr);
        if (!m_list) return false;
        ::SendMessageA(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        ListView_SetExtendedListViewStyle(m_list, LVS_EX_FULLROWSELECT);
        m_glyphs = MakeGlyphs();
        if (m_glyphs) ListView_SetImageList(m_list, m_glyphs, LVSIL_SMALL);
        AddColumn(0, CatalogueText(kMsgTimeColumn), 140);
        AddColumn(1, CatalogueText(kMsgKindColumn), 100);
        AddColumn(2, CatalogueText(kMsgFateColumn), 70);
        AddColumn(3, CatalogueText(kMsgTextColumn), 300);
        const struct {
            int id;
            int message;
        } buttons[] = {{kRecentCopy, kMsgCopy}, {kRecentClear, kMsgClear}, {kRecentClose, kMsgClose}};
        for (const auto& b : buttons) {
            HWND button = ::CreateWindowExA(0, "BUTTON", CatalogueText(b.message).c_str(),
                                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, kButtonWidth,
                                            kButtonHeight, m_hWnd,
                                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance, nullptr);
            ::SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
        TheAlertStore().SetHistoryListener(m_hWnd);
        Fill();
        TheAlertStore().MarkSeen();
        return true;
    }

    void AddColumn(int index, const std::string& title, int width) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(title.c_str());
        column.cx = width;
        column.iSubItem = index;
        ListView_InsertColumn(m_list, index, &column);
    }

    void Layout() {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const int barTop = client.bottom - kButtonHeight - kMargin;
        ::MoveWindow(m_list, 0, 0, client.right, barTop - kMargin > 0 ? barTop - kMargin : 0, TRUE);
        int x = client.right - kMargin - kButtonWidth;
        for (int id : {kRecentClose, kRecentClear, kRecentCopy}) {
            ::MoveWindow(::GetDlgItem(m_hWnd, id), x, barTop, kButtonWidth, kButtonHeight, TRUE);
            x -= kButtonWidth + kMargin;
        }
        ListView_SetColumnWidth(m_list, 3, LVSCW_AUTOSIZE_USEHEADER);
    }

    void Fill() {
        const std::deque<HistoryEntry> entries = TheAlertStore().Entries();
        m_shown.assign(entries.rbegin(), entries.rend());  // newest first
        ::SendMessageA(m_list, WM_SETREDRAW, FALSE, 0);
        ListView_DeleteAllItems(m_list);
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            const HistoryEntry& e = m_shown[i];
            std::string time = DisplayTime(e.time);
            LVITEMA item{};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = static_cast<int>(i);
            item.pszText = const_cast<char*>(time.c_str());
            item.iImage = static_cast<int>(e.kind);
            item.lParam = static_cast<LPARAM>(e.kind);
            const int row = ListView_InsertItem(m_list, &item);
            std::string kind = e.kind == Kind::None ? std::string() : alerts::KindWord(e.kind);
            std::string text = OneLine(e.text);
            ListView_SetItemText(m_list, row, 1, const_cast<char*>(kind.c_str()));
            // What became of it, in the history file's words: why a popup was not seen.
            std::string fate = alerts::FateWord(e.fate);
            ListView_SetItemText(m_list, row, 2, const_cast<char*>(fate.c_str()));
            ListView_SetItemText(m_list, row, 3, const_cast<char*>(text.c_str()));
        }
        ::SendMessageA(m_list, WM_SETREDRAW, TRUE, 0);
        ::InvalidateRect(m_list, nullptr, TRUE);
    }

    void OnCommand(UINT id) {
        switch (id) {
            case kRecentCopy: Copy(); break;
            case kRecentClear: TheAlertStore().Clear(); Fill(); break;
            case kRecentClose: DestroyWindow(); return;
            default: return;
        }
        ::SetFocus(m_list);  // keys (Esc, Ctrl+C) keep working after a click
    }

    bool OnKey(WPARAM key) {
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
        if (header->code == LVN_KEYDOWN) {
            OnKey(reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey);
            return 0;
        }
        if (header->code == NM_CUSTOMDRAW) {
            auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
            switch (draw->nmcd.dwDrawStage) {
                case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
                case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
                case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                    // The kind's cell in the popup's tint; the rest plain.
                    draw->clrTextBk = draw->iSubItem == 1 ? TintOf(static_cast<Kind>(draw->nmcd.lItemlParam))
                                                          : ::GetSysColor(COLOR_WINDOW);
                    draw->clrText = ::GetSysColor(COLOR_WINDOWTEXT);
                    return CDRF_NEWFONT;
                default: return CDRF_DODEFAULT;
            }
        }
        return 0;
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

    HWND m_list = nullptr;
    HIMAGELIST m_glyphs = nullptr;
    std::vector<HistoryEntry> m_shown;  // what the list shows, newest first
};

CRecentAlertsWnd* CRecentAlertsWnd::s_open = nullptr;

}  // namespace

void ShowRecentAlertsWindow()
{
    if (CRecentAlertsWnd* open = CRecentAlertsWnd::s_open) {
        HWND window = open->GetSafeHwnd();
        if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
        ::SetForegroundWindow(window);
        TheAlertStore().MarkSeen();
        return;
    }
    auto* window = new CRecentAlertsWnd;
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
