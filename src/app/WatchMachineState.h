#pragma once
// The menu's Stop and Start act for the whole machine, not only for the copy
// they were chosen in: every logged-on user may run a copy, and only the
// holder of the watch role restarts the engine. A Stop chosen anywhere must
// keep the holder from restarting the engine until a Start is chosen
// anywhere, and a role hand-over must keep it. So the choice lives in named
// events in the Global namespace, not in one copy's memory:
//   stopped     manual-reset: set by Stop, reset by Start (or by an engine
//               seen running again twice in a row, as monitoring comes back)
//   re-arm      auto-reset, one for the engine's crash-loop rule and one for
//               the web server's: set by Start (both) and Restart WebServer
//               (the web server's); the holder's watch waits on them.
// Without the objects (refused, or a name taken by another kind of object)
// each copy falls back on its own flags, as before, and says so in the debug log.
//
// Thread rules: the objects are created once, on first use, and live as long
// as the process; every call is safe from any thread.
#include <string>

#include "framework/Handles.h"
#include "framework/Win.h"

// A named mutex or event of the watch (Global namespace) that every
// interactive user's copy can open, whoever created it: interactive users get
// SYNCHRONIZE and MUTEX_MODIFY_STATE (to wait for and release the mutex) or
// EVENT_MODIFY_STATE (to wait for, set and reset the event), and nothing more;
// LocalSystem and the administrators get all. The creator of an object that
// exists already may be another user: the object is then opened with those
// rights. Null when neither works; error receives the create's failure.
UniqueHandle CreateMachineMutex(const std::string& name, DWORD& error);
UniqueHandle CreateMachineEvent(const std::string& name, bool manualReset, DWORD& error);

// The menu's Stop chosen in this copy. When every copy sees it, this copy
// also remembers that the Stop was its own (TakeStopChosenHere), so that its
// own monitoring, turned off by that Stop, comes back with a Start chosen in
// any copy. Without the event nothing is remembered: the flag of this copy
// alone holds, as before.
void SetStoppedMachineWide();
// A Start (or an engine seen running again): the Stop is over everywhere,
// and here.
void ClearStoppedMachineWide();
bool IsStoppedMachineWide();
// True once after a Stop chosen in this copy reached every copy; cleared
// by ClearStoppedMachineWide in this copy.
bool TakeStopChosenHere();

// Asks the holder's watch to forget the restarts of the engine (Start) or the
// web server (Start, Restart WebServer).
void RequestRearmMachineWide(bool engine, bool webServer);
// The events the holder's watch waits on; null when they could not be made.
HANDLE EngineRearmEvent();
HANDLE WebServerRearmEvent();
