// Update handlers on a real menu: a radio bullet or a check mark survives the
// caption that the handler sets first, and goes again when cleared.
#include <gtest/gtest.h>

#include "framework/Framework.h"
#include "framework/Handles.h"
#include "resource.h"

TEST(CmdUiTest, RadioAndCheckMarksFollowTheHandlerAfterItsText) {
    UniqueMenu menu(::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_TRAY_MENU)));
    ASSERT_TRUE(menu);
    HMENU popups = ::GetSubMenu(::GetSubMenu(menu.get(), 0), 11);  // borrowed
    ASSERT_NE(nullptr, popups);
    const UINT errorsOnly = 6;

    CCmdUI item(ID_POPUPS_ERRORS, popups, errorsOnly);
    item.SetText("Errors only, please");
    item.SetRadio(TRUE);
    MENUITEMINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    ASSERT_TRUE(::GetMenuItemInfoA(popups, errorsOnly, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    EXPECT_EQ(static_cast<UINT>(ID_POPUPS_ERRORS), info.wID);
    char text[64] = {};
    ::GetMenuStringA(popups, errorsOnly, text, sizeof(text), MF_BYPOSITION);
    EXPECT_STREQ("Errors only, please", text);

    item.SetRadio(FALSE);
    ASSERT_TRUE(::GetMenuItemInfoA(popups, errorsOnly, TRUE, &info));
    EXPECT_FALSE(info.fState & MFS_CHECKED);

    CCmdUI resume(ID_RESUME_POPUPS, popups, 2);
    resume.SetCheck(TRUE);
    EXPECT_TRUE(::GetMenuState(popups, 2, MF_BYPOSITION) & MF_CHECKED);
    resume.SetCheck(FALSE);
    EXPECT_FALSE(::GetMenuState(popups, 2, MF_BYPOSITION) & MF_CHECKED);

    // Without a menu (the check just before a command runs) only the enabled
    // state is kept, for the caller to read; marks and texts go nowhere.
    CCmdUI bare(ID_POPUPS_ALL);
    bare.SetRadio(TRUE);
    bare.SetCheck(TRUE);
    bare.SetText("nowhere");
    EXPECT_TRUE(bare.IsEnabled());
    bare.Enable(FALSE);
    EXPECT_FALSE(bare.IsEnabled());
    bare.Enable(TRUE);
    EXPECT_TRUE(bare.IsEnabled());
}
