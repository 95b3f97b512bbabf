#include "control/AlertStatus.h"

#include <io.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <tinyxml.h>

#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"
#include "control/AlertStatusText.h"
#include "control/ProcessName.h"
#include "control/ProcessWalk.h"
#include "control/SystemQueries.h"
#include "framework/Win.h"

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// Writes a file's new content into a temporary file in the same folder and
// puts it in the original's place in one step, so that an interruption leaves
// either the old file or the new one, never a truncated one. The original is
// created when missing. Returns false, with the original untouched, on failure.
bool ReplaceFileContent(const std::string& path, const std::function<bool(FILE*)>& write)
{
    char tempPath[MAX_PATH] = {};
    if (::GetTempFileNameA(PathParent(path).c_str(), "kva", 0, tempPath) == 0) return false;
    bool written = false;
    {
        std::unique_ptr<FILE, FileCloser> file(std::fopen(tempPath, "w"));  // text mode: CR LF line ends
        if (file) {
            written = write(file.get()) && std::fflush(file.get()) == 0 && !std::ferror(file.get());
            // Onto the disk before the rename, or a crash could leave the new
            // name on an empty file.
            written = written && _commit(_fileno(file.get())) == 0;
            written = std::fclose(file.release()) == 0 && written;
        }
    }
    if (written && ::MoveFileExA(tempPath, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    ::DeleteFileA(tempPath);
    return false;
}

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
    // TinyXML's own layout, as its SaveFile writes it; the outcome is not examined.
    ReplaceFileContent(path, [&](FILE* file) { return document.SaveFile(file); });
    return true;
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
    if (!ReplaceFileContent(path, [&](FILE* file) { return std::fputs(content.c_str(), file) >= 0; })) {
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
