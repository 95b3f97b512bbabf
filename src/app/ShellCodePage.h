#pragma once
// The shell reads the texts of the icon's record (the tooltip, the
// notification's text) in the ANSI code page: a cut of one never leaves half
// of a character of that code page behind, or the shell shows a stray
// character at its end.
#include <cstddef>
#include <string>

// How many bytes of the start of text, at most maxBytes, end on a whole
// character of the ANSI code page (UTF-8 or a double-byte one).
std::size_t CutInShellCodePage(const std::string& text, std::size_t maxBytes);
