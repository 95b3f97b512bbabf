#include "control/BackupApplication.h"

#include <cerrno>
#include <map>
#include <string>

#include "control/CatalogueText.h"
#include "control/LaunchRules.h"
#include "control/ProcessWalk.h"
#include "control/ServiceControl.h"
#include "control/SystemQueries.h"

namespace {

const int kStartFailedHead = 14;
const int kUnknownLaunchFailure = 13;

struct Names {
    std::string service;
    std::string webService;
    std::string process;
    std::string home;
};

Names ReadNames()
{
    KVCustomMessages& branding = KVCustomMessages::GetInstance();
    return Names{branding.GetServiceName(), branding.GetWebServiceName(), branding.GetProcessName(),
                 GetHomePath()};
}

// Runs the engine's program. Returns false with the explaining text in detail
// when WinExec reports a failure.
bool RunEngineProgram(const Names& names, std::string& detail)
{
    // A name that would lead out of bin is a program that is not there.
    const UINT result = IsPlainProgramName(names.process)
                            ? ::WinExec(QuotedCommandLine(names.home + "\\bin\\" + names.process, "").c_str(), SW_HIDE)
                            : ERROR_FILE_NOT_FOUND;
    const int errorNumber = errno;
    const int messageId = EngineLaunchMessageId(result);
    if (messageId == 0) return true;
    if (messageId == kUnknownLaunchFailure) {
        const std::map<std::string, std::string> extra{{"$ErrorContent", ErrorContentText(errorNumber)}};
        detail = CatalogueText(messageId, &extra);
    } else {
        detail = CatalogueText(messageId);
    }
    return false;
}

// The web server's own command; its result is never examined. A name that
// cannot stand as one argument runs nothing, as for a server that is not there.
void RunWebServer(const Names& names, bool start)
{
    const std::string arguments = WebServerArguments(names.webService, start, LeadBytesOf(CP_ACP));
    if (arguments.empty()) return;
    ::WinExec(QuotedCommandLine(names.home + "\\apache\\Apache.exe", arguments).c_str(), SW_HIDE);
}

}  // namespace

void StartBackupApplication()
{
    const Names names = ReadNames();
    bool failed = false;
    std::string detail;

    if (!ServiceExists(names.service)) {
        if (!IsProcessRunning(names.process, 1)) failed = !RunEngineProgram(names, detail);
        RunWebServer(names, true);
    } else {
        // Asked again: the service may have been removed since the first look.
        if (!ServiceExists(names.service))
            failed = !RunEngineProgram(names, detail);
        else
            failed = !StartNamedService(names.service, detail);
        std::string webError;
        StartNamedService(names.webService, webError);
    }

    if (failed) {
        ShowMessageBox(CatalogueText(kStartFailedHead) + detail, KVCustomMessages::GetInstance().GetProductTitle(),
                       MB_OK);
    }
}

void StopBackupApplication()
{
    const Names names = ReadNames();
    if (!ServiceExists(names.service)) {
        KillProcess(names.process);
        RunWebServer(names, false);
        return;
    }
    std::string errorText;
    if (!ServiceExists(names.service))
        KillProcess(names.process);
    else
        StopNamedService(names.service, errorText);
    StopNamedService(names.webService, errorText);
}
