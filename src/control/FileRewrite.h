#pragma once
// Rewriting a file of the product whole, for every file the program writes back
// (the alert setting, ...).
//
// The new content goes into a temporary file in the file's own folder, which
// then takes the original's place with ReplaceFile: a kill at any moment leaves
// either the old content or the new, never a cut one, and the file keeps its
// access list, attributes and creation time (an installer may have granted
// another account rights on it). (Under Wine, whose ReplaceFile leaves a moment
// without the file, the same is done by a rename over the original.) Where no temporary file can be made there
// (write access to the file but none to the folder) or the replace is refused
// (another program holds the file open without delete sharing), the file is
// written in place instead, from its start, and cut at the end of the new
// content: the content is still saved, and an interruption can then leave it
// incomplete. A missing file is created.
//
// Temporary files of an earlier rewrite that was killed (kva*.tmp, the
// program's own prefix) are removed from the folder first. Rewrites in the
// process run one at a time, so one never takes another's temporary file.
#include <cstdio>
#include <functional>
#include <string>

// write receives the file opened in text mode ("\n" is written as CR LF) and
// returns false when it could not write everything. Returns true when the new
// content is in the file.
bool RewriteFileWhole(const std::string& path, const std::function<bool(FILE*)>& write);

// The same with the content given: written whole, zero bytes included, in text
// mode.
bool RewriteFileWhole(const std::string& path, const std::string& content);

