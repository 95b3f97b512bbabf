#include "app/TrayApp.h"

#include "app/MainFrame.h"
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
