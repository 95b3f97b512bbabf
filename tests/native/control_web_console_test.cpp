// The web console address, the browser's program out of the registry's open
// command, the help target and the browser's command line.
#include <string>

#include <gtest/gtest.h>

#include "RuntimeArgv.h"
#include "control/WebConsoleText.h"

namespace {

struct UrlCase {
    const char* protocol;
    const char* host;
    const char* expected;
};

class ControlWebConsoleUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(ControlWebConsoleUrl, ChoosesPortAndRefusesUnsafeText)
{
    const UrlCase& c = GetParam();
    EXPECT_EQ(BuildWebConsoleUrl(c.protocol, c.host, 6060, 6061), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlWebConsoleUrl,
    testing::Values(UrlCase{"https", "box", "https://box:6061"},  //
                    UrlCase{"http", "box", "http://box:6060"},
                    // Only the exact lower-case word picks the secure port; the text stays as written.
                    UrlCase{"HTTPS", "box", "HTTPS://box:6060"},
                    // Values after construction: no protocol at all.
                    UrlCase{"", "box", "://box:6060"},
                    UrlCase{"svn+ssh.x-1", "box", "svn+ssh.x-1://box:6060"},
                    UrlCase{"http", "my-pc.corp_1", "http://my-pc.corp_1:6060"},
                    // Texts that would add arguments or commands to the browser's command line.
                    UrlCase{"http --new-window", "box", "://box:6060"},
                    UrlCase{"http\" & calc & \"", "box", "://box:6060"},
                    UrlCase{"ht\ttp", "box", "://box:6060"},
                    // A scheme begins with a letter; "-..." would be a browser switch.
                    UrlCase{"-incognito", "box", "://box:6060"},
                    UrlCase{"+http", "box", "://box:6060"},
                    UrlCase{"1http", "box", "://box:6060"},
                    UrlCase{"https", "evil\" -x", "https://:6061"},
                    UrlCase{"http", "", "http://:6060"},
                    // The machine's own name, whatever its letters: bytes beyond ASCII
                    // (UTF-8) percent-encoded, as is "%" itself.
                    UrlCase{"http", "PC-\xC3\xA9t\xC3\xA9", "http://PC-%C3%A9t%C3%A9:6060"},
                    UrlCase{"http", "lab~1!", "http://lab~1!:6060"},
                    UrlCase{"http", "100%", "http://100%25:6060"},
                    // Characters that would change what the address means.
                    UrlCase{"http", "evil/x", "http://:6060"},
                    UrlCase{"http", "evil\\x", "http://:6060"},
                    UrlCase{"http", "evil?x", "http://:6060"},
                    UrlCase{"http", "evil#x", "http://:6060"},
                    UrlCase{"http", "user@evil", "http://:6060"},
                    UrlCase{"http", "evil:80", "http://:6060"},
                    UrlCase{"http", "ev il", "http://:6060"},
                    UrlCase{"http", "evil\x7F", "http://:6060"},
                    UrlCase{"http", "evil\n", "http://:6060"}));

TEST(ControlWebConsoleUrlLength, OverlongProtocolIsCutAtTheBufferSize)
{
    const std::string url = BuildWebConsoleUrl(std::string(5000, 'h'), "box", 6060, 6061);
    EXPECT_EQ(url, std::string(511, 'h'));
}

struct BrowserCase {
    const char* registry;
    const char* expected;
};

class ControlBrowserCommand : public testing::TestWithParam<BrowserCase> {};

TEST_P(ControlBrowserCommand, CutsTheDriveLetterPathUpToTheFirstExe)
{
    EXPECT_EQ(ParseBrowserCommand(GetParam().registry), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlBrowserCommand,
    testing::Values(
        BrowserCase{"\"C:\\Program Files\\Web Browser\\Browser.EXE\" -nohome \"%1\"",
                    "\"c:\\program files\\web browser\\browser.exe\""},
        BrowserCase{"C:\\Apps\\view.exe", "\"c:\\apps\\view.exe\""},
        // Cut after the first ".exe".
        BrowserCase{"\"D:\\a.exe\\b.exe\" %1", "\"d:\\a.exe\""},
        BrowserCase{"\"C:\\windows\\system32\\winebrowser.exe\" -nohome", "\"c:\\windows\\system32\\winebrowser.exe\""},
        // No drive-letter path: an environment variable, a network path, nothing at all.
        BrowserCase{"%ProgramFiles%\\Browser\\browser.exe %1", ""},
        BrowserCase{"\\\\server\\share\\browser.exe", ""},
        BrowserCase{":\\browser.exe", ""},
        BrowserCase{"C:\\Apps\\browser.bat %1", ""},
        BrowserCase{"browser.exe C:\\start", ""},
        BrowserCase{"", ""}));

TEST(ControlHelpTarget, ShortHelpAddressFallsBackToTheLocalPage)
{
    EXPECT_EQ(BuildHelpTarget("", "D:\\Backup"), "\"D:\\Backup\\htmlgui\\help\\index.html\"");
    EXPECT_EQ(BuildHelpTarget("x", "D:\\Backup"), "\"D:\\Backup\\htmlgui\\help\\index.html\"");
    EXPECT_EQ(BuildHelpTarget("ab", "D:\\Backup"), "\"ab\"");
    EXPECT_EQ(BuildHelpTarget("https://help.example/x y", "D:\\Backup"), "\"https://help.example/x y\"");
}

// A browser reads an argument that begins with "-" or "/" as a switch of its
// own; such an address gives the local page, every other stays as it is.
TEST(ControlHelpTarget, SwitchLikeHelpAddressFallsBackToTheLocalPage)
{
    const std::string local = "\"D:\\Backup\\htmlgui\\help\\index.html\"";
    const struct {
        const char* helpUrl;
        bool local;
    } cases[] = {
        {"--gpu-launcher=C:\\x\\calc.exe", true},
        {"/incognito", true},
        {"  -x", true},
        {"\t/x", true},
        // A browser trims Unicode white space too: a no-break space (0xA0 in
        // Western code pages) or an ideographic space (Shift-JIS 0x81 0x40).
        {"\xA0--gpu-launcher=C:\\x\\calc.exe", true},
        {"\x81\x40/incognito", true},
        {"\r\n\v\f-x", true},
        {"\xC3\xA4-help.example", true},
        {"http://\xA0-x", false},
        {"//help.example/x", true},
        {"help.example/-x", false},
        {"http://help.example/--a", false},
        {"www.help.example", false},
        {" www.help.example", false},
        {"file:///C:/help/index.html", false},
    };
    // Shift-JIS's lead bytes.
    const LeadBytePredicate shiftJis = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    for (const auto& c : cases) {
        const std::string target = BuildHelpTarget(c.helpUrl, "D:\\Backup", shiftJis);
        EXPECT_EQ(target == local, c.local) << c.helpUrl << " -> " << target;
        EXPECT_EQ(IsSwitchLikeAddress(c.helpUrl, shiftJis), c.local) << c.helpUrl;
    }
    // In a code page of single bytes a byte beyond ASCII is one character.
    EXPECT_TRUE(IsSwitchLikeAddress("\xA0-x"));
    EXPECT_FALSE(IsSwitchLikeAddress("\xA0x-"));
}

TEST(ControlBrowserCommandLine, WhateverTheHelpAddressHoldsItArrivesAsExactlyOneArgument)
{
    const struct {
        const char* helpUrl;
        const char* argument;  // what the browser reads
    } cases[] = {
        {"https://help.example/x y", "https://help.example/x y"},
        {"", "D:\\Backup\\htmlgui\\help\\index.html"},
        // A quote (&quot; in the branding file) would close the quotes and add switches.
        {"http://h/\" --user-data-dir=c:\\x \"", "http://h/%22 --user-data-dir=c:\\x %22"},
        {"http://h/?q=\"a\"", "http://h/?q=%22a%22"},
        // A backslash before the closing quote would escape it.
        {"http://h/x\\", "http://h/x\\"},
        {"http://h/x\\\\", "http://h/x\\\\"},
        {"http://h/\\\" -x", "http://h/\\%22 -x"},
        {"http://h/\r\n-x\t\x7F", "http://h/%0D%0A-x%09%7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helpUrl);
        const std::string line = BuildBrowserCommandLine("\"c:\\b.exe\"", BuildHelpTarget(c.helpUrl, "D:\\Backup"));
        EXPECT_EQ(SplitLikeTheRunTimeLibrary(line), (std::vector<std::string>{"c:\\b.exe", c.argument})) << line;
    }
    // The console address too, and any unquoted target.
    for (const char* target : {"http://box:6060", "a\" -b \"c", "x\\"}) {
        SCOPED_TRACE(target);
        const std::vector<std::string> args =
            SplitLikeTheRunTimeLibrary(BuildBrowserCommandLine("\"c:\\b.exe\"", target));
        ASSERT_EQ(args.size(), 2u);
    }
}

// In a double-byte code page the second byte of the address's last character
// may be 0x5C: it is no backslash, and doubled it would be one before the
// closing quote, which then no longer closes the argument.
TEST(ControlBrowserCommandLine, HelpAddressEndingInTrailByte5CStaysOneArgument)
{
    // Lead bytes of Shift-JIS (932), as IsDBCSLeadByteEx gives them.
    const LeadBytePredicate shiftJis = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    const struct {
        const char* helpUrl;
        const char* line;
    } cases[] = {
        {"http://h/\x95\x5C", "\"c:\\b.exe\" \"http://h/\x95\x5C\""},
        {"http://h/\x95\x5C\x95\x5C", "\"c:\\b.exe\" \"http://h/\x95\x5C\x95\x5C\""},
        // A real backslash after a two-byte character is still doubled.
        {"http://h/\x95\x5C\\", "\"c:\\b.exe\" \"http://h/\x95\x5C\\\\\""},
        {"http://h/\x95\x41\\", "\"c:\\b.exe\" \"http://h/\x95\x41\\\\\""},
        // 0xA0 to 0xDF are single bytes (half-width kana) in Shift-JIS.
        {"http://h/\xB1\\", "\"c:\\b.exe\" \"http://h/\xB1\\\\\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.helpUrl);
        const std::string line =
            BuildBrowserCommandLine("\"c:\\b.exe\"", BuildHelpTarget(c.helpUrl, "D:\\Backup", shiftJis), shiftJis);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(SplitLikeTheRunTimeLibrary(line, shiftJis), (std::vector<std::string>{"c:\\b.exe", c.helpUrl}));
    }
    // The single-byte reading stays as it was.
    EXPECT_EQ(BuildBrowserCommandLine("\"c:\\b.exe\"", BuildHelpTarget("http://h/\x95\x5C", "D:\\Backup")),
              "\"c:\\b.exe\" \"http://h/\x95\x5C\\\"");
}

TEST(ControlBrowserCommandLine, TargetIsOneQuotedArgument)
{
    EXPECT_EQ(BuildBrowserCommandLine("\"c:\\b.exe\"", "http://box:6060"), "\"c:\\b.exe\" \"http://box:6060\"");
    EXPECT_EQ(BuildBrowserCommandLine("\"c:\\b.exe\"", "\"D:\\h\\index.html\""), "\"c:\\b.exe\" \"D:\\h\\index.html\"");
    // Quoted, but a backslash before the closing quote would escape it: the
    // target is taken as text, its quotes encoded, and quoted; with an even
    // number it is one argument as it stands.
    EXPECT_EQ(BuildBrowserCommandLine("\"c:\\b.exe\"", "\"D:\\h\\x\\\""), "\"c:\\b.exe\" \"%22D:\\h\\x\\%22\"");
    EXPECT_EQ(BuildBrowserCommandLine("\"c:\\b.exe\"", "\"D:\\h\\x\\\\\""), "\"c:\\b.exe\" \"D:\\h\\x\\\\\"");
    // No browser registered: the line names no program and so runs nothing.
    EXPECT_EQ(BuildBrowserCommandLine("", "://box:6060"), " \"://box:6060\"");
}

}  // namespace
