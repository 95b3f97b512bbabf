#pragma once
// Rectangles and pixels of windows, the screen and icons, read the way the
// picture tests compare them. Header only: used by the Windows tests, the
// end-to-end tests and the icon probe that runs inside the tray program.
#include "framework/Win.h"

#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

inline RECT WindowRect(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

inline bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// "left,top,right,bottom", for failure messages.
inline std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A pixel of the window in window coordinates (border included).
inline COLORREF PixelAt(HWND hwnd, int x, int y) {
    HDC dc = ::GetWindowDC(hwnd);
    const COLORREF c = ::GetPixel(dc, x, y);
    ::ReleaseDC(hwnd, dc);
    return c;
}

// The header of a 32-bit top-down bitmap of this size.
inline BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// A 32-bit top-down bitmap that GDI can draw into and the test can read.
class Canvas {
public:
    Canvas(int width, int height) : m_dc(::CreateCompatibleDC(nullptr)) {
        BITMAPINFO info = TopDown32(width, height);
        void* bits = nullptr;
        m_bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<DWORD*>(bits);
        if (m_dc && m_bitmap) m_old = ::SelectObject(m_dc, m_bitmap);
    }
    ~Canvas() {
        if (m_old) ::SelectObject(m_dc, m_old);
        if (m_bitmap) ::DeleteObject(m_bitmap);
        if (m_dc) ::DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return m_old && m_bits; }
    HDC dc() const { return m_dc; }
    // Row by row, 0x00RRGGBB each; call again after drawing with GDI.
    DWORD* pixels() const {
        ::GdiFlush();
        return m_bits;
    }
    // Copies what the screen shows from (x, y) on into the canvas's top left.
    bool CopyScreen(int x, int y, int width, int height) const {
        HDC screen = ::GetDC(nullptr);
        const BOOL read = ::BitBlt(m_dc, 0, 0, width, height, screen, x, y, SRCCOPY);
        ::ReleaseDC(nullptr, screen);
        return read != FALSE;
    }

private:
    HDC m_dc;
    HBITMAP m_bitmap = nullptr;
    DWORD* m_bits = nullptr;
    HGDIOBJ m_old = nullptr;
};

// A bitmap's rows as 32-bit pixels (0xAARRGGBB), top first; empty unless
// every row was read.
inline std::vector<DWORD> BitmapRows(HBITMAP bitmap, int width, int height) {
    std::vector<DWORD> rows(static_cast<size_t>(width) * height);
    BITMAPINFO info = TopDown32(width, height);
    HDC screen = ::GetDC(nullptr);
    if (::GetDIBits(screen, bitmap, 0, height, rows.data(), &info, DIB_RGB_COLORS) != height) rows.clear();
    ::ReleaseDC(nullptr, screen);
    return rows;
}

// The colour and mask bits of an icon as 32-bit rows, top first, with its
// width. Two icons with equal bits draw alike everywhere.
struct IconBits {
    int width = 0;
    std::vector<DWORD> colour;  // empty for a monochrome icon
    std::vector<DWORD> mask;
    bool operator==(const IconBits& o) const { return width == o.width && colour == o.colour && mask == o.mask; }
    bool operator!=(const IconBits& o) const { return !(*this == o); }
};

inline IconBits ReadIconBits(HICON icon) {
    IconBits bits;
    ICONINFO info{};
    if (!icon || !::GetIconInfo(icon, &info)) return bits;
    BITMAP bm{};
    ::GetObjectA(info.hbmMask, sizeof(bm), &bm);
    bits.width = bm.bmWidth;
    // A monochrome icon keeps its image under the mask in one bitmap twice as tall.
    const int height = info.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    if (info.hbmColor) bits.colour = BitmapRows(info.hbmColor, bm.bmWidth, height);
    bits.mask = BitmapRows(info.hbmMask, bm.bmWidth, bm.bmHeight);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return bits;
}

#pragma pack(push, 2)
// GRPICONDIRENTRY: an image's ICONDIRENTRY within an icon group, with the
// image's RT_ICON ID where the file holds its offset.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;  // 0 wide stands for 256
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// The images that icon group `name` of module carries, in the order stored;
// empty when it has none.
inline std::vector<GroupIconEntry> IconGroupEntries(HMODULE module, LPCSTR name) {
    std::vector<GroupIconEntry> entries;
    HRSRC group = ::FindResourceA(module, name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    const auto* dir = group ? static_cast<const BYTE*>(::LockResource(::LoadResource(module, group))) : nullptr;
    const DWORD dirBytes = group ? ::SizeofResource(module, group) : 0;
    if (!dir || dirBytes < 6) return entries;
    WORD count = 0;
    std::memcpy(&count, dir + 4, 2);
    // The entries follow the 6-byte header.
    for (WORD i = 0; i < count && 6u + (i + 1u) * sizeof(GroupIconEntry) <= dirBytes; ++i) {
        GroupIconEntry e;
        std::memcpy(&e, dir + 6 + i * sizeof(GroupIconEntry), sizeof(e));
        entries.push_back(e);
    }
    return entries;
}

// The side of an icon group's image in pixels.
inline int SideOf(const GroupIconEntry& e) { return e.width ? e.width : 256; }

// The sizes (pixels a side) of the images that icon group `id` of module
// carries, in the order stored; empty when it has none.
inline std::vector<int> IconGroupSizes(HMODULE module, UINT id) {
    std::vector<int> sizes;
    for (const GroupIconEntry& e : IconGroupEntries(module, MAKEINTRESOURCEA(id))) sizes.push_back(SideOf(e));
    return sizes;
}

}  // namespace kvtest
