// The default browser's command line: the program cut out of the registry's
// open command, the web console address and the help target.
//
// Input, parts separated by the marker line (FuzzSupport.h): the registry text,
// the protocol, the host name, the HTTP port, the HTTPS port (as configured
// texts), the help address and the home folder.
#include <cctype>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "branding/ConfigText.h"
#include "control/LaunchRules.h"
#include "control/WebConsoleText.h"

namespace {

std::string Part(const std::vector<std::string>& parts, size_t index)
{
    return index < parts.size() ? parts[index] : std::string();
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CheckBrowserCommand(const std::string& registry)
{
    const std::string command = ParseBrowserCommand(registry);
    if (command.empty())
        return;
    // A drive-letter path ending in ".exe", in lower case, in double quotes.
    FUZZ_CHECK(command.size() >= 8);
    FUZZ_CHECK(command.front() == '"' && EndsWith(command, ".exe\""));
    FUZZ_CHECK(command[2] == ':');
    for (char c : command)
        FUZZ_CHECK(!(c >= 'A' && c <= 'Z'));
    FUZZ_CHECK(command.size() <= registry.size() + 2);
    // The path is the first ".exe" after the drive letter: no earlier one inside.
    FUZZ_CHECK(command.find(".exe") == command.size() - 5);
}

void CheckWebConsoleUrl(const std::string& protocol, const std::string& host, int httpPort, int httpsPort)
{
    const std::string url = BuildWebConsoleUrl(protocol, host, httpPort, httpsPort);
    // Formatted as in a buffer of 512 characters.
    FUZZ_CHECK(url.size() <= 511);
    // The address is one argument of the browser's command line: nothing in it
    // may end it or start another.
    for (unsigned char c : url)
        FUZZ_CHECK(c > ' ' && c != '"' && c < 127);
    // An address that reached the limit was cut; how is of no concern here.
    if (url.size() < 511) {
        const std::string::size_type scheme = url.find("://");
        FUZZ_CHECK(scheme != std::string::npos);
        const int port = url.substr(0, scheme) == "https" ? httpsPort : httpPort;
        FUZZ_CHECK(EndsWith(url, ":" + std::to_string(port)));
        // A scheme, when there is one, begins with a letter.
        if (scheme > 0) FUZZ_CHECK(std::isalpha(static_cast<unsigned char>(url[0])));
    }
}

void CheckHelpTarget(const std::string& helpUrl, const std::string& home)
{
    const std::string target = BuildHelpTarget(helpUrl, home);
    FUZZ_CHECK(target.size() >= 2 && target.front() == '"' && target.back() == '"');
    // One argument of the browser's command line: nothing inside can close the
    // quotes, and no backslash escapes the closing one.
    const std::string inner = target.substr(1, target.size() - 2);
    FUZZ_CHECK(!HasQuoteOrControl(inner));
    const std::string::size_type lastOther = inner.find_last_not_of('\\');
    FUZZ_CHECK((inner.size() - (lastOther == std::string::npos ? 0 : lastOther + 1)) % 2 == 0);
    const bool local = helpUrl.size() < 2 || IsSwitchLikeAddress(helpUrl);
    const std::string plain = local ? home + "\\htmlgui\\help\\index.html" : helpUrl;
    // A browser takes an argument that begins with "-" or "/" for a switch of
    // its own: a help address never reaches it as one.
    if (!local) FUZZ_CHECK(!IsSwitchLikeAddress(inner));
    if (!HasQuoteOrControl(plain)) FUZZ_CHECK(target == QuotedArgument(plain));
    const std::string line = BuildBrowserCommandLine("\"c:\\b.exe\"", target);
    FUZZ_CHECK(line == "\"c:\\b.exe\" " + target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = fuzz::SplitParts(data, size, 7);
    CheckBrowserCommand(Part(parts, 0));
    CheckWebConsoleUrl(Part(parts, 1), Part(parts, 2), ParseLenientInt(Part(parts, 3)),
                       ParseLenientInt(Part(parts, 4)));
    CheckHelpTarget(Part(parts, 5), Part(parts, 6));
    return 0;
}
