// The resources that KVTray.exe carries, read back through the same system
// calls the program uses. This test program links the same compiled
// resources, so its own module is the one to look in.
#include "framework/Win.h"
#include "resource.h"

#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "../common/Pixels.h"
#include "../common/Wait.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

HINSTANCE Self() { return ::GetModuleHandleA(nullptr); }

// The raw bytes of a resource, empty when it is missing.
std::string ResourceBytes(LPCSTR name, LPCSTR type) {
    HRSRC info = ::FindResourceA(Self(), name, type);
    if (!info) return {};
    HGLOBAL loaded = ::LoadResource(Self(), info);  // module memory, not freed
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    if (!data) return {};
    return std::string(static_cast<const char*>(data), ::SizeofResource(Self(), info));
}

struct MenuDeleter {
    void operator()(HMENU m) const { ::DestroyMenu(m); }
};
using UniqueMenu = std::unique_ptr<std::remove_pointer_t<HMENU>, MenuDeleter>;

struct TrayItem {
    UINT id;  // 0 for a separator
    const char* text;
};

// The tray code marks Web Console as default by position 3, and the command
// handlers are found by ID: both positions and IDs are fixed.
const TrayItem kTrayItems[] = {
    {ID_APP_ABOUT, "&About Corrimoor"},
    {ID_HELP_DOCUMENTATION, "Corrimoor &Help"},
    {0, nullptr},
    {ID_WEB_CONSOLE, "Corrimoor Web &Console"},
    {ID_START_SERVICE, "&Start Corrimoor"},
    {ID_STOP_SERVICE, "S&top Corrimoor"},
    {0, nullptr},
    {ID_DISABLE_MESSAGES, "&Disable Messages"},
    {ID_RESTART_WEBSERVER, "&Restart Corrimoor WebServer"},
    {0, nullptr},
    {ID_RECENT_ALERTS, "Recent alerts"},
};

// The popups submenu, the last item of the tray menu.
const TrayItem kPopupsItems[] = {
    {ID_PAUSE_POPUPS_HOUR, "Pause popups for one hour"},
    {ID_PAUSE_POPUPS_TOMORROW, "Pause popups until tomorrow"},
    {ID_RESUME_POPUPS, "Resume popups"},
    {0, nullptr},
    {ID_POPUPS_ALL, "Popups for all alerts"},
    {ID_POPUPS_WARNINGS, "Popups for warnings and errors"},
    {ID_POPUPS_ERRORS, "Popups for errors only"},
    {0, nullptr},
    {ID_POPUPS_NOTIFICATIONS, "Show as Windows notifications"},
};

TEST(TrayMenuResource, OnePopupWithTheClassicNineItemsInTheirFixedPositionsThenTheAlertItems) {
    UniqueMenu menu(::LoadMenuA(Self(), MAKEINTRESOURCEA(IDR_TRAY_MENU)));
    ASSERT_TRUE(menu);
    ASSERT_EQ(::GetMenuItemCount(menu.get()), 1);
    HMENU popup = ::GetSubMenu(menu.get(), 0);  // borrowed from menu
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(::GetMenuItemCount(popup), 12);

    for (UINT pos = 0; pos < 11; ++pos) {
        SCOPED_TRACE("position " + std::to_string(pos));
        char text[128] = {};
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof(text);
        ASSERT_TRUE(::GetMenuItemInfoA(popup, pos, TRUE, &info));
        EXPECT_EQ(info.hSubMenu, nullptr);
        const TrayItem& want = kTrayItems[pos];
        if (!want.text) {
            EXPECT_TRUE(info.fType & MFT_SEPARATOR);
            continue;
        }
        EXPECT_FALSE(info.fType & MFT_SEPARATOR);
        EXPECT_EQ(info.wID, want.id);
        EXPECT_STREQ(text, want.text);
    }

    HMENU popups = ::GetSubMenu(popup, 11);
    ASSERT_NE(popups, nullptr);
    ASSERT_EQ(::GetMenuItemCount(popups), 9);
    for (UINT pos = 0; pos < 9; ++pos) {
        SCOPED_TRACE("popups position " + std::to_string(pos));
        char text[128] = {};
        ::GetMenuStringA(popups, pos, text, sizeof(text), MF_BYPOSITION);
        const TrayItem& want = kPopupsItems[pos];
        if (!want.text) {
            EXPECT_TRUE(::GetMenuState(popups, pos, MF_BYPOSITION) & MF_SEPARATOR);
            continue;
        }
        EXPECT_EQ(::GetMenuItemID(popups, static_cast<int>(pos)), want.id);
        EXPECT_STREQ(text, want.text);
    }
}

