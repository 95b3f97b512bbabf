// The configuration text helpers that the loader and the alert-setting writer share.
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <tinyxml.h>

#include "branding/ConfigText.h"

namespace {

TEST(ConfigText, LenientIntegers)
{
    const struct {
        const char* text;
        int value;
        bool ok;
    } cases[] = {
        {"42", 42, true},
        {" \t\r\n42", 42, true},
        {"-7", -7, true},
        {"+8080x", 8080, true},
        {"12 34", 12, true},
        {"007", 7, true},
        {"", 0, false},
        {"   ", 0, false},
        {"+", 0, false},
        {"- 1", 0, false},
        {"x1", 0, false},
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MAX, true},
        {"99999999999999999999999", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"-2147483649", INT_MIN, true},
        {"-99999999999999999999999", INT_MIN, true},
        // At and past the limits of a 64-bit integer: 19 and 20 digits.
        {"9223372036854775807", INT_MAX, true},
        {"9223372036854775808", INT_MAX, true},
        {"18446744073709551616", INT_MAX, true},
        {"-9223372036854775808", INT_MIN, true},
        {"-9223372036854775809", INT_MIN, true},
        {"-18446744073709551616", INT_MIN, true},
        {"000000000000000000000042", 42, true},
    };
    for (const auto& c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(ParseLenientInt(c.text, &ok), c.value) << '"' << c.text << '"';
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
    }
}

TEST(ConfigText, LineSplitsAtFirstEquals)
{
    const struct {
        const char* line;
        const char* key;
        const char* value;
    } cases[] = {
        {"IPCAlerts=1", "IPCAlerts", "1"},
        {"url=a=b", "url", "a=b"},
        {"key = v ", "key ", " v "},
        {"IPCAlerts=", "IPCAlerts", ""},
        {"=v", "", "v"},
        {"IPCAlerts", "IPCAlerts", "IPCAlerts"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string key = "old", value = "old";
        SplitConfigLine(c.line, key, value);
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
}

TEST(ConfigText, LinesEndAtLineFeedWithOrWithoutCarriageReturn)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(SplitConfigLines(""), Lines{});
    EXPECT_EQ(SplitConfigLines("a=1"), (Lines{"a=1"}));
    EXPECT_EQ(SplitConfigLines("a=1\n"), (Lines{"a=1"}));
    EXPECT_EQ(SplitConfigLines("a=1\r\nb=2"), (Lines{"a=1", "b=2"}));
    EXPECT_EQ(SplitConfigLines("a=1\r\n\r\n\nb=2\n\n"), (Lines{"a=1", "", "", "b=2", ""}));
    // Only a carriage return directly before a line feed belongs to the line end.
    EXPECT_EQ(SplitConfigLines("a=1\r\rb\r"), (Lines{"a=1\r\rb\r"}));
    EXPECT_EQ(SplitConfigLines("\n"), (Lines{""}));
}

TEST(ConfigText, FilesBeyondTheSizeLimitAreRefusedLikeUnreadableOnes)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("kvsizelimit." + std::to_string(::getpid()));
    fs::create_directories(folder);
    const struct {
        std::uintmax_t size;
        bool read;
    } cases[] = {{1024, true}, {4 * 1024 * 1024, true}, {4 * 1024 * 1024 + 1, false},
                 {256 * 1024 * 1024, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = (folder / "big.conf").string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << "<Kelvane/>\nIPCAlerts=1\n";
        }
        fs::resize_file(path, c.size);  // a zero-filled (sparse) tail
        std::string content;
        EXPECT_EQ(ReadWholeFile(path, content), c.read);
        EXPECT_EQ(content.size(), c.read ? c.size : 0u);
        std::vector<std::string> lines;
        EXPECT_EQ(ReadConfigLines(path, lines), c.read);
        EXPECT_EQ(lines.empty(), !c.read);
        TiXmlDocument document;
        EXPECT_EQ(LoadXmlFile(document, path), c.read);
    }
    fs::remove_all(folder);
}

TEST(ConfigText, FoldWhiteSpaceTrimsAndJoinsRuns)
{
    EXPECT_EQ(FoldWhiteSpace(""), "");
    EXPECT_EQ(FoldWhiteSpace(" \t\r\n "), "");
    EXPECT_EQ(FoldWhiteSpace("\n  one\r\n\ttwo  three \n"), "one two three");
    EXPECT_EQ(FoldWhiteSpace("same"), "same");
}

TEST(ConfigText, NativePathUsesSlashesOffWindows)
{
#ifdef _WIN32
    EXPECT_EQ(NativePath(".\\conf\\KVTrayBranding.conf"), ".\\conf\\KVTrayBranding.conf");
#else
    EXPECT_EQ(NativePath(".\\conf\\KVTrayBranding.conf"), "./conf/KVTrayBranding.conf");
#endif
}

} // namespace

