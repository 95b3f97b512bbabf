#include "app/AboutDlg.h"

#include <algorithm>

#include "framework/DisplaySettings.h"
#include "resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

UINT ChooseAboutPicture(UINT dpi) {
    if (dpi >= 192) return IDB_ABOUT_200;
    if (dpi >= 144) return IDB_ABOUT_150;
    return 0;
}

BOOL CAboutDlg::OnInitDialog() {
    // The template's one control, the picture (ID -1 as a WORD in the template).
    HWND picture = ::GetWindow(m_hWnd, GW_CHILD);
    if (!picture) return TRUE;
    if (const UINT id = ChooseAboutPicture(GetTaskbarDpi())) {
        m_picture.reset(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                                     LR_DEFAULTCOLOR));
        if (m_picture)
            ::SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture.get()));
    }

    // Dialog units follow the font, whose proportions differ from system to
    // system: the area can come out a few pixels short of the picture.
    BITMAP shown{};
    auto bmp = reinterpret_cast<HBITMAP>(::SendMessageA(picture, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (!bmp || !::GetObjectA(bmp, sizeof(shown), &shown)) return TRUE;
    RECT area{};
    ::GetClientRect(picture, &area);
    const int growX = std::max(0, static_cast<int>(shown.bmWidth - area.right));
    const int growY = std::max(0, static_cast<int>(shown.bmHeight - area.bottom));
    if (growX || growY) {
        RECT box{}, control{};
        ::GetWindowRect(m_hWnd, &box);
        ::GetWindowRect(picture, &control);
        ::SetWindowPos(picture, nullptr, 0, 0, control.right - control.left + growX,
                       control.bottom - control.top + growY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, box.right - box.left + growX, box.bottom - box.top + growY,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return TRUE;
}
