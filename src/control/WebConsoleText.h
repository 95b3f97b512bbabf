#pragma once
// The web console's address, the default browser's program and the help target,
// built from the texts that the Win32 side reads. Portable: no Windows headers.
//
// The protocol comes from configuration files that the product's web side also
// writes, and the result ends up on a browser's command line: only texts that
// cannot add arguments or commands there get through.
#include <string>

#include "control/LaunchRules.h"

// The protocol when it begins with a letter and consists of letters, digits,
// "+", "-" and "." only (a URL scheme); otherwise empty.
std::string SafeProtocol(const std::string& protocol);

// The machine's host name (UTF-8) as the address's host: empty when it holds a
// character that would change what the address means ("/", "\\", "?", "#",
// "@", ":", a double quote, a blank, a control character); otherwise the name
// with every byte above 127 (and "%" itself) percent-encoded, as a browser
// reads a host that is not plain ASCII.
std::string SafeHostName(const std::string& hostName);

// protocol "://" host ":" port, with the HTTPS port when the protocol is exactly
// "https" and the HTTP port otherwise. Protocol and host pass the checks above.
// At most 511 characters, as the address has always been formatted in a buffer
// of 512; a longer one is cut.
std::string BuildWebConsoleUrl(const std::string& protocol, const std::string& hostName, int httpPort,
                               int httpsPort);

// The browser's program out of the registry's open command: from the character
// before the first ":" (the drive letter) to the first ".exe" after it, lower
// case, in double quotes. Empty when there is no such stretch (no ":", nothing
// before it, or no ".exe" after it).
std::string ParseBrowserCommand(const std::string& registryText);

// True for an address that a browser would read as a switch of its own
// ("--gpu-launcher=...", "/incognito"): its first character after any white
// space is "-" or "/" (every character beyond ASCII counted as white space, as
// a no-break or ideographic space may be in the ANSI code page; isLeadByte as
// for QuotedArgument, for that code page). The browser's registered command guards against that
// with a marker of its own, which the program does not keep.
bool IsSwitchLikeAddress(const std::string& address, const LeadBytePredicate& isLeadByte = nullptr);

// The help address, or, when it has fewer than 2 characters or is switch-like
// (IsSwitchLikeAddress), the home folder's local help page, as one argument of the browser's command line: in double
// quotes (QuotedArgument, walked by characters of the ANSI code page with
// isLeadByte), with every double quote and control character in it
// percent-encoded, so that nothing in the branding file can end the argument
// and add switches.
std::string BuildHelpTarget(const std::string& helpUrl, const std::string& homePath,
                            const LeadBytePredicate& isLeadByte = nullptr);

// The browser's command, a blank and the target as one argument. A target that
// already is one quoted argument (as BuildHelpTarget makes it, read with the
// same isLeadByte) stands as it is; any other text is encoded and quoted as
// BuildHelpTarget does.
std::string BuildBrowserCommandLine(const std::string& browserCommand, const std::string& target,
                                    const LeadBytePredicate& isLeadByte = nullptr);
