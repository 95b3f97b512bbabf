// Stand-in for the default web browser. Appends the arguments it was given, as
// the run-time library splits its command line (quotes removed, arguments
// separated by a tab), as one line to <exe>.commands.txt next to itself and
// ends. Registered as the http open command in a test's Wine prefix, it shows
// which address or page the tray program asked the browser to open.
#include "framework/Win.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    std::string arguments;
    for (int i = 1; i < __argc; ++i) arguments += (i > 1 ? "\t" : "") + std::string(__argv[i]);
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    const std::string log = std::string(path) + ".commands.txt";
    if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fprintf(f, "%s\n", arguments.c_str());
        std::fclose(f);
    }
    return 0;
}
