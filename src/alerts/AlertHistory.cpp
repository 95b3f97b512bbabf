#include "alerts/AlertHistory.h"

#include "alerts/AlertTime.h"

namespace alerts {

std::string EscapeHistoryText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

bool UnescapeHistoryText(const std::string& escaped, std::string& text)
{
    std::string out;
    out.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\t' || c == '\n') return false;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == escaped.size()) return false;
        switch (escaped[i]) {
            case '\\': out += '\\'; break;
            case 't': out += '\t'; break;
            case 'n': out += '\n'; break;
            default: return false;
        }
    }
    text = std::move(out);
    return true;
}

std::string FormatHistoryLine(const HistoryEntry& entry)
{
    return entry.time + '\t' + KindWord(entry.kind) + '\t' + FateWord(entry.fate) + '\t' +
           EscapeHistoryText(entry.text);
}

bool ParseHistoryLine(const std::string& line, HistoryEntry& entry)
{
    const std::string::size_type a = line.find('\t');
    if (a == std::string::npos) return false;
    const std::string::size_type b = line.find('\t', a + 1);
    if (b == std::string::npos) return false;
    const std::string::size_type c = line.find('\t', b + 1);
    if (c == std::string::npos) return false;

    HistoryEntry e;
    CivilTime t;
    e.time = line.substr(0, a);
    if (!ParseCivilTime(e.time, t)) return false;
    if (!ParseKindWord(line.substr(a + 1, b - a - 1), e.kind)) return false;
    if (!ParseFateWord(line.substr(b + 1, c - b - 1), e.fate)) return false;
    if (!UnescapeHistoryText(line.substr(c + 1), e.text)) return false;
    entry = std::move(e);
    return true;
}

std::string FormatHistory(const std::deque<HistoryEntry>& entries)
{
    std::string out;
    for (const HistoryEntry& e : entries) {
        out += FormatHistoryLine(e);
        out += "\r\n";
    }
    return out;
}

bool ParseHistory(const std::string& content, std::deque<HistoryEntry>& entries)
{
    std::deque<HistoryEntry> result;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        HistoryEntry entry;
        if (!ParseHistoryLine(line, entry)) return false;
        result.push_back(std::move(entry));
        if (result.size() > kHistoryLimit) result.pop_front();
        start = end + 1;
    }
    entries = std::move(result);
    return true;
}

std::string FormatCopyText(const std::vector<HistoryEntry>& entries)
{
    std::string out;
    for (const HistoryEntry& e : entries) {
        out += FormatHistoryLine(e);
        out += "\r\n";
    }
    return out;
}

std::string FileNameSafe(const std::string& name)
{
    std::string out = name;
    bool onlyDots = true;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            c = '_';
        if (c != '.') onlyDots = false;
    }
    if (onlyDots) out.assign(out.empty() ? 1 : out.size(), '_');
    return out;
}

}  // namespace alerts
