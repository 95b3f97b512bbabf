#pragma once
// What happens with each text the backup service writes into the pipe.
//
//   "441..."  ask the user (a box that answers itself with nothing after two
//             minutes); on OK queue notice 34 and close Outlook
//   "442..."  queue notice 35 and start Outlook again
//   "446..."  warn the user in a box on a thread of its own (one at a time)
//   other     an alert: queued whole, and kept as the last alert
//
// Thread rules: runs on the pipe connection thread that read the text,
// inside the pipe server's handler lock, and holds the alert lock for the
// whole handling (the box and Outlook included), so a queued notice is taken
// by the alert display thread only after Outlook has been dealt with.
#include "framework/Win.h"

// The pipe server's data handler. Always 1.
int DispatchServiceMessage(const char* text, DWORD length);

// The same with the waits spelled out, for tests that cannot wait two minutes.
struct DispatchOptions {
    DWORD permissionTimeoutMs = 120000;
};
int DispatchServiceMessageWith(const char* text, DWORD length, const DispatchOptions& options);

// Body of the warning thread for code 446: takes over the heap buffer (new[])
// holding the warning text, shows it, and frees it.
void __cdecl ShowOutlookCloseFailed(void* text);

// Whether a warning box of code 446 is open now.
bool IsOutlookCloseFailedShowing();
