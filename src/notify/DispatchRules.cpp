#include "notify/DispatchRules.h"

#include <cstring>

ServiceMessageKind ClassifyServiceMessage(const char* text, std::size_t length)
{
    if (text == nullptr || length == 0) return ServiceMessageKind::Ignored;
    // An alert that is empty as a string (the read began with a zero byte)
    // would queue an empty text and wipe the last alert; drop it like an
    // empty read.
    if (text[0] == '\0') return ServiceMessageKind::Ignored;
    if (length >= 3) {
        if (std::memcmp(text, "441", 3) == 0) return ServiceMessageKind::AskCloseOutlook;
        if (std::memcmp(text, "442", 3) == 0) return ServiceMessageKind::RestartOutlook;
        if (std::memcmp(text, "446", 3) == 0) return ServiceMessageKind::CloseFailed;
    }
    return ServiceMessageKind::Alert;
}

std::string AlertText(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}
