#include "branding/ConfigText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <limits>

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
    bool tooLarge = false;
    while (!tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        content.append(buffer, got);
        tooLarge = content.size() > kMaxConfigFileBytes;
    }
    const bool failed = tooLarge || std::ferror(file) != 0;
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

// TinyXML reads a document whose declaration names no encoding (or UTF-8) as
// UTF-8. Our files hold ANSI text, and there a byte such as 0xE9 (an e with an
// accent) announces a longer character and swallows the quote or "<" after it:
// the attribute or the whole document is lost. Documents that are not UTF-8
// are therefore read byte for byte.
bool IsUtf8Text(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead < 0xE0)
            length = 2;
        else if (lead >= 0xE0 && lead < 0xF0)
            length = 3;
        else if (lead >= 0xF0 && lead < 0xF5)
            length = 4;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// The element nesting as TinyXML will read it, scanned without recursion.
// TinyXML parses each level of nesting one recursion deeper, so a crafted
// document of a few ten thousand nested elements exhausts the stack. The scan
// follows TinyXML's reading: a "<" and a letter or "_" opens an element (ended
// at once by "/>"), "</" closes one, and comments, CDATA sections, declarations,
// other "<!" or "<?" constructs, quoted values and character references hold
// none. Where TinyXML would give up with an error the scan stops too; where it
// cannot tell how TinyXML reads a byte sequence it answers kUnknownDepth.
// On the way it counts the tags (every "<" construct) and the attributes of
// each element: TinyXML looks for a duplicate among an element's attributes
// before it adds each one, so their number squared is its parse time.
class NestingScan {
public:
    // SIZE_MAX, as XmlNestingDepth promises.
    static constexpr size_t kUnknownDepth = std::numeric_limits<size_t>::max();

    // TinyXML reads up to the first zero byte.
    explicit NestingScan(const std::string& text) : text_(text), end_(std::min(text.find('\0'), text.size())) {}

    // Reads the whole text; then Deepest(), Tags() and MostAttributes().
    NestingScan& Run()
    {
        while (i_ < end_ && depth_ != kUnknownDepth) {
            if (At(0) == '&') {
                SkipEntity();
                continue;
            }
            if (At(0) != '<') {
                ++i_;
                continue;
            }
            ++tags_;
            if (StartsWithNoCase("<?xml")) {
                i_ += 5;
                Declaration();
            } else if (StartsWith("<!--")) {
                SkipPast(4, "-->");
            } else if (StartsWith("<![CDATA[")) {
                SkipPast(9, "]]>");
            } else if (At(1) == '/') {
                if (depth_ > 0)
                    --depth_;
                SkipPast(2, ">");
            } else if (IsNameStart(At(1))) {
                ++i_;
                OpenTag();
            } else {
                SkipPast(1, ">");
            }
        }
        return *this;
    }

