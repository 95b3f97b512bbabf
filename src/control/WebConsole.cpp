#include "control/WebConsole.h"

#include "branding/KVCustomMessages.h"
#include "control/ProcessWalk.h"
#include "control/SystemQueries.h"
#include "control/WebConsoleText.h"
#include "framework/Handles.h"
#include "framework/Win.h"

namespace {

// The default value of an open-command key. Returns false when the key cannot
// be opened; a key without a readable value gives true and an empty text.
bool ReadOpenCommand(const char* subKey, std::string& command)
{
    UniqueRegKey key;
    if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey, 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
    // One byte is held back so that a value filling the buffer still ends in a zero.
    char buffer[1024] = {};
    DWORD size = sizeof(buffer) - 1;
    if (::RegQueryValueExA(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
        ERROR_SUCCESS)
        command = buffer;
    return true;
}

}  // namespace

std::string GetWebConsoleUrl()
{
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    branding.DebugLog("Getting webconsole URL.\n");
    const TraySettings& settings = branding.GetSettings();
    const std::string host = DnsHostNameUtf8();
    branding.DebugLog("System name=[%s].\n", host.c_str());
    const std::string address =
        BuildWebConsoleUrl(settings.webConsoleProtocol, host, settings.httpPort, settings.httpsPort);
    branding.DebugLog("Webconsole URL=[%s].\n", address.c_str());
    return address;
}

std::string GetBrowserCommand()
{
    std::string command;
    // The second key is asked only when the first cannot be opened, not when
    // its value is missing.
    if (!ReadOpenCommand("SOFTWARE\\Classes\\http\\shell\\open\\command", command))
        ReadOpenCommand("SOFTWARE\\Classes\\htmlfile\\shell\\open\\command", command);
    return ParseBrowserCommand(command);
}

std::string GetHelpTarget()
{
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    const std::string helpUrl = branding.GetHelpUrl();
    const LeadBytePredicate leadBytes = LeadBytesOf(CP_ACP);
    if (IsSwitchLikeAddress(helpUrl, leadBytes))
        branding.DebugLog("Help URL [%s] refused: a browser would read it as a switch. Local help used.\n",
                          helpUrl.c_str());
    return BuildHelpTarget(helpUrl, GetHomePath(), leadBytes);
}

std::string GetHelpCommandLine(const std::string& browserCommand)
{
    return BuildBrowserCommandLine(browserCommand, GetHelpTarget(), LeadBytesOf(CP_ACP));
}

bool IsWebConsoleInstalled()
{
    const std::string home = GetHomePath();
    return DirectoryExists(home + "\\apache") && DirectoryExists(home + "\\php") &&
           DirectoryExists(home + "\\htmlgui");
}
