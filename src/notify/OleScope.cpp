#include "notify/OleScope.h"

#include <ole2.h>

// Only a successful OleInitialize is balanced: on a thread that already runs
// a multithreaded apartment it fails (RPC_E_CHANGED_MODE), and an unmatched
// OleUninitialize would tear down the apartment of whoever set it up.
COleScope::COleScope() : m_initialized(SUCCEEDED(::OleInitialize(nullptr))) {}

COleScope::~COleScope()
{
    if (m_initialized) ::OleUninitialize();
}