    size_t Deepest() const { return Undecided() ? kUnknownDepth : deepest_; }
    size_t Tags() const { return Undecided() ? kUnknownDepth : tags_; }
    size_t MostAttributes() const { return Undecided() ? kUnknownDepth : mostAttributes_; }
    size_t AllAttributes() const { return Undecided() ? kUnknownDepth : allAttributes_; }

private:
    bool Undecided() const { return depth_ == kUnknownDepth; }

    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // TinyXML takes every byte above 126 for a letter.
    static bool IsNameStart(char c)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 127;
    }
    static bool IsNameChar(char c)
    {
        return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
    }

    // The byte ahead bytes on, zero at and past the end.
    char At(size_t ahead) const { return i_ + ahead < end_ ? text_[i_ + ahead] : '\0'; }
    unsigned char ByteAt(size_t ahead) const { return static_cast<unsigned char>(At(ahead)); }

    bool StartsWith(const char* prefix) const
    {
        for (size_t k = 0; prefix[k]; ++k) {
            if (At(k) != prefix[k])
                return false;
        }
        return true;
    }
    bool StartsWithNoCase(const char* prefix) const
    {
        for (size_t k = 0; prefix[k]; ++k) {
            if (std::tolower(ByteAt(k)) != prefix[k])
                return false;
        }
        return true;
    }
    // Steps over skip bytes, then to just behind the next end (or to the end of
    // the text when there is none).
    void SkipPast(size_t skip, const char* end)
    {
        const size_t at = text_.find(end, i_ + skip);
        i_ = at < end_ ? at + std::strlen(end) : end_;
    }
    void Stop() { i_ = end_; }

    // From "&" in text or in a quoted value. A character reference runs to the
    // next ";" wherever that is, "<" and quotes included, as long as digits
    // (hexadecimal after "x") lead back from it to an "x" or "#": TinyXML reads
    // it that way. Where TinyXML rejects the reference it gives up reading.
    void SkipEntity()
    {
        if (At(1) != '#' || At(2) == '\0') {
            ++i_;  // a named entity or a lone "&": no markup inside either
            return;
        }
        const bool hex = At(2) == 'x';
        if (hex && At(3) == '\0')
            return Stop();
        const size_t semicolon = text_.find(';', i_ + (hex ? 3 : 2));
        if (semicolon >= end_)
            return Stop();
        for (size_t q = semicolon - 1; text_[q] != (hex ? 'x' : '#'); --q) {
            const char c = text_[q];
            const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
            if (!digit)
                return Stop();
        }
        i_ = semicolon + 1;
    }

    // Inside markup TinyXML skips three byte sequences (the UTF-8 byte order
    // mark and two others) as white space, but only once it reads the document
    // as UTF-8; whether it does depends on the declaration. Rather than follow
    // that, such a document is left undecided.
    void SkipSpace()
    {
        for (;;) {
            if (ByteAt(0) == 0xEF && ((ByteAt(1) == 0xBB && ByteAt(2) == 0xBF) ||
                                      (ByteAt(1) == 0xBF && (ByteAt(2) == 0xBE || ByteAt(2) == 0xBF)))) {
                depth_ = kUnknownDepth;
                Stop();
                return;
            }
            if (!IsSpace(At(0)))
                return;
            ++i_;
        }
    }

    // name = "value", name = 'value' or name = value; false where TinyXML fails.
    bool Attribute()
    {
        if (!IsNameStart(At(0)))
            return false;
        while (IsNameChar(At(0)))
            ++i_;
        SkipSpace();
        if (At(0) != '=')
            return false;
        ++i_;
        SkipSpace();
        const char quote = At(0);
        if (quote == '"' || quote == '\'') {
            for (++i_; At(0) != quote; ) {
                if (i_ >= end_)
                    return false;
                if (At(0) == '&')
                    SkipEntity();
                else
                    ++i_;
            }
            ++i_;
        } else {
            for (; i_ < end_ && !IsSpace(At(0)) && At(0) != '/' && At(0) != '>'; ++i_) {
                if (At(0) == '"' || At(0) == '\'')
                    return false;
            }
        }
        return i_ < end_;
    }

    // From behind "<": the name, the attributes and "/>" or ">". The element is
    // one level deeper even when it is empty or broken: TinyXML keeps it.
    void OpenTag()
    {
        deepest_ = std::max(deepest_, depth_ + 1);
        while (IsNameChar(At(0)))
            ++i_;
        for (size_t attributes = 0;; mostAttributes_ = std::max(mostAttributes_, ++attributes), ++allAttributes_) {
            SkipSpace();
            if (i_ >= end_)
                return;
            if (At(0) == '/') {
                if (At(1) != '>')
                    return Stop();
                i_ += 2;
                return;  // an empty element: nothing nests in it
            }
            if (At(0) == '>') {
                ++i_;
                ++depth_;
                return;
            }
            if (!Attribute())
                return Stop();
        }
    }

    // From behind "<?xml" to behind its ">"; version, encoding and standalone
    // are read as attributes, anything else up to white space or ">".
    void Declaration()
    {
        while (i_ < end_) {
            if (At(0) == '>') {
                ++i_;
                return;
            }
            SkipSpace();
            if (i_ >= end_)
                return;
            if (StartsWithNoCase("version") || StartsWithNoCase("encoding") || StartsWithNoCase("standalone")) {
                if (!Attribute())
                    return Stop();
            } else {
                while (i_ < end_ && At(0) != '>' && !IsSpace(At(0)))
                    ++i_;
            }
        }
    }

    const std::string& text_;
    const size_t end_;
    size_t i_ = 0;
    size_t depth_ = 0;
    size_t deepest_ = 0;
    size_t tags_ = 0;
    size_t mostAttributes_ = 0;
    size_t allAttributes_ = 0;
};

} // namespace

size_t XmlNestingDepth(const std::string& text)
{
    return NestingScan(text).Run().Deepest();
}

XmlShape ScanXmlShape(const std::string& text)
{
    NestingScan scan(text);
    scan.Run();
    return XmlShape{scan.Deepest(), scan.Tags(), scan.MostAttributes(), scan.AllAttributes()};
}

bool IsXmlShapeAccepted(const XmlShape& shape)
{
    return shape.depth <= kMaxXmlNesting && shape.tags <= kMaxXmlTags &&
           shape.mostAttributes <= kMaxXmlAttributes && shape.attributes <= kMaxXmlTags;
}

bool ParseXmlText(TiXmlDocument& document, const std::string& text)
{
    document.Clear();
    document.ClearError();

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
    if (!IsXmlShapeAccepted(ScanXmlShape(normalized)))
        return false;

    TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING;
    size_t start = 0;
    if (!IsUtf8Text(normalized)) {
        encoding = TIXML_ENCODING_LEGACY;
        // A byte order mark would otherwise be read as text before the root.
        if (normalized.compare(0, 3, "\xEF\xBB\xBF") == 0)
            start = 3;
    }
    normalized.append(kParseGuardBytes, '\0');
    document.Parse(normalized.c_str() + start, nullptr, encoding);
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
