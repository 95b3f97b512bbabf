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
// A new content that cannot be written whole into the temporary file (a full
// disk) leaves the original untouched and is reported, never written in place.
// ReplaceFile's 1176 (the original gone, the new content only in the temporary
// file) moves the temporary file into place, or a copy of it where the file
// itself is held, or else writes the content anew under the name while the
// temporary file stays; its 1177 (the original moved to another name) is
// taken as 1176, except that a file found under the name all the same is left
// as it is and the failure reported. A read-only original is rewritten as any
// other and stays read-only: the temporary file carries the attribute before it
// takes the original's place, by a rename that ignores the original's attribute
// where the system has one (Windows 10 from 1809, Wine); elsewhere the
// attribute is taken off the original for the moment of the swap. Failures go to the debug log.
//
// Temporary files of an earlier rewrite that was killed (kva*.tmp, the
// program's own prefix) are removed from the folder first, once they are more
// than 10 minutes old: a younger one may be another copy's in the middle of its
// rewrite. Rewrites in the process run one at a time, so one never takes
// another's temporary file.
#include <cstdio>
#include <functional>
#include <string>

// write receives the file opened in text mode ("\n" is written as CR LF) and
// returns false when it could not write everything. Returns true when the new
// content is in the file.
bool RewriteFileWhole(const std::string& path, const std::function<bool(FILE*)>& write);

// ReplaceFileA(replaced, replacement, no backup, REPLACEFILE_IGNORE_MERGE_ERRORS)
// as the rewrite calls it: false, with the last error set, on failure.
using ReplaceFileCall = std::function<bool(const char* replaced, const char* replacement)>;
// Puts a stand-in in the place of ReplaceFileA, which then runs under Wine too
// (where the rename is used otherwise); an empty one puts things back.
void SetReplaceFileForTests(ReplaceFileCall replace);

// Puts a stand-in in the place of the rename that replaces a read-only original
// leaving its attribute on (FileRenameInfoEx's flag on Windows, Wine's own
// rename); an empty one puts things back.
void SetReadOnlyRenameForTests(ReplaceFileCall rename);

// The same with the content given: written whole, zero bytes included, in text
// mode.
bool RewriteFileWhole(const std::string& path, const std::string& content);