namespace {

std::string Nested(size_t levels)
{
    std::string xml;
    for (size_t i = 0; i < levels; ++i)
        xml += "<a>";
    for (size_t i = 0; i < levels; ++i)
        xml += "</a>";
    return xml;
}

TEST(ConfigTextXml, DeepNestingIsRefusedBeforeTheRecursiveParser)
{
    TiXmlDocument document;
    EXPECT_TRUE(ParseXmlText(document, Nested(256)));
    EXPECT_FALSE(ParseXmlText(document, Nested(257)));
    // Deep enough to exhaust the stack in TinyXML's recursion.
    EXPECT_FALSE(ParseXmlText(document, Nested(100000)));
    EXPECT_EQ(document.FirstChild(), nullptr);
}

TEST(ConfigTextXml, NestingCountsOnlyWhatTinyXmlNests)
{
    const struct {
        const char* xml;
        size_t depth;
    } cases[] = {
        {"<a><b/><c></c></a>", 2},
        {"<a><!-- </a></a> --><b><c>", 3},
        {"<a><![CDATA[</a></a>]]><b>", 2},
        {"<a x=\"</a>\" y='/>'><b>", 2},
        {"<?xml version=\"></a>\"?><a><b>", 2},
        {"<a></a><b></b>", 1},
        {"<!DOCTYPE a><1><a>", 1},
        {"<a b=\"unclosed><c><d>", 1},
        // A character reference runs to the next ";", markup and quotes included.
        {"<a>&#<#;<b>", 2},
        {"<a x=\"&#\"#;\"><b>", 2},
        {"<a>&#x<b>;<c>", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlNestingDepth(c.xml), c.depth) << c.xml;
    // Where TinyXML reads white space only in UTF-8 documents, nothing is promised.
    EXPECT_EQ(XmlNestingDepth("<a \xEF\xBB\xBF b='1'>"), static_cast<size_t>(-1));
}

std::string WithAttributes(size_t count)
{
    std::string xml = "<r><e";
    for (size_t i = 0; i < count; ++i)
        xml += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
    return xml + "/></r>";
}

std::string WithTags(size_t count)
{
    // "<r>" and "</r>", then empty elements.
    std::string xml = "<r>";
    for (size_t i = 2; i < count; ++i)
        xml += "<e/>";
    return xml + "</r>";
}

std::string ManyElements(size_t count, const std::string& attributes)
{
    std::string xml = "<r>";
    for (size_t i = 0; i < count; ++i)
        xml += "<e" + attributes + "/>";
    return xml + "</r>";
}

// TinyXML's duplicate check makes an element's attributes quadratic and every
// tag costs a node: both are bounded before it parses, at the limit and not
// one beyond, and what the scan counts is what TinyXML reads.
TEST(ConfigTextXml, AttributesAndTagsAreBoundedBeforeTheParser)
{
    const struct {
        std::string xml;
        bool accepted;
    } cases[] = {
        {WithAttributes(kMaxXmlAttributes), true},
        {WithAttributes(kMaxXmlAttributes + 1), false},
        {WithTags(kMaxXmlTags), true},
        {WithTags(kMaxXmlTags + 1), false},
        // Attributes of all elements together, to the same number.
        {ManyElements(kMaxXmlTags / 2 - 1, " a='' b=''"), true},
        {ManyElements(kMaxXmlTags / 2 - 1, " a='' b='' c=''"), false},
        // Comments and end tags count; attributes in quoted values and comments do not.
        {"<r>" + std::string("<!---->") + "</r>", true},
        {"<r><e a='" + std::string(10000, ' ') + "'/><!-- " + WithAttributes(kMaxXmlAttributes + 1) + " --></r>", true},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        EXPECT_EQ(ParseXmlText(document, c.xml), c.accepted) << c.xml.substr(0, 60);
        if (!c.accepted) {
            EXPECT_EQ(document.FirstChild(), nullptr);
        }
    }
    const XmlShape shape = ScanXmlShape("<r x='1' y=\"2\" z=3><!-- c --><e/><?p?></r>");
    EXPECT_EQ(shape.mostAttributes, 3u);
    EXPECT_EQ(shape.tags, 5u);
    EXPECT_EQ(shape.depth, 2u);
    EXPECT_EQ(shape.attributes, 3u);
}

TEST(ConfigTextXml, AnsiTextUnderDeclarationIsReadByteForByte)
{
    // A declaration without an encoding makes TinyXML read UTF-8; an ANSI "e"
    // with an accent (0xE9) before the closing quote must not swallow it.
    const struct {
        const char* xml;
        const char* value;
    } cases[] = {
        {"<?xml version=\"1.0\"?><a v=\"Sauvegard\xE9\"/>", "Sauvegard\xE9"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"Soci\xE9t\xE9\"/>", "Soci\xE9t\xE9"},
        {"\xEF\xBB\xBF<a v=\"caf\xE9\"/>", "caf\xE9"},
        // Real UTF-8 is read as UTF-8, as before.
        {"<?xml version=\"1.0\"?><a v=\"caf\xC3\xA9 &#xE9;\"/>", "caf\xC3\xA9 \xC3\xA9"},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        ASSERT_TRUE(ParseXmlText(document, c.xml)) << c.xml;
        const TiXmlElement* a = document.FirstChildElement("a");
        ASSERT_NE(a, nullptr) << c.xml;
        EXPECT_EQ(*a->Attribute(std::string("v")), c.value) << c.xml;
    }
}

}  // namespace
