#pragma once
// Command lines of the backup application's programs and the judgement of
// WinExec's result. Portable: no Windows headers.
#include <functional>
#include <string>

// True for a byte that begins a two-byte character in the code page the text
// is in (Shift-JIS, GBK, Big5, ...; IsDBCSLeadByteEx on Windows). Empty for a
// code page of single bytes.
using LeadBytePredicate = std::function<bool(unsigned char)>;

// The program's full path in double quotes, then a blank and the arguments
// (no blank when there are none).
std::string QuotedCommandLine(const std::string& programPath, const std::string& arguments);

// text as one argument of a command line, for the run-time library's reading
// of it: in double quotes, with the backslashes before the closing quote
// doubled (or they would escape it). The caller keeps double quotes and
// control characters out of text; with them no quoting is safe. The text is
// walked by characters: the second byte of a double-byte character may be
// 0x5C, and it is no backslash.
std::string QuotedArgument(const std::string& text, const LeadBytePredicate& isLeadByte = nullptr);

// The number of backslashes that end text, walked by characters as
// QuotedArgument walks it: a two-byte character's second byte 0x5C is none.
size_t TrailingBackslashes(const std::string& text, const LeadBytePredicate& isLeadByte = nullptr);

// True for text with a double quote or a control character.
bool HasQuoteOrControl(const std::string& text);

// The web server's arguments: -n, the service name, -k, start or stop. A name
// with a blank (or none at all) is put in double quotes, so that it stays one argument; others
// stand as they are. Empty for a name with a double quote or a control
// character, which could end the argument and add switches: the server is then
// not run. isLeadByte as for QuotedArgument, for the ANSI code page.
std::string WebServerArguments(const std::string& webServiceName, bool start,
                               const LeadBytePredicate& isLeadByte = nullptr);

// True when the configured engine program name names a file in the bin folder
// and nowhere else: no "\", "/", ":" or "..".
bool IsPlainProgramName(const std::string& name);

// The message ID that explains WinExec's result for the engine's program, or 0
// when the program was started (a result above 31).
int EngineLaunchMessageId(unsigned int winExecResult);

// "%d - %s" of the run-time library's error number and its text, as it replaces
// $ErrorContent in the text of an unknown launch failure.
std::string ErrorContentText(int errorNumber);
