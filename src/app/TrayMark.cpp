#include "app/TrayMark.h"

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "app/TrayMarkPixels.h"
#include "branding/KVCustomMessages.h"
#include "framework/DisplaySettings.h"
#include "framework/Handles.h"
#include "resource.h"

namespace {

using alerts::Attention;

std::uint32_t RgbOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

bool IsLightVariant(UINT resourceId) {
    return resourceId == IDI_TRAY_RUNNING_LIGHT || resourceId == IDI_TRAY_STOPPED_LIGHT ||
           resourceId == IDI_TRAY_CS_RUNNING_LIGHT || resourceId == IDI_TRAY_CS_STOPPED_LIGHT;
}

MarkColours ColoursFor(UINT resourceId, Attention attention) {
    if (IsHighContrastOn()) {
        // The user's own colours; the cross and the "!" still tell the kinds apart.
        return MarkColours{RgbOf(::GetSysColor(COLOR_HIGHLIGHT)), RgbOf(::GetSysColor(COLOR_HIGHLIGHTTEXT)),
                           RgbOf(::GetSysColor(COLOR_WINDOWTEXT))};
    }
    // The ring parts the disc from the picture: dark on a light taskbar's
    // picture, light on the others.
    const std::uint32_t ring = IsLightVariant(resourceId) ? 0x1A1A1A : 0xFFFFFF;
    if (attention == Attention::Error) return MarkColours{0xD0021B, 0xFFFFFF, ring};
    return MarkColours{0xFFB000, 0x1A1A1A, ring};
}

// The icon's pixels as 0xAARRGGBB with straight alpha, rows top first.
// Pictures without an alpha channel take their transparency from the mask.
bool ReadIconPixels(HICON icon, int size, std::vector<std::uint32_t>& pixels) {
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info)) return false;
    UniqueGdiObject color(info.hbmColor), mask(info.hbmMask);
    BITMAP bm{};
    if (!color || !::GetObjectA(color.get(), sizeof bm, &bm) || bm.bmWidth != size || bm.bmHeight != size)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    pixels.assign(static_cast<std::size_t>(size) * size, 0);
    HDC screen = ::GetDC(nullptr);
    bool ok = ::GetDIBits(screen, static_cast<HBITMAP>(color.get()), 0, size, pixels.data(), &bi, DIB_RGB_COLORS) ==
              size;
    bool hasAlpha = false;
    for (std::uint32_t p : pixels) hasAlpha = hasAlpha || (p >> 24) != 0;
    if (ok && !hasAlpha) {
        std::vector<std::uint32_t> maskPixels(pixels.size(), 0);
        ok = mask && ::GetDIBits(screen, static_cast<HBITMAP>(mask.get()), 0, size, maskPixels.data(), &bi,
                                 DIB_RGB_COLORS) == size;
        for (std::size_t i = 0; ok && i < pixels.size(); ++i)
            if ((maskPixels[i] & 0xFFFFFF) == 0) pixels[i] |= 0xFF000000u;  // the mask's black is the picture
    }
    ::ReleaseDC(nullptr, screen);
    return ok;
}

UniqueIcon IconFromPixels(const std::vector<std::uint32_t>& pixels, int size) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    UniqueGdiObject color(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color || !bits) return UniqueIcon();
    std::memcpy(bits, pixels.data(), pixels.size() * sizeof(std::uint32_t));
    // The mask for systems that draw without the alpha channel: set (shows
    // what lies under the icon) where the picture is fully clear. Rows of
    // whole 16-bit words.
    const int stride = ((size + 15) / 16) * 2;
    std::vector<BYTE> maskBits(static_cast<std::size_t>(stride) * size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if ((pixels[static_cast<std::size_t>(y) * size + x] >> 24) == 0)
                maskBits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
    UniqueGdiObject mask(::CreateBitmap(size, size, 1, 1, maskBits.data()));
    if (!mask) return UniqueIcon();
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = static_cast<HBITMAP>(color.get());
    info.hbmMask = static_cast<HBITMAP>(mask.get());
    return UniqueIcon(::CreateIconIndirect(&info));  // copies both bitmaps
}

