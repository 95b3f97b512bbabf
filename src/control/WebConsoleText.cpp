#include "control/WebConsoleText.h"

#include <cctype>
#include <cstdio>

#include "control/LaunchRules.h"

namespace {

bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

void AppendPercentEncoded(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

// Double quotes and control characters percent-encoded; nothing else changes.
std::string EncodeQuotesAndControls(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c == '"' || c < 0x20 || c == 0x7F)
            AppendPercentEncoded(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// True when text is one double-quoted argument as QuotedArgument makes it: no
// quote or control character inside, and an even run of backslashes before the
// closing quote (counted by characters, as QuotedArgument doubled them).
bool IsOneQuotedArgument(const std::string& text, const LeadBytePredicate& isLeadByte)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return false;
    const std::string inner = text.substr(1, text.size() - 2);
    if (HasQuoteOrControl(inner)) return false;
    return TrailingBackslashes(inner, isLeadByte) % 2 == 0;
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
    // A URL scheme begins with a letter; a leading "-" would also make the
    // address a browser switch.
    if (protocol.empty() || !std::isalpha(static_cast<unsigned char>(protocol[0]))) return std::string();
    return OnlyIf(protocol, [](char c) { return IsAsciiAlnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::string SafeHostName(const std::string& hostName)
{
    std::string host;
    for (unsigned char c : hostName) {
        if (c <= ' ' || c == 0x7F || std::string("/\\?#@:\"").find(static_cast<char>(c)) != std::string::npos)
            return std::string();
        if (c > 127 || c == '%')
            AppendPercentEncoded(host, c);
        else
            host += static_cast<char>(c);
    }
    return host;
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

bool IsSwitchLikeAddress(const std::string& address, const LeadBytePredicate& isLeadByte)
{
    // A browser trims white space off each argument before it looks for a
    // switch, Unicode's included (a no-break space, an ideographic space):
    // every character beyond ASCII counts as one, since which of them the ANSI
    // code page turns into white space is not known here.
    size_t first = 0;
    while (first < address.size()) {
        const unsigned char c = static_cast<unsigned char>(address[first]);
        if (c < 0x80 && !std::isspace(c)) break;
        // (A double-byte character's second byte may be any, "@" or "-".)
        first += isLeadByte && isLeadByte(c) ? 2 : 1;
    }
    return first < address.size() && (address[first] == '-' || address[first] == '/');
}

std::string BuildHelpTarget(const std::string& helpUrl, const std::string& homePath,
                            const LeadBytePredicate& isLeadByte)
{
    if (helpUrl.size() < 2 || IsSwitchLikeAddress(helpUrl, isLeadByte))
        return QuotedArgument(EncodeQuotesAndControls(homePath + "\\htmlgui\\help\\index.html"), isLeadByte);
    return QuotedArgument(EncodeQuotesAndControls(helpUrl), isLeadByte);
}

std::string BuildBrowserCommandLine(const std::string& browserCommand, const std::string& target,
                                    const LeadBytePredicate& isLeadByte)
{
    return browserCommand + " " +
           (IsOneQuotedArgument(target, isLeadByte) ? target
                                                    : QuotedArgument(EncodeQuotesAndControls(target), isLeadByte));
}
