#pragma once
// The machine's one watchdog and pipe server. Every logged-on user may run a
// copy of the program (one per session), but the service's pipe has one
// machine-wide name and the engine wants one watchdog: that is a role, held by
// one copy through a machine-wide named mutex. The copy holding it serves the
// pipe and restarts the engine; the others show the icon and follow the
// engine's state, and wait on the mutex (no polling) to take over when the
// holder ends. A console switch moves the role to the copy in the session
// that now has the console, so the popups and the restart question appear
// where the user is.
//
// Thread rules: a thread of its own owns the mutex (a mutex belongs to the
// thread that took it), waits for it and hands it over. HoldsWatchRole may be
// read from any thread; NoteConsoleChange is called from the main thread's
// window procedure.
class CMessageListener;

// Starts the role's thread (start-up, after the listener exists): it serves
// the pipe through listener while it holds the role. roleChanged (auto-reset,
// may be null) is set whenever the role is taken or given up.
void StartWatchRole(CMessageListener* listener, void* roleChanged);

bool HoldsWatchRole();

// The console was attached to another session (WM_WTSSESSION_CHANGE).
void NoteConsoleChange();
