#include "control/AlertStatus.h"

#include <cstdio>
#include <vector>

#include <tinyxml.h>

#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"
#include "control/AlertStatusText.h"
#include "control/FileRewrite.h"
#include "control/ProcessWalk.h"
#include "control/SystemQueries.h"
#include "framework/Win.h"

namespace {

// Returns true when the branding file took the value.
bool WriteToBrandingFile(KVCustomMessages& log, const std::string& path, bool enabled)
{
    TiXmlDocument document;
    // Not TiXmlDocument::LoadFile: it reads a file that ends inside a UTF-8
    // character past the end of its buffer (see ParseXmlText).
    if (!LoadXmlFile(document, path)) {
        log.DebugLog("Unable to open the xml file to update the alert status.\n");
        return false;
    }
    log.DebugLog("Updating the IPC alert status in the xml file.\n");
    switch (SetBrandingAlertStatus(document, enabled)) {
    case BrandingAlertUpdate::NoRoot:
        log.DebugLog("The root tag not exists.\n");
        return false;
    case BrandingAlertUpdate::NoBranding:
        log.DebugLog("Branding tag not exists.\n");
        return false;
    case BrandingAlertUpdate::NoConfig:
        log.DebugLog("Config tag not exists.\n");
        return false;
    case BrandingAlertUpdate::NoAttribute:
        return false;
    case BrandingAlertUpdate::Updated:
        break;
    }
    log.DebugLog("IPCAlertStatusTag Exists.\n");
    // TinyXML's own layout, as its SaveFile writes it. A save that failed has
    // stored nothing: the configuration file takes the setting then.
    return RewriteFileWhole(path, [&](FILE* file) { return document.SaveFile(file); });
}

void WriteToConfigurationFile(KVCustomMessages& log, const std::string& path, bool enabled)
{
    log.DebugLog("Updating the IPC alert status in the configuration file.\n");
    std::vector<std::string> lines;
    // A file that is there but cannot be read is left alone: rewriting it from
    // no lines would throw away every other setting in it.
    if (!ReadConfigLines(path, lines) && FileExists(path)) {
        log.DebugLog("Unable to open the configuration file for updating alert status.\n");
        return;
    }
    std::vector<int> oldValues;
    const std::string content = RewriteAlertLines(lines, enabled, &oldValues);
    for (int value : oldValues) log.DebugLog("Old IPC alert value: %d\n", value);

    log.DebugLog("Setting alert status: %d\n", enabled ? 1 : 0);
    // Written whole: a zero byte in the file (a zero-filled tail after a power
    // loss) must not cut off what follows it.
    if (!RewriteFileWhole(path, content)) {
        log.DebugLog("Unable to open the configuration file for updating alert status.\n");
        return;
    }
    log.DebugLog("Succesfully set the alert status in the configuration file.\n");
}

}  // namespace

void WriteAlertStatus(bool enabled)
{
    KVCustomMessages& log = KVCustomMessages::GetInstance();
    log.DebugLog("Setting IPC alert status: %d.\n", enabled ? 1 : 0);
    const std::string home = GetHomePath();
    if (WriteToBrandingFile(log, home + "\\conf\\KVTrayBranding.conf", enabled)) return;
    WriteToConfigurationFile(log, home + "\\conf\\WebConsoleConfiguration.conf", enabled);
}
