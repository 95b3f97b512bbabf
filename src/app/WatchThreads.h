#pragma once
// The two worker threads that run for the whole life of the program.
//
// Thread rules: AlertDisplayThread takes alerts off the queue and drives the
// popup window through its thread-safe calls; ServiceWatchThread runs one
// watch cycle every 10 seconds. Both end with the process. g_firstWatchCycle
// is touched by the watch thread only.

extern bool g_firstWatchCycle;

void __cdecl AlertDisplayThread(void*);
void __cdecl ServiceWatchThread(void*);

// Starts a thread body with the run-time library's thread start.
bool StartWorkerThread(void(__cdecl* body)(void*));

// Wakes the alert display thread: an alert was queued or the popup closed.
// Safe from any thread, before or after the thread runs.
void WakeAlertDisplay();
