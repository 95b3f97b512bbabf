#include "app/ProgramIcons.h"

#include "resource.h"

namespace {

struct Variants {
    UINT classic;
    UINT light;
    UINT dark;
};

constexpr Variants kTrayVariants[] = {
    {IDI_TRAY_RUNNING, IDI_TRAY_RUNNING_LIGHT, IDI_TRAY_RUNNING_DARK},
    {IDI_TRAY_STOPPED, IDI_TRAY_STOPPED_LIGHT, IDI_TRAY_STOPPED_DARK},
    {IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_RUNNING_LIGHT, IDI_TRAY_CS_RUNNING_DARK},
    {IDI_TRAY_CS_STOPPED, IDI_TRAY_CS_STOPPED_LIGHT, IDI_TRAY_CS_STOPPED_DARK},
};

}  // namespace

TrayImage ChooseTrayImage(UINT classicId, TaskbarTheme theme, UINT dpi) {
    TrayImage picture{classicId, GetSystemMetricForDpi(SM_CXSMICON, dpi)};
    for (const Variants& v : kTrayVariants) {
        if (v.classic != classicId) continue;
        if (theme == TaskbarTheme::Light) picture.resourceId = v.light;
        if (theme == TaskbarTheme::Dark) picture.resourceId = v.dark;
    }
    return picture;
}

TrayImage ChooseTrayImage(UINT classicId) {
    return ChooseTrayImage(classicId, GetTaskbarTheme(), GetTaskbarDpi());
}

UniqueIcon LoadProgramIconAt(UINT resourceId, int size) {
    // From the executable itself, whoever loaded this code. Not shared: a
    // shared icon would keep the first size it was loaded at.
    return UniqueIcon(static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resourceId),
                                                      IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
}
