#pragma once
// The threads of the calling process, for checks that a wait adds none.
#include "framework/Win.h"

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include "framework/Handles.h"

namespace kvtest {

// Threads of this process; an unreadable list fails the test and gives -1,
// so that no comparison of two counts can pass on it.
inline int OwnThreadCount() {
    UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) {
        ADD_FAILURE() << "the thread list could not be read (error " << ::GetLastError() << ")";
        return -1;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more;
         more = ::Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) ++count;
    return count;
}

// The count once threads of earlier tests have finished ending: the same
// three times in a row.
inline int SettledThreadCount() {
    int last = OwnThreadCount(), same = 0;
    for (int i = 0; i < 100 && same < 2; ++i) {
        ::Sleep(50);
        const int now = OwnThreadCount();
        same = now == last ? same + 1 : 0;
        last = now;
    }
    return last;
}

}  // namespace kvtest
