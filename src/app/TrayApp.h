#pragma once
// The application object: creates the hidden main frame and runs the message loop.
#include "app/AboutDlg.h"
#include "framework/Framework.h"

class CTrayApp : public CWinApp {
public:
    BOOL InitInstance() override;

    KV_DECLARE_COMMAND_MAP(CTrayApp)
private:
    void OnAbout();
};
