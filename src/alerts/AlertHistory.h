#pragma once
// The list of recent alerts and its file format. Portable: the file is read
// and written by the store (AlertStoreRules, AlertStore); this part knows the
// lines.
//
// One alert a line, oldest first, lines ending CR LF:
//   YYYY-MM-DDTHH:MM:SS <TAB> KIND <TAB> FATE <TAB> TEXT
// KIND is the kind word or NONE, FATE one of the fate words, and in TEXT a
// backslash, a tab and a line feed are written \\, \t and \n.
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "alerts/AlertPolicy.h"

namespace alerts {

struct HistoryEntry {
    std::string time;  // local time, "YYYY-MM-DDTHH:MM:SS"
    Kind kind = Kind::None;
    Fate fate = Fate::Shown;
    std::string text;  // the alert without its kind word
    bool operator==(const HistoryEntry& o) const {
        return time == o.time && kind == o.kind && fate == o.fate && text == o.text;
    }
};

// The newest this many are kept, in memory and in the file.
constexpr std::size_t kHistoryLimit = 200;

std::string EscapeHistoryText(const std::string& text);
// False for a backslash followed by anything but \, t or n, or at the end.
bool UnescapeHistoryText(const std::string& escaped, std::string& text);

// One line without its line end, and back. The parser takes exactly what the
// formatter writes: a valid time, a known kind and fate word, a valid escape.
std::string FormatHistoryLine(const HistoryEntry& entry);
bool ParseHistoryLine(const std::string& line, HistoryEntry& entry);

// The whole file. A line may end in LF alone (an edited file); an empty last
// line is no entry. False when any line is not an entry: the caller sets the
// file aside. Of a longer file the newest kHistoryLimit entries are kept.
std::string FormatHistory(const std::deque<HistoryEntry>& entries);
bool ParseHistory(const std::string& content, std::deque<HistoryEntry>& entries);

// An entry as a line of plain text for a support request: the file's line.
std::string FormatCopyText(const std::vector<HistoryEntry>& entries);

// A product name as a folder name: the characters a file name may not hold
// (control characters and \ / : * ? " < > |) become '_', and a name of dots
// only (or none) becomes '_' too, so that it can never name a parent folder.
std::string FileNameSafe(const std::string& name);

}  // namespace alerts
