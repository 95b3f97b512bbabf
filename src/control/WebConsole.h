#pragma once
// The pieces of the command lines that open the web console and the help pages
// in the default browser, and whether the web console is installed. Stateless;
// called on the user-interface thread.
#include <string>

// protocol://host:port of the web console. The protocol is checked (see
// WebConsoleText.h): one that could change the browser's command line counts
// as empty.
std::string GetWebConsoleUrl();

// The default browser's program in double quotes, from the registry's http (or,
// when that key cannot be opened, htmlfile) open command; empty when none.
std::string GetBrowserCommand();

// The branding's help address in double quotes, or the home folder's local help page.
std::string GetHelpTarget();

// The browser's command with GetHelpTarget() as its one argument, the target
// read with the lead bytes of the code page it was quoted in.
std::string GetHelpCommandLine(const std::string& browserCommand);

// The home folder holds the folders apache, php and htmlgui.
bool IsWebConsoleInstalled();
