#pragma once
// OLE initialised on the calling thread for the life of the object.
#include "framework/Win.h"

class COleScope {
public:
    COleScope();
    ~COleScope();
    COleScope(const COleScope&) = delete;
    COleScope& operator=(const COleScope&) = delete;

    // Whether this scope's OleInitialize took (S_OK, or S_FALSE when the
    // thread had it already: both count and both need their OleUninitialize).
    bool IsInitialized() const { return m_initialized; }

private:
    bool m_initialized;
};
