#include "control/WebConsole.h"

#include "branding/KVCustomMessages.h"
#include "control/ProcessWalk.h"
#include "control/SystemQueries.h"
#include "control/WebConsoleText.h"
#include "framework/Handles.h"
#include "framework/Win.h"

namespace {

std::string HostName()
{
    // Windows Sockets 1.1 is started and ended around the one call, so other
    // users of the library in the process are not disturbed.
    WSADATA data;
    ::WSAStartup(0x0101, &data);
    char host[256] = {};
    ::gethostname(host, 255);
    ::WSACleanup();
    return host;
}

// gethostname gives the name in the ANSI code page; a browser reads the bytes
// of a percent-encoded host as UTF-8.
std::string AnsiToUtf8(const std::string& text)
{
    if (text.empty()) return text;
    const int wideLength = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLength <= 0) return std::string();
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], wideLength);
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, &utf8[0], length, nullptr, nullptr);
    return utf8;
}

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
    const std::string host = HostName();
    branding.DebugLog("System name=[%s].\n", host.c_str());
    const std::string address =
        BuildWebConsoleUrl(settings.webConsoleProtocol, AnsiToUtf8(host), settings.httpPort, settings.httpsPort);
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
    return BuildHelpTarget(KVCustomMessages::GetInstance().GetHelpUrl(), GetHomePath());
}

bool IsWebConsoleInstalled()
{
    const std::string home = GetHomePath();
    return DirectoryExists(home + "\\apache") && DirectoryExists(home + "\\php") &&
           DirectoryExists(home + "\\htmlgui");
}
