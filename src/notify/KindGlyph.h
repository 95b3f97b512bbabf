#pragma once
// The small picture that tells an alert's kind without its colour: a cross
// for an error, an exclamation mark for a warning, an "i" for information, a
// check mark for success. Drawn the same wherever a kind is shown (the popup's
// title, the Recent alerts list), so one place draws it for all.
#include "framework/Win.h"

#include <string>

// Draws the glyph of `kindWord` ("ERROR", "WARNING", "INFO", "SUCCESS"; any
// other word draws nothing) in `ink`, inside the square of `size` pixels whose
// top left is (left, top). The background is the caller's. Each stays apart
// from the others down to 14 pixels, not only by where a dot sits: the "!"
// is bold and tall with its dot at the foot, the "i" thin with its dot at the
// top, a flag and a wide foot; dots keep a gap from their strokes, and
// nothing is drawn with round ends.
void DrawKindGlyph(HDC dc, int left, int top, int size, const std::string& kindWord, COLORREF ink);
