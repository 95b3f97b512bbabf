#pragma once
// Windows of another process (or of another thread of this one) seen from
// outside, the way a user or a screen reader meets them: top-level windows by
// class, window texts, and message boxes (#32770) found, read and answered.
// Messages that read a window are sent with a timeout: a hung program fails
// the test that waits on it, it does not hang the test program.
#include "framework/Win.h"

#include <string>
#include <vector>

#include "Wait.h"

namespace kvtest {

// Top-level windows of process pid, optionally only those of one class.
inline std::vector<HWND> ProcessWindows(DWORD pid, const char* className = nullptr) {
    struct Search {
        DWORD pid;
        const char* className;
        std::vector<HWND> found;
    } search{pid, className, {}};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(hwnd, &owner);
            if (owner != s->pid) return TRUE;
            if (s->className) {
                char cls[128] = {};
                ::GetClassNameA(hwnd, cls, sizeof(cls));
                if (std::string(cls) != s->className) return TRUE;
            }
            s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::string WindowText(HWND hwnd) {
    char text[4096] = {};
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                          &ignored);
    return text;
}

// The message boxes of process pid on screen, optionally only those with
// this caption, in window order.
// (Found by class, which costs less than a walk over every window: a
// benchmark looks for the box every millisecond.)
inline std::vector<HWND> MessageBoxes(DWORD pid, const std::string* caption = nullptr) {
    std::vector<HWND> boxes;
    for (HWND box = nullptr; (box = ::FindWindowExA(nullptr, box, "#32770", nullptr)) != nullptr;) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(box, &owner);
        if (owner == pid && ::IsWindowVisible(box) && (caption == nullptr || WindowText(box) == *caption))
            boxes.push_back(box);
    }
    return boxes;
}

// A message box of process pid that is on screen; null when none.
inline HWND FindMessageBox(DWORD pid) {
    const std::vector<HWND> boxes = MessageBoxes(pid);
    return boxes.empty() ? nullptr : boxes.front();
}

// The box's message: the longest text of its static controls (the icon is
// a static control too, without text).
inline std::string MessageBoxText(HWND box) {
    std::string longest;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[64] = {};
        ::GetClassNameA(child, cls, sizeof(cls));
        if (::lstrcmpiA(cls, "Static") == 0) {
            const std::string text = WindowText(child);
            if (text.size() > longest.size()) longest = text;
        }
    }
    return longest;
}

// Presses a button of the box (IDYES, IDNO, IDOK, ...), as a click on it would.
inline void AnswerMessageBox(HWND box, int buttonId) {
    ::PostMessageA(box, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED), 0);
}

// Waits for a message box of process pid (with this caption, when given)
// whose text is filled in: a box is visible a moment before that, and slower
// machines (32-bit Wine under emulation) show that moment. Null when none came.
inline HWND WaitForMessageBox(DWORD pid, DWORD timeoutMs, const std::string* caption = nullptr) {
    HWND box = nullptr;
    WaitUntil(
        [&] {
            const std::vector<HWND> boxes = MessageBoxes(pid, caption);
            box = boxes.empty() ? nullptr : boxes.front();
            return box != nullptr && !MessageBoxText(box).empty();
        },
        timeoutMs);
    return box;
}

}  // namespace kvtest
