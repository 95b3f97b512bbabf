#pragma once
// What a text from the backup service means. Portable: no system calls.
//
// The service writes one text per event into the pipe; its first three bytes
// select an Outlook command, anything else is an alert for the user.
#include <cstddef>
#include <string>

enum class ServiceMessageKind {
    Ignored,         // nothing to do (no bytes, or nothing before the first zero byte)
    AskCloseOutlook, // "441": ask the user, then close Outlook for its backup
    RestartOutlook,  // "442": the Outlook backup is done, start Outlook again
    CloseFailed,     // "446": the service could not close Outlook, warn the user
    Alert,           // any other text, shown whole in the popup
};

// text is zero-terminated at index length, as the pipe reader hands it on.
// The comparison is byte-wise over exactly three bytes, so a text shorter than
// three bytes (such as "44") is always an alert.
ServiceMessageKind ClassifyServiceMessage(const char* text, std::size_t length);

// The alert as it is queued: the text up to its first zero byte (bytes after an
// embedded zero are not part of it).
std::string AlertText(const char* text);
