#pragma once
// The machine's one watchdog and pipe server. Every logged-on user may run a
// copy of the program (one per session), but the service's pipe has one
// machine-wide name and the engine wants one watchdog: that is a role, held by
// one copy through a machine-wide named mutex. The copy holding it serves the
// pipe and restarts the engine; the others show the icon and follow the
// engine's state, and wait on the mutex (no polling) to take over when the
// holder ends. The role follows the user: the copy in the session that has
// the console asks for it, and a holder elsewhere hands it over, so the
// popups and the restart question appear where the user is (the steps and
// their rules: WatchRoleSteps.h).
//
// Thread rules: a thread of its own owns the mutex (a mutex belongs to the
// thread that took it), waits for it and hands it over. HoldsWatchRole may be
// read from any thread; NoteSessionChange is called from the main thread's
// window procedure.
class CMessageListener;

// Starts the role's thread (start-up, after the listener exists): it serves
// the pipe through listener while it holds the role. roleChanged (auto-reset,
// may be null) is set whenever the role is taken or given up.
void StartWatchRole(CMessageListener* listener, void* roleChanged);

bool HoldsWatchRole();

// A session changed (WM_WTSSESSION_CHANGE, its WTS_... code): the role
// thread looks again when the console moved to another session.
void NoteSessionChange(unsigned sessionChange);