TEST(TrayMenuResource, HasNoExitCommand) {
    UniqueMenu menu(::LoadMenuA(Self(), MAKEINTRESOURCEA(IDR_TRAY_MENU)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(::GetMenuState(menu.get(), ID_APP_EXIT, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST(FrameResources, StandardMenuAndAcceleratorsLoad) {
    UniqueMenu menu(::LoadMenuA(Self(), MAKEINTRESOURCEA(IDR_MAINFRAME)));
    ASSERT_TRUE(menu);
    EXPECT_GE(::GetMenuItemCount(menu.get()), 1);
    HACCEL accel = ::LoadAcceleratorsA(Self(), MAKEINTRESOURCEA(IDR_MAINFRAME));  // freed with the module
    ASSERT_NE(accel, nullptr);
    EXPECT_GT(::CopyAcceleratorTableA(accel, nullptr, 0), 0);
}

TEST(StringResources, ApplicationTitleAndFrameDocumentString) {
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {IDS_APP_TITLE, "Corrimoor 3.5.0 Tray"},
        {IDR_MAINFRAME, "Corrimoor Tray\n\nCorrimoor\n\n\nCorrimoor.Document\nCorrimoor Document"},
    };
    for (const Case& c : cases) {
        char text[256] = {};
        int n = ::LoadStringA(Self(), c.id, text, sizeof(text));
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.id;
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

// ---------------------------------------------------------------- icons

using kvtest::GroupIconEntry;

const UINT kIconIds[] = {IDR_MAINFRAME,    IDI_UNUSED_129,   IDI_TRAY_RUNNING,    IDI_TRAY_STOPPED,
                         IDI_WINDOW,       IDI_UNUSED_133,   IDI_UNUSED_134,      IDI_WINDOW_CLIENT_ON_SERVER,
                         IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_STOPPED, IDI_UNUSED_146,
                         IDI_TRAY_RUNNING_LIGHT, IDI_TRAY_STOPPED_LIGHT, IDI_TRAY_CS_RUNNING_LIGHT,
                         IDI_TRAY_CS_STOPPED_LIGHT, IDI_TRAY_RUNNING_DARK, IDI_TRAY_STOPPED_DARK,
                         IDI_TRAY_CS_RUNNING_DARK, IDI_TRAY_CS_STOPPED_DARK};

// The small-icon size (tray pictures) and the large-icon size (window, title
// and class icons) at 100, 125, 150, 175, 200, 225, 250 and 300 %, and the
// file icon's sizes in Explorer.
const std::set<int> kSmallSizes = {16, 20, 24, 28, 32, 36, 40, 48};
const std::set<int> kLargeSizes = {32, 40, 48, 56, 64, 72, 80, 96};
const std::set<int> kFileIconSizes = {16, 20, 24, 32, 40, 48};

// What each group needs, and no more: every image costs the file its bytes.
std::set<int> NeededSizes(LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return kFileIconSizes;  // MAINICON
    switch (reinterpret_cast<UINT_PTR>(name)) {
    case IDR_MAINFRAME:
    case IDI_WINDOW:
    case IDI_WINDOW_CLIENT_ON_SERVER:
        return kLargeSizes;
    case IDI_UNUSED_129:
    case IDI_UNUSED_133:
    case IDI_UNUSED_134:
    case IDI_UNUSED_146:
        return {16, 32};  // kept for their IDs; nothing loads them
    default:
        return kSmallSizes;  // the tray pictures
    }
}

TEST(IconResources, EveryIconHasTrueColourImagesAtExactlyTheSizesItIsAskedForAndLoads) {
    std::vector<LPCSTR> names = {"MAINICON"};
    for (UINT id : kIconIds) names.push_back(MAKEINTRESOURCEA(id));
    for (LPCSTR name : names) {
        std::string label = IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<UINT_PTR>(name)) : name;
        SCOPED_TRACE("icon " + label);
        std::set<int> sizes;
        for (const GroupIconEntry& e : kvtest::IconGroupEntries(Self(), name)) {
            EXPECT_EQ(e.bitCount, 32);
            sizes.insert(e.width);
        }
        EXPECT_EQ(sizes, NeededSizes(name));
        // LoadIcon shares the handle with the module: nothing to destroy.
        EXPECT_NE(::LoadIconA(Self(), name), nullptr);
        HICON small = static_cast<HICON>(::LoadImageA(Self(), name, IMAGE_ICON, 16, 16, 0));
        EXPECT_NE(small, nullptr);
        if (small) ::DestroyIcon(small);
    }
}

TEST(IconResources, TheFourTrayPicturesDifferAtSixteenPixels) {
    const UINT trayIds[] = {IDI_TRAY_RUNNING, IDI_TRAY_STOPPED, IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_STOPPED};
    std::set<std::string> pictures;
    for (UINT id : trayIds) {
        std::string image;
        for (const GroupIconEntry& e : kvtest::IconGroupEntries(Self(), MAKEINTRESOURCEA(id)))
            if (e.width == 16) image = ResourceBytes(MAKEINTRESOURCEA(e.id), RT_ICON);
        ASSERT_FALSE(image.empty()) << id;
        pictures.insert(image);
    }
    EXPECT_EQ(pictures.size(), 4u);
}

BOOL CALLBACK NoteGroupName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    names->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<UINT_PTR>(name)) : name);
    return TRUE;
}

// Explorer shows the first icon group of an executable as its file icon.
TEST(IconResources, MainIconIsTheFirstIconGroup) {
    std::vector<std::string> names;
    ASSERT_TRUE(::EnumResourceNamesA(Self(), RT_GROUP_ICON, NoteGroupName, reinterpret_cast<LONG_PTR>(&names)));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "MAINICON");
    EXPECT_EQ(names.size(), 20u);
}

// Each size is drawn for itself: no image is another one stretched, and the
// light and dark taskbar variants differ from the classic picture at every size.
TEST(IconResources, TrayVariantsAreDrawnForEachSizeAndDifferFromTheClassicPicture) {
    const UINT sets[][3] = {
        {IDI_TRAY_RUNNING, IDI_TRAY_RUNNING_LIGHT, IDI_TRAY_RUNNING_DARK},
        {IDI_TRAY_STOPPED, IDI_TRAY_STOPPED_LIGHT, IDI_TRAY_STOPPED_DARK},
        {IDI_TRAY_CS_RUNNING, IDI_TRAY_CS_RUNNING_LIGHT, IDI_TRAY_CS_RUNNING_DARK},
        {IDI_TRAY_CS_STOPPED, IDI_TRAY_CS_STOPPED_LIGHT, IDI_TRAY_CS_STOPPED_DARK},
    };
    for (const auto& set : sets) {
        for (int size : kSmallSizes) {
            SCOPED_TRACE("icon " + std::to_string(set[0]) + " at " + std::to_string(size));
            std::set<std::string> images;
            for (UINT id : set) {
                std::string image;
                for (const GroupIconEntry& e : kvtest::IconGroupEntries(Self(), MAKEINTRESOURCEA(id)))
                    if (e.width == size) image = ResourceBytes(MAKEINTRESOURCEA(e.id), RT_ICON);
                ASSERT_FALSE(image.empty()) << id;
                images.insert(image);
            }
            EXPECT_EQ(images.size(), 3u);
        }
    }
}

// ---------------------------------------------------------------- About box

// Stored compressed, decoded when the box opens: each scale's picture at its
// size, 24 bits per pixel, and far smaller in the file than as a bitmap.
TEST(AboutResources, PicturesAreStoredCompressedAndDecodeAtTheirSizesAtTwentyFourBitsPerPixel) {
    struct Case {
        UINT id;
        LONG width, height;
    } cases[] = {{IDB_ABOUT, 443, 277}, {IDB_ABOUT_150, 665, 416}, {IDB_ABOUT_200, 886, 554}};
    for (const Case& c : cases) {
        SCOPED_TRACE("picture " + std::to_string(c.id));
        const std::string stored = ResourceBytes(MAKEINTRESOURCEA(c.id), RT_RCDATA);
        ASSERT_GT(stored.size(), 8u);
        EXPECT_EQ(stored.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
        EXPECT_LT(stored.size(), static_cast<size_t>(c.width * c.height * 3 / 8));
        UniqueGdiObject bmp = LoadAboutPicture(c.id);
        ASSERT_TRUE(bmp);
        DIBSECTION dib = {};
        ASSERT_EQ(::GetObjectA(bmp.get(), sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
        EXPECT_EQ(dib.dsBmih.biWidth, c.width);
        EXPECT_EQ(std::abs(dib.dsBmih.biHeight), c.height);
        EXPECT_EQ(dib.dsBmih.biBitCount, 24);
        // Decoded, not blank: the block letters are white on the dark sky.
        const auto* bits = static_cast<const BYTE*>(dib.dsBm.bmBits);
        std::set<DWORD> colours;
        for (LONG y = 0; y < c.height; y += 7)
            for (LONG x = 0; x < c.width; x += 7) {
                const BYTE* p = bits + y * dib.dsBm.bmWidthBytes + x * 3;
                colours.insert(p[0] | p[1] << 8 | p[2] << 16);
            }
        EXPECT_GT(colours.size(), 100u);
        EXPECT_TRUE(colours.count(0xFFFFFF));
    }
    // Not a resource of the program's: nothing, and no crash.
    EXPECT_FALSE(LoadAboutPicture(IDD_ABOUTBOX));
}

// Reads a dialog template's sz_Or_Ord field and moves past it.
std::string ReadSzOrOrd(const WORD*& p) {
    if (*p == 0xFFFF) {
        std::string ord = "#" + std::to_string(p[1]);
        p += 2;
        return ord;
    }
    std::string s;
    while (*p) s += static_cast<char>(*p++);
    ++p;
    return s;
}

TEST(AboutResources, DialogTemplateIsOnePictureCoveringTheWholeBox) {
    std::string raw = ResourceBytes(MAKEINTRESOURCEA(IDD_ABOUTBOX), RT_DIALOG);
    ASSERT_GE(raw.size(), sizeof(DLGTEMPLATE));
    const auto* dlg = reinterpret_cast<const DLGTEMPLATE*>(raw.data());
    // The classic DIALOG layout; a DIALOGEX template would begin 1, 0xFFFF.
    EXPECT_EQ(dlg->style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(dlg->cdit, 1);
    EXPECT_EQ(dlg->x, 0);
    EXPECT_EQ(dlg->y, 0);
    EXPECT_EQ(dlg->cx, 293);
    EXPECT_EQ(dlg->cy, 170);

    const WORD* p = reinterpret_cast<const WORD*>(dlg + 1);
    EXPECT_EQ(ReadSzOrOrd(p), "");  // menu
    EXPECT_EQ(ReadSzOrOrd(p), "");  // class
    EXPECT_EQ(ReadSzOrOrd(p), "About Corrimoor 3.5.0");
    EXPECT_EQ(*p++, 8);  // point size
    EXPECT_EQ(ReadSzOrOrd(p), "MS Sans Serif");

    // Items start on a DWORD boundary.
    auto at = reinterpret_cast<UINT_PTR>(p);
    const auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>((at + 3) & ~static_cast<UINT_PTR>(3));
    const DWORD want = SS_BITMAP | SS_CENTERIMAGE | WS_VISIBLE;
    EXPECT_EQ(item->style & want, want);
    EXPECT_EQ(item->id, 0xFFFF);  // -1 as the template's WORD
    EXPECT_EQ(item->x, 0);
    EXPECT_EQ(item->y, 0);
    EXPECT_EQ(item->cx, 293);
    EXPECT_EQ(item->cy, 170);
    p = reinterpret_cast<const WORD*>(item + 1);
    // The predefined Static class: Microsoft's compiler writes its ordinal,
    // windres the name in capitals.
    std::string cls = ReadSzOrOrd(p);
    EXPECT_TRUE(cls == "#130" || ::lstrcmpiA(cls.c_str(), "Static") == 0) << cls;
    EXPECT_EQ(ReadSzOrOrd(p), "#" + std::to_string(IDB_ABOUT));
}

struct AboutSeen {
    std::string caption;
    int children = 0;
    bool pictureShown = false;
    BITMAP picture = {};
};

BOOL CALLBACK CountChild(HWND child, LPARAM param) {
    auto* seen = reinterpret_cast<AboutSeen*>(param);
    ++seen->children;
    auto bmp = reinterpret_cast<HBITMAP>(::SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0));
    if (bmp && ::GetObjectA(bmp, sizeof(seen->picture), &seen->picture)) seen->pictureShown = true;
    return TRUE;
}

TEST(AboutResources, DialogOpensShowingThePicture) {
    // The program's box, read from another thread of this process once it is
    // up (visible only after WM_INITDIALOG has handed the picture over), then
    // closed as Escape would.
    AboutSeen seen;
    std::thread watcher([&seen] {
        HWND box = nullptr;
        kvtest::WaitUntil(
            [&box] {
                box = ::FindWindowA("#32770", "About Corrimoor 3.5.0");
                return box && ::IsWindowVisible(box);
            },
            10000, 20);
        if (!box) return;
        char text[128] = {};
        ::GetWindowTextA(box, text, sizeof(text));
        seen.caption = text;
        ::EnumChildWindows(box, CountChild, reinterpret_cast<LPARAM>(&seen));
        ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    });
    CAboutDlg about;
    about.DoModal();
    watcher.join();
    EXPECT_EQ(seen.caption, "About Corrimoor 3.5.0");
    EXPECT_EQ(seen.children, 1);
    EXPECT_TRUE(seen.pictureShown);
    EXPECT_EQ(seen.picture.bmWidth, 443);
    EXPECT_EQ(seen.picture.bmHeight, 277);
}

TEST(VersionResource, NamesTheProductAndTheFile) {
    HMODULE version = ::LoadLibraryA("version.dll");
    ASSERT_NE(version, nullptr);
    using SizeFn = DWORD(WINAPI*)(LPCSTR, LPDWORD);
    using InfoFn = BOOL(WINAPI*)(LPCSTR, DWORD, DWORD, LPVOID);
    using QueryFn = BOOL(WINAPI*)(LPCVOID, LPCSTR, LPVOID*, PUINT);
    auto size = reinterpret_cast<SizeFn>(::GetProcAddress(version, "GetFileVersionInfoSizeA"));
    auto info = reinterpret_cast<InfoFn>(::GetProcAddress(version, "GetFileVersionInfoA"));
    auto query = reinterpret_cast<QueryFn>(::GetProcAddress(version, "VerQueryValueA"));
    ASSERT_TRUE(size && info && query);

    char path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    DWORD bytes = size(path, nullptr);
    ASSERT_GT(bytes, 0u);
    std::vector<char> block(bytes);
    ASSERT_TRUE(info(path, 0, bytes, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(query(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(5, 3));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const std::pair<const char*, const char*> values[] = {
        {"ProductName", "Corrimoor"},
        {"ProductVersion", "3.5.0"},
        {"OriginalFilename", "KVTray.exe"},
        {"FileDescription", "Corrimoor Tray"},
    };
    for (const auto& [key, want] : values) {
        char* text = nullptr;
        std::string at = std::string("\\StringFileInfo\\040904b0\\") + key;
        ASSERT_TRUE(query(block.data(), at.c_str(), reinterpret_cast<LPVOID*>(&text), &len)) << key;
        EXPECT_STREQ(text, want) << key;
    }
    ::FreeLibrary(version);
}

TEST(ManifestResource, RunsAsInvokerPerMonitorDpiAwareWithOlderFallbacks) {
    std::string manifest = ResourceBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
    // Windows 10 1703 and later read dpiAwareness (first value it knows wins);
    // 8.1 to 1607 read dpiAware's "true/pm", older systems its "true".
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
}

// The manifest's dependency is what makes the loader pick version 6 of the
// common controls from the side-by-side store; without it the process gets
// the system folder's 5.x library. The path is the telling sign: Wine's copy
// in the store still reports 5.81 from DllGetVersion.
TEST(ManifestResource, ProcessGetsCommonControlsFromTheSideBySideStore) {
    HMODULE comctl = ::LoadLibraryA("comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    char path[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(comctl, path, MAX_PATH), 0u);
    ::CharLowerA(path);
    EXPECT_NE(std::strstr(path, "microsoft.windows.common-controls_"), nullptr) << path;
    ::FreeLibrary(comctl);
}

}  // namespace
