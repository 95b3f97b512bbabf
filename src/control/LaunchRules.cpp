#include "control/LaunchRules.h"

#include <cstdio>
#include <cstring>

std::string QuotedCommandLine(const std::string& programPath, const std::string& arguments)
{
    std::string line = "\"" + programPath + "\"";
    if (!arguments.empty()) line += " " + arguments;
    return line;
}

size_t TrailingBackslashes(const std::string& text, const LeadBytePredicate& isLeadByte)
{
    // Forwards: only from the start can a byte be told a lead or a trail byte.
    size_t trailingBackslashes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isLeadByte && isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            ++i;
            trailingBackslashes = 0;
        } else {
            trailingBackslashes = text[i] == '\\' ? trailingBackslashes + 1 : 0;
        }
    }
    return trailingBackslashes;
}

std::string QuotedArgument(const std::string& text, const LeadBytePredicate& isLeadByte)
{
    return "\"" + text + std::string(TrailingBackslashes(text, isLeadByte), '\\') + "\"";
}

bool HasQuoteOrControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c == '"' || c < 0x20 || c == 0x7F) return true;
    return false;
}

std::string WebServerArguments(const std::string& webServiceName, bool start, const LeadBytePredicate& isLeadByte)
{
    if (HasQuoteOrControl(webServiceName)) return std::string();
    const bool blank = webServiceName.find(' ') != std::string::npos || webServiceName.empty();
    return "-n " + (blank ? QuotedArgument(webServiceName, isLeadByte) : webServiceName) + " -k " + (start ? "start" : "stop");
}

bool IsPlainProgramName(const std::string& name)
{
    return name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos &&
           !HasQuoteOrControl(name);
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
