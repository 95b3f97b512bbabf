#pragma once
#include "framework/Framework.h"
#include "framework/Handles.h"

// The About box: dialog template 100 with its picture. On a denser screen the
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
    UniqueGdiObject m_picture;  // handed to the static control, which does not own it
};

// The About picture drawn for the highest scale not above `dpi`.
UINT ChooseAboutPicture(UINT dpi);

// An About picture of the program's resources (stored as PNG) as a 24-bit
// top-down DIB section; owned by the caller. Empty when it cannot be read.
UniqueGdiObject LoadAboutPicture(UINT resourceId);
