#pragma once
// The tray picture as the notification area shows it: the program's own icon
// when nothing needs attention, and with the attention mark laid over it when
// something does (TrayMarkPixels). Every tray picture, taskbar variant and
// size takes the mark the same way; in high contrast it is drawn in the
// system's colours.
//
// Thread rules: any thread may call these. The marked pictures are composed
// once per picture, size, colours and attention and kept under a lock of
// their own; the callers get copies, so a kept picture never goes while the
// shell or a caller still holds it. The tray composes them on its window's
// thread; other threads only look them up (FindTrayPicture).
#include "alerts/AlertAttention.h"
#include "app/ProgramIcons.h"

// Owned by the caller; empty when the icon cannot be loaded. With the mark,
// a picture that cannot be composed is shown without it (and logged).
UniqueIcon LoadTrayPicture(const TrayImage& picture, alerts::Attention attention);

// The same, for a thread that must not draw: a marked picture that has not
// been composed yet gives an empty icon.
UniqueIcon FindTrayPicture(const TrayImage& picture, alerts::Attention attention);

// Composes the marked pictures ahead of need, so that a later change between
// them (the watch thread's running and stopped) costs a copy, not a drawing.
void PrepareTrayMarks(const TrayImage* pictures, int count, alerts::Attention attention);

// How many marked pictures the calling thread has composed (for inspection).
int TrayMarksComposedOnThisThread();

// Drops every kept marked picture (the shell and the callers hold copies of
// their own), so that the next need composes them afresh.
void ForgetTrayMarks();
