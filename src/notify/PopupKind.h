#pragma once
// How the popup tells an alert's kind without its tint: a small glyph left of
// the title text (a cross, an exclamation mark, a check mark, an "i", as in
// the Recent alerts window) and, for screen readers, the kind's word in front
// of the message. Portable: CMsgWnd draws and answers with what this decides.
#include <string>

#include "notify/PopupLayout.h"

namespace popup {

enum class PopupKind { None, Error, Warning, Info, Success };

// The kind of a kind word as the popup's tint reads it (case-sensitive);
// None for an empty or unknown word.
PopupKind PopupKindOf(const std::string& kindWord);

// The kind word the glyph drawing takes ("ERROR", ...); empty for None.
std::string KindWordOf(PopupKind kind);

// The catalogue message whose text is the kind's word for people ("Error");
// 0 for None.
int KindWordMessageId(PopupKind kind);

// The popup's accessible name and window text: "Error: Backup failed", or
// the message alone when there is no word for the kind.
std::string AccessibleName(const std::string& kindWordText, const std::string& message);

// The glyph's square and where the title text goes beside it, in client
// coordinates. The title keeps its centred place when the glyph fits to its
// left; a title too wide for that starts right of the glyph instead.
struct TitleLayout {
    PopupRect glyph;
    PopupRect text;
};
TitleLayout LayOutTitle(const PopupMetrics& metrics, int titleTextWidth);


}  // namespace popup
