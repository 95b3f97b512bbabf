#pragma once
// A command line split into arguments the way the run-time library of the
// started program does it (the rules of CommandLineToArgvW for the arguments
// after the program's name): blanks and tabs separate arguments outside
// quotes; 2n backslashes before a double quote give n backslashes and the quote
// opens or closes quoting; 2n+1 give n backslashes and a literal quote; two
// quotes inside quoting give a literal quote; other backslashes are literal.
#include <functional>
#include <string>
#include <vector>

// isLeadByte: the started program's multi-byte reading, where a lead byte and
// the byte after it are one character, never a backslash or a quote.
inline std::vector<std::string> SplitLikeTheRunTimeLibrary(const std::string& line,
                                                           const std::function<bool(unsigned char)>& isLeadByte = nullptr)
{
    std::vector<std::string> args;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) return args;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (isLeadByte && isLeadByte(static_cast<unsigned char>(c)) && i + 1 < line.size()) {
                arg += c;
                arg += line[++i];
                continue;
            }
            if (c == '\\') {
                size_t n = 0;
                while (i < line.size() && line[i] == '\\') ++n, ++i;
                const bool quoteFollows = i < line.size() && line[i] == '"';
                arg.append(quoteFollows ? n / 2 : n, '\\');
                if (quoteFollows && n % 2 == 1) {
                    arg += '"';  // escaped: the loop steps over it
                    continue;
                }
                --i;  // the loop steps onto what follows the backslashes
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                continue;
            }
            arg += c;
        }
        args.push_back(arg);
    }
}
