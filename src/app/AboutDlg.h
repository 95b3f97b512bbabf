#pragma once
#include "framework/Framework.h"
#include "framework/Handles.h"

// The About box: dialog template 100 with its bitmap. On a denser screen the
// box grows with its font, and the picture drawn for 150 or 200 % replaces
// the 100 % one. Where the box's font leaves the picture area smaller than
// the picture, the box grows to fit it: the picture is never cut off, and
// stays centred on the background.
class CAboutDlg : public CDialog {
public:
    CAboutDlg();

protected:
    BOOL OnInitDialog() override;

private:
    UniqueGdiObject m_picture;  // a larger picture handed to the static control, which does not own it
};

// The About picture drawn for the highest scale not above `dpi`, or 0 to keep
// the template's (100 %) picture.
UINT ChooseAboutPicture(UINT dpi);
