// Stand-in for the default web browser. Appends the command line it was given
// (without its own path) as one line to <exe>.commands.txt next to itself and
// ends. Registered as the http open command in a test's Wine prefix, it shows
// which address or page the tray program asked the browser to open.
#include "framework/Win.h"

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR arguments, int)
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    const std::string log = std::string(path) + ".commands.txt";
    if (FILE* f = std::fopen(log.c_str(), "a")) {
        std::fprintf(f, "%s\n", arguments ? arguments : "");
        std::fclose(f);
    }
    return 0;
}