struct MarkKey {
    UINT resourceId;
    int size;
    Attention attention;
    MarkColours colours;
    bool operator<(const MarkKey& o) const {
        return std::tie(resourceId, size, attention, colours) < std::tie(o.resourceId, o.size, o.attention, o.colours);
    }
};

// A handful of pictures times the sizes and colours the user went through;
// past this many the oldest choices are unlikely to come back.
constexpr std::size_t kMaxKept = 64;

std::mutex g_marksLock;
std::map<MarkKey, UniqueIcon>& Marks() {
    static auto* marks = new std::map<MarkKey, UniqueIcon>;  // never destroyed: the shell may draw one at exit
    return *marks;
}

thread_local int t_composed = 0;

// The kept marked picture for key, or null when there is none. The caller
// holds g_marksLock.
HICON FindMarkLocked(const MarkKey& key) {
    auto found = Marks().find(key);
    return found != Marks().end() ? found->second.get() : nullptr;
}

// The kept marked picture for key, composed now when missing; null when it
// cannot be made. The caller holds g_marksLock.
HICON MarkedPictureLocked(const MarkKey& key) {
    if (HICON kept = FindMarkLocked(key)) return kept;
    ++t_composed;
    UniqueIcon base = LoadProgramIconAt(key.resourceId, key.size);
    std::vector<std::uint32_t> pixels;
    if (!base || !ReadIconPixels(base.get(), key.size, pixels)) return nullptr;
    DrawAttentionMark(pixels, key.size,
                      key.attention == Attention::Error ? MarkShape::Cross : MarkShape::Exclamation, key.colours);
    UniqueIcon marked = IconFromPixels(pixels, key.size);
    if (!marked) return nullptr;
    if (Marks().size() >= kMaxKept) Marks().clear();
    HICON icon = marked.get();
    Marks().emplace(key, std::move(marked));
    return icon;
}

MarkKey KeyOf(const TrayImage& picture, Attention attention) {
    return MarkKey{picture.resourceId, picture.size, attention, ColoursFor(picture.resourceId, attention)};
}

}  // namespace

UniqueIcon LoadTrayPicture(const TrayImage& picture, Attention attention) {
    if (attention == Attention::None) return LoadProgramIconAt(picture.resourceId, picture.size);
    const MarkKey key = KeyOf(picture, attention);
    {
        std::lock_guard<std::mutex> guard(g_marksLock);
        if (HICON marked = MarkedPictureLocked(key)) return UniqueIcon(::CopyIcon(marked));
    }
    KVCustomMessages::GetInstance().DebugLog("Tray picture %u could not be marked; shown without the mark.\n",
                                             picture.resourceId);
    return LoadProgramIconAt(picture.resourceId, picture.size);
}

UniqueIcon FindTrayPicture(const TrayImage& picture, Attention attention) {
    if (attention == Attention::None) return LoadProgramIconAt(picture.resourceId, picture.size);
    const MarkKey key = KeyOf(picture, attention);
    std::lock_guard<std::mutex> guard(g_marksLock);
    HICON marked = FindMarkLocked(key);
    return UniqueIcon(marked ? ::CopyIcon(marked) : nullptr);
}

void PrepareTrayMarks(const TrayImage* pictures, int count, Attention attention) {
    if (attention == Attention::None) return;
    std::vector<MarkKey> keys;
    for (int i = 0; i < count; ++i) keys.push_back(KeyOf(pictures[i], attention));
    std::lock_guard<std::mutex> guard(g_marksLock);
    // Room for all of them first: a clear halfway through would drop the
    // ones just made, and a later look-up would find them missing.
    std::size_t missing = 0;
    for (const MarkKey& key : keys) missing += FindMarkLocked(key) ? 0 : 1;
    if (Marks().size() + missing > kMaxKept) Marks().clear();
    for (const MarkKey& key : keys) MarkedPictureLocked(key);
}

int TrayMarksComposedOnThisThread() { return t_composed; }

void ForgetTrayMarks() {
    std::lock_guard<std::mutex> guard(g_marksLock);
    Marks().clear();
}
