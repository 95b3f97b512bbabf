#pragma once
// The program's icons at the sizes the screen asks for: the tray picture for
// the taskbar's theme and the small-icon size of its DPI, and the window icon.
// Every icon carries images drawn for 16 to 48 pixels, so a load at the asked
// size picks one drawn for it instead of stretching another.
#include "framework/DisplaySettings.h"
#include "framework/Handles.h"

using UniqueIcon = UniqueAny<HICON, &kvdetail::DestroyIconFn>;

// The picture the notification area shows for one of the classic tray
// pictures (130, 131, 143, 144) and the size it is loaded at.
struct TrayImage {
    UINT resourceId = 0;
    int size = 0;
    bool operator==(const TrayImage& o) const { return resourceId == o.resourceId && size == o.size; }
    bool operator!=(const TrayImage& o) const { return !(*this == o); }
};

// For a light or a dark taskbar the variant drawn for it, else the classic
// picture; at the small-icon size (SM_CXSMICON) for `dpi`. Any other ID is
// kept as it is.
TrayImage ChooseTrayImage(UINT classicId, TaskbarTheme theme, UINT dpi);
// The same for the taskbar as it is now.
TrayImage ChooseTrayImage(UINT classicId);

// An icon of the program's own resources at size x size pixels; owned by the
// caller. Empty when there is no such icon.
UniqueIcon LoadProgramIconAt(UINT resourceId, int size);
