#include "branding/ConfigText.h"

#include <climits>
#include <cstdio>

#include <tinyxml.h>

namespace {

bool IsConfigSpace(char c)
{
    // The C locale's white space; kept local so that a locale set elsewhere in
    // the process cannot change how configuration files are read.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int ParseLenientInt(const std::string& text, bool* ok)
{
    size_t i = 0;
    while (i < text.size() && IsConfigSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        if (ok)
            *ok = false;
        return 0;
    }
    // Accumulate as a negative number: its range holds INT_MIN.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value > -static_cast<long long>(INT_MAX) - 1)
            value = value * 10 - (text[i] - '0');
    }
    if (!negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    if (ok)
        *ok = true;
    return static_cast<int>(value);
}

void SplitConfigLine(const std::string& line, std::string& key, std::string& value)
{
    const std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) {
        key = line;
        value = line;
        return;
    }
    key = line.substr(0, eq);
    value = line.substr(eq + 1);
}

std::vector<std::string> SplitConfigLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < content.size()) {
        std::string::size_type end = content.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(content.substr(start));
            break;
        }
        std::string::size_type len = end - start;
        if (len > 0 && content[end - 1] == '\r')
            --len;
        lines.push_back(content.substr(start, len));
        start = end + 1;
    }
    return lines;
}

bool ReadWholeFile(const std::string& path, std::string& content)
{
    content.clear();
    std::FILE* file = std::fopen(NativePath(path).c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        content.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        content.clear();
    return !failed;
}

bool ReadConfigLines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    // Bytes as they are, with CR LF handled by SplitConfigLines: the same lines as
    // a Windows text-mode read, on every build.
    std::string content;
    if (!ReadWholeFile(path, content))
        return false;
    lines = SplitConfigLines(content);
    return true;
}

namespace {

// Zero bytes behind the document's terminator. TinyXML reads a UTF-8 character
// by the length its first byte announces (up to 4 bytes) and steps over all of
// them even when the terminator comes first, so a document that ends inside a
// character would be read on past its end. The guard stops it there.
constexpr size_t kParseGuardBytes = 8;

} // namespace

bool ParseXmlText(TiXmlDocument& document, const std::string& text)
{
    std::string normalized;
    normalized.reserve(text.size() + kParseGuardBytes);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normalized += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            normalized += text[i];
        }
    }
    normalized.append(kParseGuardBytes, '\0');
    document.Clear();
    document.ClearError();
    document.Parse(normalized.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

bool LoadXmlFile(TiXmlDocument& document, const std::string& path)
{
    std::string text;
    if (!ReadWholeFile(path, text)) {
        document.Clear();
        return false;
    }
    return ParseXmlText(document, text);
}

std::string FoldWhiteSpace(const std::string& text)
{
    std::string folded;
    bool pendingBlank = false;
    for (char c : text) {
        if (IsConfigSpace(c)) {
            pendingBlank = !folded.empty();
            continue;
        }
        if (pendingBlank) {
            folded += ' ';
            pendingBlank = false;
        }
        folded += c;
    }
    return folded;
}

std::string NativePath(const std::string& path)
{
#ifdef _WIN32
    return path;
#else
    std::string native = path;
    for (char& c : native) {
        if (c == '\\')
            c = '/';
    }
    return native;
#endif
}
