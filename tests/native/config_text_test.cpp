// The configuration text helpers that the loader and the alert-setting writer share.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
        {"-99999999999999999999999", INT_MIN, true},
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
