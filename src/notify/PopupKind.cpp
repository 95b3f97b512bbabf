#include "notify/PopupKind.h"

#include <algorithm>

namespace popup {

namespace {

// Glyph size and the gap to the title text at 96 DPI: the glyph fits the
// 20-pixel title strip with a few pixels to spare above and below.
constexpr int kGlyphSize = 14;
constexpr int kGlyphGap = 4;
}  // namespace

PopupKind PopupKindOf(const std::string& kindWord) {
    if (kindWord == "ERROR") return PopupKind::Error;
    if (kindWord == "WARNING") return PopupKind::Warning;
    if (kindWord == "INFO") return PopupKind::Info;
    if (kindWord == "SUCCESS") return PopupKind::Success;
    return PopupKind::None;
}

int KindWordMessageId(PopupKind kind) {
    switch (kind) {
        case PopupKind::Error: return 770;
        case PopupKind::Warning: return 771;
        case PopupKind::Info: return 772;
        case PopupKind::Success: return 773;
        default: return 0;
    }
}

std::string AccessibleName(const std::string& kindWordText, const std::string& message) {
    if (kindWordText.empty()) return message;
    return kindWordText + ": " + message;
}

TitleLayout LayOutTitle(const PopupMetrics& m, int titleTextWidth) {
    const int size = ScaleForDpi(kGlyphSize, m.dpi);
    const int gap = ScaleForDpi(kGlyphGap, m.dpi);
    TitleLayout layout;
    layout.text = m.titleText;
    const int top = (m.titleHeight - size) / 2;
    const int width = std::max(0, std::min(titleTextWidth, m.titleText.Width()));
    const int centredLeft = m.titleText.left + (m.titleText.Width() - width) / 2;
    int left = centredLeft - gap - size;
    if (left < m.titleText.left) {
        // No room left of the centred title: the glyph takes the strip's
        // start and the title the rest, so the two never overlap.
        left = m.titleText.left;
        layout.text.left = std::min(left + size + gap, layout.text.right);
    }
    layout.glyph = PopupRect{left, top, left + size, top + size};
    return layout;
}

std::string KindWordOf(PopupKind kind) {
    switch (kind) {
        case PopupKind::Error: return "ERROR";
        case PopupKind::Warning: return "WARNING";
        case PopupKind::Info: return "INFO";
        case PopupKind::Success: return "SUCCESS";
        default: return std::string();
    }
}

}  // namespace popup
