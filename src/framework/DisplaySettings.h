#pragma once
// What the screen asks of the program's pictures: its density (DPI), high
// contrast, and whether the taskbar is light or dark. Every query answers
// something sensible on systems that predate it (the 32-bit program still runs
// where there is no per-monitor DPI, no dark taskbar and no answer at all):
// the newer system calls are looked up at run time, never linked.
#include "framework/Win.h"

// The density the classic lengths are given for.
constexpr UINT kClassicDpi = 96;

// The DPI of the monitor that holds the taskbar's work area (the primary
// monitor's work area); the system DPI where monitors have none of their own.
UINT GetTaskbarDpi();

// A system metric (SM_CXSMICON, SM_CXICON, ...) as the system gives it for
// `dpi`; where it cannot, the metric at the system DPI scaled to `dpi`.
int GetSystemMetricForDpi(int index, UINT dpi);

// The DPI the system metrics and fonts of SystemParametersInfo are given for.
UINT GetSystemDpi();

// High contrast is on (SPI_GETHIGHCONTRAST, or the user's saved choice where
// the system cannot answer; see the .cpp).
bool IsHighContrastOn();

// What the taskbar looks like, from the current user's theme settings.
enum class TaskbarTheme { Classic, Light, Dark };
TaskbarTheme GetTaskbarTheme();

// The picture-relevant part of a WM_SETTINGCHANGE: the theme's colours ("ImmersiveColorSet"),
// high contrast, the icon and font metrics or the work area changed (or the sender did not say).
bool IsDisplaySettingChange(WPARAM wParam, LPARAM lParam);
