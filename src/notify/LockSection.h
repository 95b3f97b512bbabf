#pragma once
// A critical section as an object, and a scoped guard for it.
#include "framework/Win.h"

class CLockSection {
public:
    CLockSection() { ::InitializeCriticalSection(&m_section); }
    virtual ~CLockSection() { ::DeleteCriticalSection(&m_section); }
    CLockSection(const CLockSection&) = delete;
    CLockSection& operator=(const CLockSection&) = delete;

    void Lock() { ::EnterCriticalSection(&m_section); }
    void Unlock() { ::LeaveCriticalSection(&m_section); }

private:
    CRITICAL_SECTION m_section;
};

// Holds the section from construction to destruction.
class CSectionGuard {
public:
    explicit CSectionGuard(CLockSection* section) : m_section(section) { m_section->Lock(); }
    virtual ~CSectionGuard() { m_section->Unlock(); }
    CSectionGuard(const CSectionGuard&) = delete;
    CSectionGuard& operator=(const CSectionGuard&) = delete;

private:
    CLockSection* m_section;
};
