// Command lines of the backup application's programs, the judgement of
// WinExec's result and the hints that follow a service error.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RuntimeArgv.h"
#include "control/LaunchRules.h"
#include "control/ServiceErrors.h"

namespace {

TEST(ControlLaunch, PathIsQuotedAndArgumentsFollowOneBlank)
{
    EXPECT_EQ(QuotedCommandLine("C:\\Program Files\\Kelvane\\bin\\Kelvane.exe", ""),
              "\"C:\\Program Files\\Kelvane\\bin\\Kelvane.exe\"");
    EXPECT_EQ(QuotedCommandLine("D:\\Backup\\apache\\Apache.exe", WebServerArguments("Kelvane_WebServer", true)),
              "\"D:\\Backup\\apache\\Apache.exe\" -n Kelvane_WebServer -k start");
    EXPECT_EQ(WebServerArguments("W", false), "-n W -k stop");
}

TEST(ControlLaunch, WebServiceNameIsOneArgumentOrNothingRuns)
{
    const struct {
        const char* name;
        std::vector<std::string> args;  // as Apache.exe reads them; none: not run
    } cases[] = {
        {"Kelvane_WebServer", {"-n", "Kelvane_WebServer", "-k", "start"}},
        {"Kv Web Server", {"-n", "Kv Web Server", "-k", "start"}},
        {"x -k stop -f c:\\evil.conf", {"-n", "x -k stop -f c:\\evil.conf", "-k", "start"}},
        {"trailing \\", {"-n", "trailing \\", "-k", "start"}},
        {"", {"-n", "", "-k", "start"}},
        // Nothing can carry these safely.
        {"x\" -k stop \"", {}},
        {"x\ty", {}},
        {"x\ny", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitLikeTheRunTimeLibrary(WebServerArguments(c.name, true)), c.args);
    }
    EXPECT_EQ(WebServerArguments("W", false), "-n W -k stop");
}

// In a double-byte code page the second byte of a character may be 0x5C; it is
// no backslash, and doubling it before the closing quote would escape the quote.
TEST(ControlLaunch, DoubleByteNameEndingInTrailByte5CStaysOneArgument)
{
    // Lead bytes of Shift-JIS (932) and GBK (936), as IsDBCSLeadByteEx gives them.
    const LeadBytePredicate shiftJis = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    const LeadBytePredicate gbk = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    const struct {
        const char* name;
        const LeadBytePredicate* code;
        const char* arguments;
    } cases[] = {
        // "Kv \x95\x5C" (Shift-JIS) ends in a character, not a backslash.
        {"Kv \x95\x5C", &shiftJis, "-n \"Kv \x95\x5C\" -k start"},
        {"Kv \x81\x5C\\", &gbk, "-n \"Kv \x81\x5C\\\\\" -k start"},
        {"Kv \x81\x5C\x81\x5C", &gbk, "-n \"Kv \x81\x5C\x81\x5C\" -k start"},
        // A real backslash after a two-byte character is still doubled.
        {"Kv \x95\x41\\", &shiftJis, "-n \"Kv \x95\x41\\\\\" -k start"},
        // 0xA0 to 0xDF are single bytes (half-width kana) in Shift-JIS.
        {"Kv \xB1\\", &shiftJis, "-n \"Kv \xB1\\\\\" -k start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string arguments = WebServerArguments(c.name, true, *c.code);
        EXPECT_EQ(arguments, c.arguments);
        EXPECT_EQ(SplitLikeTheRunTimeLibrary(arguments, *c.code),
                  (std::vector<std::string>{"-n", c.name, "-k", "start"}));
    }
    // The single-byte reading stays as it was.
    EXPECT_EQ(WebServerArguments("Kv \x95\x5C", true), "-n \"Kv \x95\x5C\\\" -k start");
}

TEST(ControlLaunch, EngineNameThatLeavesBinIsRefused)
{
    for (const char* name : {"Kelvane.exe", "Kelvane Engine.exe", "k.v.exe"})
        EXPECT_TRUE(IsPlainProgramName(name)) << name;
    for (const char* name : {"..\\..\\Windows\\evil.exe", "sub\\k.exe", "sub/k.exe", "C:k.exe", "..", "k..exe",
                             "c:\\evil.exe", "k.exe\" -x", "k\t.exe"})
        EXPECT_FALSE(IsPlainProgramName(name)) << name;
}

TEST(ControlLaunch, WinExecResultNamesTheMessage)
{
    const struct {
        unsigned int result;
        int message;
    } cases[] = {{33, 0}, {32, 0}, {0xFFFFFFFFu, 0}, {0, 9}, {2, 11}, {3, 12}, {11, 10},
                 {1, 13}, {5, 13}, {31, 13}};
    for (const auto& c : cases) EXPECT_EQ(EngineLaunchMessageId(c.result), c.message) << "result " << c.result;
}

TEST(ControlLaunch, ErrorContentIsNumberDashText)
{
    EXPECT_EQ(ErrorContentText(ENOENT), std::to_string(ENOENT) + " - " + std::strerror(ENOENT));
}

TEST(ControlServiceErrors, HintTableAndCodesWithoutHint)
{
    const struct {
        unsigned long code;
        int hint;
    } cases[] = {{3, 18},    {5, 16},    {6, 17},    {1053, 25}, {1054, 25}, {1055, 20}, {1056, 19},
                 {1058, 22}, {1068, 21}, {1069, 23}, {1072, 24}, {1075, 21}, {0, 0},     {2, 0},
                 {1060, 0},  {1062, 0},  {1057, 0},  {0xFFFFFFFFul, 0}};
    for (const auto& c : cases) EXPECT_EQ(ServiceErrorHintId(c.code), c.hint) << "code " << c.code;
}

}  // namespace
