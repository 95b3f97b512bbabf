// The debug trace: KVTray_Debug.txt in the current folder (the home folder).
#include <cstdarg>
#include <cstdio>

#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"

void KVCustomMessages::DebugLog(const char* format, ...)
{
    if (!debugEnabled || silent)
        return;
    // Opened and closed for every line so that each line is handed to the system
    // before we return and nothing is held open between calls. Text mode: on
    // Windows each "\n" is written as CR LF.
    std::FILE* file = std::fopen(NativePath("KVTray_Debug.txt").c_str(), "a+");
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fclose(file);
}
