#pragma once
// The progress file that the product's installer or updater keeps in the home
// folder while an update runs. Portable: no Windows headers.
#include <cstddef>
#include <cstdio>
#include <string>

// Longer than any path the updater writes; the rest of a longer line is not kept.
constexpr std::size_t kMaxProgressLineBytes = 4096;

// The start of the progress file that UpdaterNameFromProgress reads: its first
// two lines with their line ends, each line cut after kMaxProgressLineBytes
// (the rest of it skipped up to its line end). The rest of the file is not
// read, so a file of any size costs a few kilobytes.
std::string ReadProgressStart(std::FILE* file);

// The updater's executable name: the second line's text after its last
// backslash (the whole line when it has none). Lines end with a line feed, a
// carriage return before it belongs to the line end; a missing line is empty.
std::string UpdaterNameFromProgress(const std::string& content);
