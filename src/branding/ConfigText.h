#pragma once
// Small text helpers for the configuration files, shared by the loader, the
// alert-setting writer and the fuzzers. Portable: no Windows headers.
#include <cstddef>
#include <string>
#include <vector>

class TiXmlDocument;

// Decimal integer read the way the configuration files have always been read:
// leading white space skipped, an optional sign, then digits; anything after the
// digits is ignored. Returns 0 and sets *ok to false when the text does not begin
// with a number. Values beyond the int range saturate at INT_MIN / INT_MAX rather
// than wrapping, so a silly port number cannot turn into a plausible one.
int ParseLenientInt(const std::string& text, bool* ok = nullptr);

// One line of the web console configuration file split at its first "=".
// A line without "=" is its own key and its own value. Nothing is trimmed:
// blanks around the "=" belong to the key and the value.
void SplitConfigLine(const std::string& line, std::string& key, std::string& value);

// The lines of a key=value file's content, in order. A line feed ends a line and
// a carriage return directly before it is dropped with it; a last line without a
// line end is still a line, and a line end at the very end starts no new line.
// Empty lines in between are kept.
std::vector<std::string> SplitConfigLines(const std::string& content);

// No configuration file comes near this size. A larger one is refused like a
// file that cannot be read, rather than read into memory that a 32-bit
// program may not have (the allocation failure would end it at every start).
constexpr size_t kMaxConfigFileBytes = 4 * 1024 * 1024;

// Reads a whole file (path as the program writes it, see NativePath) as bytes.
// Returns false, with empty content, when it cannot be opened or read, or when
// it holds more than kMaxConfigFileBytes.
bool ReadWholeFile(const std::string& path, std::string& content);

// Reads a key=value file into lines as SplitConfigLines does. Returns false, with
// no lines, when the file cannot be opened.
bool ReadConfigLines(const std::string& path, std::vector<std::string>& lines);

// Replaces what the document held by the XML in text, with the same line-end
// handling as TiXmlDocument::LoadFile (CR LF and lone CR become LF). Returns false
// when the text is empty or not well-formed, and when its elements nest deeper
// than kMaxXmlNesting, hold more than kMaxXmlTags tags or an element with more
// than kMaxXmlAttributes attributes (IsXmlShapeAccepted). Unlike TiXmlDocument::Parse or LoadFile on a buffer of
// their own, it reads a text that is not UTF-8 byte for byte (the ANSI text of
// our files) whatever its declaration says, and never reads past the end of a
// text that ends inside a character.
bool ParseXmlText(TiXmlDocument& document, const std::string& text);

// Deeper nesting than any configuration file needs, and far less than the
// parser's recursion could take without running out of stack.
constexpr size_t kMaxXmlNesting = 256;

// How deep the elements of an XML text nest as TinyXML reads them, counted
// without recursion; at least as deep as TinyXML would go, and SIZE_MAX for a
// text whose reading it cannot tell in advance.
size_t XmlNestingDepth(const std::string& text);

// TinyXML checks every new attribute against all the element already has, so
// an element of a few ten thousand attributes (a 4 MiB file holds 390,000)
// takes minutes to parse. Configuration elements have a handful; a branding
// file with its message table in ten languages holds some 15,000 tags.
constexpr size_t kMaxXmlAttributes = 128;
// Start, end and empty-element tags, comments, declarations and the like: each
// becomes a node of TinyXML (with a text node between two of them), some
// hundred bytes apiece in memory. The attributes of all elements together are
// held to the same number: each is an allocation of its own.
constexpr size_t kMaxXmlTags = 100000;

// What the pre-scan found in a text, each figure at least what TinyXML builds
// from it; SIZE_MAX in every field for a text the scan cannot tell.
struct XmlShape {
    size_t depth = 0;
    size_t tags = 0;
    size_t mostAttributes = 0;  // of one element
    size_t attributes = 0;      // of all elements
};
XmlShape ScanXmlShape(const std::string& text);
// Within kMaxXmlNesting, kMaxXmlTags (tags and all attributes) and kMaxXmlAttributes.
bool IsXmlShapeAccepted(const XmlShape& shape);

// ReadWholeFile followed by ParseXmlText: TiXmlDocument::LoadFile with the file
// read by us. LoadFile sizes its buffer with ftell, which on Linux reports a
// directory as an enormous file and ends in an allocation failure; reading
// ourselves keeps a wrongly made conf folder from stopping the program and lets
// the fuzzers parse exactly what the program parses.
bool LoadXmlFile(TiXmlDocument& document, const std::string& path);

// Trims white space (blank, tab, line feed, carriage return, vertical tab, form
// feed) from both ends and turns every run of it inside into one blank.
std::string FoldWhiteSpace(const std::string& text);

// The program names its files with Windows relative paths such as
// ".\conf\KVTrayBranding.conf". On Windows the path is returned as it is; other
// builds (the unit tests) turn the backslashes into slashes so the same names
// reach real files.
std::string NativePath(const std::string& path);
