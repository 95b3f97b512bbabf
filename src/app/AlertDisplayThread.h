#pragma once
// The alert display thread: it loops alerts::RunAlertStep, taking alerts off
// the queue and driving the popup window through its thread-safe calls, and
// sleeps until it is woken (an alert queued, the popup closed) or the step's
// time runs out. It ends with the process.

// Reads the product's history (an unreadable file set aside) on the calling
// thread, then starts the thread; false when it could not be started.
bool StartAlertDisplay();

// Wakes the alert display thread: an alert was queued or the popup closed.
// Safe from any thread, before or after the thread runs.
void WakeAlertDisplay();
