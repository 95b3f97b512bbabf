#include "control/WebConsoleText.h"

#include <cctype>
#include <cstdio>

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

template <typename Allowed>
std::string OnlyIf(const std::string& text, Allowed allowed)
{
    for (char c : text)
        if (!allowed(c)) return std::string();
    return text;
}

}  // namespace

std::string SafeProtocol(const std::string& protocol)
{
    return OnlyIf(protocol, [](char c) { return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::string SafeHostName(const std::string& hostName)
{
    return OnlyIf(hostName, [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '_' || c == '.'; });
}

std::string BuildWebConsoleUrl(const std::string& protocol, const std::string& hostName, int httpPort,
                               int httpsPort)
{
    const std::string scheme = SafeProtocol(protocol);
    const int port = scheme == "https" ? httpsPort : httpPort;
    char address[512] = {};
    std::snprintf(address, sizeof(address), "%s://%s:%d", scheme.c_str(), SafeHostName(hostName).c_str(),
                  port);
    return address;
}

std::string ParseBrowserCommand(const std::string& registryText)
{
    std::string lower(registryText);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto colon = lower.find(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    const auto start = colon - 1;
    const auto exe = lower.find(".exe", start);
    if (exe == std::string::npos) return std::string();
    return "\"" + lower.substr(start, exe + 4 - start) + "\"";
}

std::string BuildHelpTarget(const std::string& helpUrl, const std::string& homePath)
{
    if (helpUrl.size() < 2) return "\"" + homePath + "\\htmlgui\\help\\index.html\"";
    return "\"" + helpUrl + "\"";
}

std::string BuildBrowserCommandLine(const std::string& browserCommand, const std::string& target)
{
    const bool quoted = target.size() >= 2 && target.front() == '"' && target.back() == '"';
    return browserCommand + " " + (quoted ? target : "\"" + target + "\"");
}
