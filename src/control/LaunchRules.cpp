#include "control/LaunchRules.h"

#include <cstdio>
#include <cstring>

std::string QuotedCommandLine(const std::string& programPath, const std::string& arguments)
{
    std::string line = "\"" + programPath + "\"";
    if (!arguments.empty()) line += " " + arguments;
    return line;
}

std::string WebServerArguments(const std::string& webServiceName, bool start)
{
    return "-n " + webServiceName + " -k " + (start ? "start" : "stop");
}

int EngineLaunchMessageId(unsigned int winExecResult)
{
    if (winExecResult > 31) return 0;
    switch (winExecResult) {
    case 0:  return 9;   // out of memory or resources
    case 2:  return 11;  // ERROR_FILE_NOT_FOUND
    case 3:  return 12;  // ERROR_PATH_NOT_FOUND
    case 11: return 10;  // ERROR_BAD_FORMAT
    default: return 13;
    }
}

std::string ErrorContentText(int errorNumber)
{
    char buffer[1024] = {};
    std::snprintf(buffer, sizeof(buffer), "%d - %s", errorNumber, std::strerror(errorNumber));
    return buffer;
}
