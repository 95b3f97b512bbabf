#pragma once
// Command lines of the backup application's programs and the judgement of
// WinExec's result. Portable: no Windows headers.
#include <string>

// The program's full path in double quotes, then a blank and the arguments
// (no blank when there are none).
std::string QuotedCommandLine(const std::string& programPath, const std::string& arguments);

// The web server's arguments: -n, the service name as it stands, -k, start or stop.
std::string WebServerArguments(const std::string& webServiceName, bool start);

// The message ID that explains WinExec's result for the engine's program, or 0
// when the program was started (a result above 31).
int EngineLaunchMessageId(unsigned int winExecResult);

// "%d - %s" of the run-time library's error number and its text, as it replaces
// $ErrorContent in the text of an unknown launch failure.
std::string ErrorContentText(int errorNumber);
