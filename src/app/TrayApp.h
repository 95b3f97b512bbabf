#pragma once
// The application object: creates the hidden main frame and runs the message loop.
#include "framework/Framework.h"

class CTrayApp : public CWinApp {
public:
    BOOL InitInstance() override;

    KV_DECLARE_COMMAND_MAP(CTrayApp)
private:
    void OnAbout();
};

// The About box: dialog template 100 with its bitmap, no handlers of its own.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();
};
