#pragma once
// The progress file that the product's installer or updater keeps in the home
// folder while an update runs. Portable: no Windows headers.
#include <string>

// The updater's executable name: the second line's text after its last
// backslash (the whole line when it has none). Lines end with a line feed, a
// carriage return before it belongs to the line end; a missing line is empty.
std::string UpdaterNameFromProgress(const std::string& content);
