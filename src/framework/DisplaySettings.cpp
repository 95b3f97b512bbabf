#include "framework/DisplaySettings.h"

#include <cstdlib>

#include "framework/Handles.h"

namespace {

template <typename Fn>
Fn SystemFunction(const char* module, const char* name) {
    HMODULE m = ::GetModuleHandleA(module);
    if (!m) m = ::LoadLibraryA(module);  // shcore is not loaded by default; kept for the process
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m, name))) : nullptr;
}

// MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI, from shellscalingapi.h.
constexpr int kEffectiveDpi = 0;
// The scaling slider moved (Windows 10 and later; the headers show it only to
// programs that require those).
constexpr UINT kSetLogicalDpiOverride = 0x009F;

bool ReadUserDword(const char* path, const char* value, DWORD& out) {
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return false;
    UniqueRegKey key(raw);
    DWORD type = 0, size = sizeof(out);
    return ::RegQueryValueExA(key.get(), value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD;
}

}  // namespace

UINT GetSystemDpi() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    static const auto forSystem = SystemFunction<GetDpiForSystemFn>("user32.dll", "GetDpiForSystem");
    if (forSystem) {
        const UINT dpi = forSystem();
        if (dpi) return dpi;
    }
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kClassicDpi;
}

UINT GetTaskbarDpi() {
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto forMonitor = SystemFunction<GetDpiForMonitorFn>("shcore.dll", "GetDpiForMonitor");
    RECT work{};
    if (forMonitor && ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        const POINT centre{(work.left + work.right) / 2, (work.top + work.bottom) / 2};
        UINT x = 0, y = 0;
        if (SUCCEEDED(forMonitor(::MonitorFromPoint(centre, MONITOR_DEFAULTTOPRIMARY), kEffectiveDpi, &x, &y)) &&
            y > 0)
            return y;
    }
    return GetSystemDpi();
}

int GetSystemMetricForDpi(int index, UINT dpi) {
    using ForDpiFn = int(WINAPI*)(int, UINT);
    static const auto forDpi = SystemFunction<ForDpiFn>("user32.dll", "GetSystemMetricsForDpi");
    if (forDpi) return forDpi(index, dpi);
    return ::MulDiv(::GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(GetSystemDpi()));
}

bool IsHighContrastOn() {
    HIGHCONTRASTA hc{};
    hc.cbSize = sizeof(hc);
    if (::SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON))
        return true;
    // Wine answers "off" whatever the user chose and cannot switch it on;
    // Windows keeps the user's choice here as well, as text ("127" when on,
    // bit 0 being HCF_HIGHCONTRASTON), and agrees with the call above.
    HKEY raw = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Accessibility\\HighContrast", 0, KEY_QUERY_VALUE, &raw) !=
        ERROR_SUCCESS)
        return false;
    UniqueRegKey key(raw);
    char text[16] = {};
    DWORD type = 0, size = sizeof(text) - 1;
    if (::RegQueryValueExA(key.get(), "Flags", nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    char* end = nullptr;
    const unsigned long flags = std::strtoul(text, &end, 10);
    return end != text && (flags & HCF_HIGHCONTRASTON);
}

TaskbarTheme GetTaskbarTheme() {
    DWORD light = 0;
    if (!ReadUserDword("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "SystemUsesLightTheme",
                       light))
        return TaskbarTheme::Classic;
    return light ? TaskbarTheme::Light : TaskbarTheme::Dark;
}

bool IsDisplaySettingChange(WPARAM wParam, LPARAM) {
    switch (wParam) {
    // A change named only by its area's text (the theme's colours come as
    // "ImmersiveColorSet"), or not named at all. The text is not read: the
    // caller compares what it shows with what the system now says, which is
    // cheap, and a sender's lParam need not be a string.
    case 0:
    case SPI_SETHIGHCONTRAST:
    case SPI_SETICONMETRICS:
    case SPI_SETNONCLIENTMETRICS:
    case SPI_SETWORKAREA:
    case kSetLogicalDpiOverride:
        return true;
    default:
        return false;
    }
}
