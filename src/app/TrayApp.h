#pragma once
// The application object: creates the hidden main frame and runs the message loop.
#include "framework/Framework.h"
#include "framework/Handles.h"

class CTrayApp : public CWinApp {
public:
    BOOL InitInstance() override;

    KV_DECLARE_COMMAND_MAP(CTrayApp)
private:
    void OnAbout();
};

// The About box: dialog template 100 with its bitmap. On a denser screen the
// box grows with its font, and the picture drawn for 150 or 200 % replaces
// the 100 % one where it fits, centred as before.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;

private:
    UniqueGdiObject m_picture;  // a larger picture handed to the static control, which does not own it
};

// The About picture for a box whose picture area is width x height pixels at
// `dpi`: the one drawn for the highest scale not above the DPI that fits, or 0
// to keep the template's (100 %) picture.
UINT ChooseAboutPicture(UINT dpi, int width, int height);
