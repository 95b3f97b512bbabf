#pragma once
// Processes by executable name, and ending them so that they are really gone:
// their handle signalled and their ID out of the process list, which is what
// the tray program's single-copy check and its watch read. A program started
// again too early would find the old one still listed.
#include "framework/Win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Wait.h"
#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "framework/Handles.h"

namespace kvtest {

// How long a terminated process may stay listed before the test fails.
constexpr DWORD kProcessGoneTimeoutMs = 30000;

// Processes with this executable name (case-insensitive), in snapshot order.
inline std::vector<DWORD> ProcessIdsByName(const std::string& exeName) {
    std::vector<DWORD> ids;
    WalkProcesses([&](const std::string& name, DWORD pid) {
        if (ProcessNamesEqual(name, exeName)) ids.push_back(pid);
        return true;
    });
    return ids;
}

inline bool ProcessListed(DWORD pid) {
    bool listed = false;
    WalkProcesses([&](const std::string&, DWORD id) {
        if (id == pid) listed = true;
        return !listed;
    });
    return listed;
}

// Ends the process and returns once it is gone from the list; a failure of
// the running test when it lingers.
inline void TerminateAndWait(HANDLE process, DWORD pid) {
    ::TerminateProcess(process, 1);
    const bool ended = ::WaitForSingleObject(process, kProcessGoneTimeoutMs) == WAIT_OBJECT_0;
    const bool unlisted = ended && WaitUntil([&] { return !ProcessListed(pid); }, kProcessGoneTimeoutMs);
    if (!unlisted)
        ADD_FAILURE() << "process " << pid << (ended ? " still listed " : " still running ") << kProcessGoneTimeoutMs
                      << " ms after it was terminated";
}

// Ends process pid when it can be opened (one that has gone already is no failure).
inline void KillProcessId(DWORD pid) {
    UniqueHandle process(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!process) return;
    TerminateAndWait(process.get(), pid);
}

// Ends every process of this executable name, and those that appear while it
// does so (a watch restarting what was just ended), in up to ten rounds.
inline void KillProcessesNamed(const std::string& exeName) {
    for (int round = 0; round < 10; ++round) {
        const std::vector<DWORD> ids = ProcessIdsByName(exeName);
        if (ids.empty()) return;
        for (DWORD pid : ids) KillProcessId(pid);
    }
}

}  // namespace kvtest
