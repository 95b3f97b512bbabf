// Test driver for the service and process control operations. Placed in a
// sandbox home's bin folder, it starts the way the tray program does (home
// folder made current, branding loaded from its conf folder) and runs one
// operation, so that the operations see that home folder and that branding.
//
//   KVControlDriver.exe start | stop | alert-on | alert-off   run the operation, exit 0
//   KVControlDriver.exe update-check                          exit 10 (false) or 11 (true);
//                                                              exits 0 itself while the updater runs
//   KVControlDriver.exe help | installed | url | browser      print the result on standard output
//   KVControlDriver.exe alerts                                print the alert setting as loaded (1 or 0)
//   KVControlDriver.exe load                                  start up only, exit 0
//
// After any command, "--then-branding FILE": once started up, the branding file
// is replaced by FILE (removed when FILE does not exist) before the operation
// runs, as when it is changed while the tray program runs.
#include <cstdio>
#include <string>

#include "branding/KVCustomMessages.h"
#include "control/AlertStatus.h"
#include "control/BackupApplication.h"
#include "control/ProcessWalk.h"
#include "control/UpdateCheck.h"
#include "control/WebConsole.h"
#include "framework/Win.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const std::string command = argv[1];
    ::SetCurrentDirectoryA(GetHomePath().c_str());
    KVCustomMessages::GetInstance();
    if (argc >= 4 && std::string(argv[2]) == "--then-branding") {
        const std::string branding = GetHomePath() + "\\conf\\KVTrayBranding.conf";
        if (::GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES)
            ::DeleteFileA(branding.c_str());
        else if (!::MoveFileExA(argv[3], branding.c_str(), MOVEFILE_REPLACE_EXISTING))
            return 3;
    }

    if (command == "start") StartBackupApplication();
    else if (command == "stop") StopBackupApplication();
    else if (command == "alert-on") WriteAlertStatus(true);
    else if (command == "alert-off") WriteAlertStatus(false);
    else if (command == "update-check") return CheckInterruptedUpdate() ? 11 : 10;
    else if (command == "help") std::printf("%s\n", GetHelpTarget().c_str());
    else if (command == "installed") std::printf("%d\n", IsWebConsoleInstalled() ? 1 : 0);
    else if (command == "url") std::printf("%s\n", GetWebConsoleUrl().c_str());
    else if (command == "browser") std::printf("%s\n", GetBrowserCommand().c_str());
    else if (command == "alerts")
        std::printf("%d\n", KVCustomMessages::GetInstance().GetSettings().ipcAlertStatus ? 1 : 0);
    else if (command == "load") return 0;
    else return 2;
    return 0;
}
