#pragma once
// The popup as screen readers see it: for its client area it answers
// WM_GETOBJECT with an alert (ROLE_SYSTEM_ALERT) whose name is the window's
// text, read at the moment it is asked, and whose state is read-only. Every
// other question goes to the system's standard object for the window.
//
// Thread rules: called from the popup's window procedure, on its thread. The
// object may be asked from other threads and processes later (through COM's
// marshalling); it reads the window's text then, which any thread may do.
#include "framework/Win.h"

// The answer to WM_GETOBJECT: the object for OBJID_CLIENT, the system's
// default answer for anything else.
LRESULT AnswerPopupGetObject(HWND hwnd, WPARAM wParam, LPARAM lParam);

// The events screen readers listen for: the alert when the popup appears,
// the name change when its text changes on screen.
void AnnouncePopupAlert(HWND hwnd);
void AnnouncePopupNameChange(HWND hwnd);
