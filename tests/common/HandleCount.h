#pragma once
// Handles processes hold, from the system-wide handle list.
// (GetProcessHandleCount answers 0 under Wine.) -1 when the list cannot be read.
#include "framework/Win.h"

#include <vector>

namespace probe {

// SYSTEM_HANDLE_TABLE_ENTRY_INFO_EX, as ntdll fills it. (Wine leaves the
// object's address empty, but gives the object's type.)
struct HandleEntry {
    PVOID object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG access;
    USHORT backTrace;
    USHORT typeIndex;
    ULONG attributes;
    ULONG reserved;
};

// Every handle of the system; false when the list cannot be read.
inline bool ReadHandleList(std::vector<HandleEntry>& entries) {
    struct Table {
        ULONG_PTR count;
        ULONG_PTR reserved;
        HandleEntry entries[1];
    };
    using QueryFn = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) return false;
    constexpr ULONG kExtendedHandleInformation = 64;
    constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = query(kExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           kInfoLengthMismatch)
        buffer.resize(buffer.size() * 2);
    if (status != 0) return false;
    const Table* table = reinterpret_cast<const Table*>(buffer.data());
    entries.assign(table->entries, table->entries + table->count);
    return true;
}

inline int ProcessHandleCount(DWORD pid) {
    std::vector<HandleEntry> entries;
    if (!ReadHandleList(entries)) return -1;
    int count = 0;
    for (const HandleEntry& entry : entries)
        if (entry.processId == pid) ++count;
    return count;
}

// Process handles that process pid holds with exactly this access (the type
// learnt from a process handle of the caller's own). -1 when unreadable.
inline int ProcessHandlesWithAccess(DWORD pid, ULONG access) {
    HANDLE own = ::OpenProcess(SYNCHRONIZE, FALSE, ::GetCurrentProcessId());
    if (own == nullptr) return -1;
    std::vector<HandleEntry> entries;
    const bool read = ReadHandleList(entries);
    ::CloseHandle(own);
    if (!read) return -1;
    int processType = -1;
    for (const HandleEntry& entry : entries)
        if (entry.processId == ::GetCurrentProcessId() && reinterpret_cast<HANDLE>(entry.handle) == own)
            processType = entry.typeIndex;
    if (processType < 0) return -1;
    int count = 0;
    for (const HandleEntry& entry : entries)
        if (entry.processId == pid && entry.typeIndex == processType && entry.access == access) ++count;
    return count;
}

}  // namespace probe
