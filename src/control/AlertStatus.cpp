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

enum class BrandingSave { Saved, NoAttribute, Failed };

// Whether the branding file took the value. The attribute is added only when
// add is true.
BrandingSave WriteToBrandingFile(KVCustomMessages& log, const std::string& path, bool enabled, bool add = false)
{
    TiXmlDocument document;
    // Not TiXmlDocument::LoadFile: it reads a file that ends inside a UTF-8
    // character past the end of its buffer (see ParseXmlText).
    if (!LoadXmlFile(document, path)) {
        log.DebugLog("Unable to open the xml file to update the alert status.\n");
        return BrandingSave::Failed;
    }
    log.DebugLog("Updating the IPC alert status in the xml file.\n");
    switch (SetBrandingAlertStatus(document, enabled, add)) {
    case BrandingAlertUpdate::NoRoot:
        log.DebugLog("The root tag not exists.\n");
        return BrandingSave::Failed;
    case BrandingAlertUpdate::NoBranding:
        log.DebugLog("Branding tag not exists.\n");
        return BrandingSave::Failed;
    case BrandingAlertUpdate::NoConfig:
        log.DebugLog("Config tag not exists.\n");
        return BrandingSave::Failed;
    case BrandingAlertUpdate::NoAttribute:
        return BrandingSave::NoAttribute;
    case BrandingAlertUpdate::Updated:
        break;
    }
    log.DebugLog("IPCAlertStatusTag Exists.\n");
    // TinyXML's own layout, as its SaveFile writes it. A save that failed has
    // stored nothing: the configuration file takes the setting then.
    return RewriteFileWhole(path, [&](FILE* file) { return document.SaveFile(file); }) ? BrandingSave::Saved
                                                                                        : BrandingSave::Failed;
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

namespace {

struct ConfPaths {
    std::string branding, module, webConsole;
};

// What the next start would load, by the loader itself, from the files as they
// are or with a branding or text file's content in their place.
bool NextStartReads(const ConfPaths& paths, bool enabled, const std::string* brandingInstead = nullptr,
                    const std::string* webConsoleInstead = nullptr)
{
    std::string branding, module, webConsole;
    const bool haveBranding = brandingInstead || ReadWholeFile(paths.branding, branding);
    const bool haveModule = ReadWholeFile(paths.module, module);
    const bool haveWebConsole = webConsoleInstead || ReadWholeFile(paths.webConsole, webConsole);
    if (brandingInstead) branding = *brandingInstead;
    if (webConsoleInstead) webConsole = *webConsoleInstead;
    return KVCustomMessages::AlertStatusLoadedFrom(haveBranding ? &branding : nullptr, haveModule ? &module : nullptr,
                                                   haveWebConsole ? &webConsole : nullptr) == enabled;
}

// The text file's line would make the next start read the value: the file as
// it is with the line rewritten, or, with asWritten, as the fall-back writes
// it, whether or not it exists or took the line.
bool TextLineWouldTakeIt(const ConfPaths& paths, bool enabled, bool asWritten = false)
{
    std::vector<std::string> lines;
    if (!ReadConfigLines(paths.webConsole, lines) && !asWritten) return false;
    const std::string content = RewriteAlertLines(lines, enabled);
    return NextStartReads(paths, enabled, nullptr, &content);
}

// An attribute added to the branding file would make the next start read the value.
bool BrandingAttributeWouldTakeIt(const ConfPaths& paths, bool enabled)
{
    TiXmlDocument document;
    if (!LoadXmlFile(document, paths.branding)) return false;
    if (SetBrandingAlertStatus(document, enabled, true) != BrandingAlertUpdate::Updated) return false;
    TiXmlPrinter printer;
    document.Accept(&printer);
    const std::string content(printer.CStr(), printer.Size());
    return NextStartReads(paths, enabled, &content);
}

}  // namespace

void WriteAlertStatus(bool enabled)
{
    KVCustomMessages& log = KVCustomMessages::GetInstance();
    log.DebugLog("Setting IPC alert status: %d.\n", enabled ? 1 : 0);
    const std::string home = GetHomePath();
    const ConfPaths paths{home + "\\conf\\KVTrayBranding.conf", home + "\\conf\\KVConfiguration.conf",
                          home + "\\conf\\WebConsoleConfiguration.conf"};
    const BrandingSave branding = WriteToBrandingFile(log, paths.branding, enabled);
    if (branding != BrandingSave::Saved) WriteToConfigurationFile(log, paths.webConsole, enabled);
    if (NextStartReads(paths, enabled)) return;

    if (branding == BrandingSave::Saved && TextLineWouldTakeIt(paths, enabled)) {
        // The text file's line, written by an earlier fall-back, is read after
        // the branding file's attribute and would undo this save at every start.
        WriteToConfigurationFile(log, paths.webConsole, enabled);
    } else if (branding == BrandingSave::NoAttribute && !TextLineWouldTakeIt(paths, enabled, true) &&
               BrandingAttributeWouldTakeIt(paths, enabled)) {
        // The loader does not read the text file beside this branding file (it
        // names a protocol, or the module file ends the loading first): the
        // branding file is the setting's only home, attribute or not. (Not
        // where the text file is read but could not be written: the attribute
        // stays where it is not.)
        WriteToBrandingFile(log, paths.branding, enabled, true);
    }
    if (!NextStartReads(paths, enabled))
        log.DebugLog("The alert setting could not be stored where the next start reads it.\n");
}
