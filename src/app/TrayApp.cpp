#include "app/TrayApp.h"

#include "app/MainFrame.h"
#include "framework/DisplaySettings.h"
#include "resource.h"

KV_BEGIN_COMMAND_MAP(CTrayApp, CWinApp)
    KV_ON_COMMAND(ID_APP_ABOUT, OnAbout)
KV_END_MESSAGE_MAP()

BOOL CTrayApp::InitInstance() {
    auto* frame = new CMainFrame;  // owns itself once its window exists
    if (!frame->LoadFrame(IDR_MAINFRAME, kMainFrameStyle, nullptr, nullptr)) {
        // A frame whose window could not be created deleted itself already.
        return FALSE;
    }
    m_pMainWnd = frame;
    return TRUE;
}

void CTrayApp::OnAbout() {
    CAboutDlg about;
    about.DoModal();
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

UINT ChooseAboutPicture(UINT dpi, int width, int height) {
    struct Picture {
        UINT id;
        UINT dpi;
        int width;
        int height;
    };
    // Largest first; the sizes are those gen_images.py draws.
    static const Picture pictures[] = {{IDB_ABOUT_200, 192, 886, 554}, {IDB_ABOUT_150, 144, 665, 416}};
    for (const Picture& p : pictures)
        if (dpi >= p.dpi && width >= p.width && height >= p.height) return p.id;
    return 0;
}

BOOL CAboutDlg::OnInitDialog() {
    // The template's one control, the picture (ID -1 as a WORD in the template).
    HWND picture = ::GetWindow(m_hWnd, GW_CHILD);
    if (!picture) return TRUE;
    RECT area{};
    ::GetClientRect(picture, &area);
    const UINT id = ChooseAboutPicture(GetTaskbarDpi(), area.right - area.left, area.bottom - area.top);
    if (!id) return TRUE;
    m_picture.reset(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                                 LR_DEFAULTCOLOR));
    if (m_picture) ::SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_picture.get()));
    return TRUE;
}
