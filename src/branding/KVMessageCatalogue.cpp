// Message lookup, the built-in default texts and placeholder expansion.
#include <algorithm>
#include <map>
#include <string>

#include "branding/KVCustomMessages.h"

namespace {

// ReplaceAll with the result cut at limit bytes.
std::string ReplaceAllUpTo(const std::string& text, const std::string& token, const std::string& replacement,
                           std::string::size_type limit)
{
    // An empty token would match everywhere and never advance.
    if (token.empty())
        return text.substr(0, limit);
    std::string result;
    std::string::size_type from = 0;
    while (result.size() < limit) {
        const std::string::size_type at = text.find(token, from);
        if (at == std::string::npos) {
            result.append(text, from, std::min(text.size() - from, limit - result.size()));
            break;
        }
        result.append(text, from, std::min(at - from, limit - result.size()));
        result.append(replacement, 0, limit - result.size());
        from = at + token.size();
    }
    return result;
}

struct DefaultText {
    int id;
    const char* text;
};

// IDs 14 and 26 to 29 end with a blank on purpose: callers append an error
// explanation directly after them.
const DefaultText kDefaultTexts[] = {
    {1, "Start $PRODUCT_NAME"},
    {2, "Stop $PRODUCT_NAME"},
    {3, "About $PRODUCT_NAME"},
    {4, "$PRODUCT_NAME Help"},
    {5, "$PRODUCT_NAME WebConsole"},
    {6, "Disable Messages"},
    {7, "Enable Messages"},
    {8, "Restart $PRODUCT_NAME WebServer"},
    {9, "System is out of memory. Try again after some time."},
    {10, "Invalid application file. Please check the <Home>\\bin\\$PROCESS_NAME file is valid."},
    {11, "File not found. Please check <Home>\\bin\\$PROCESS_NAME file exists."},
    {12, "$PRODUCT_NAME home path not available."},
    {13, "Unknown error occured. $ErrorContent"},
    {14, "Error in starting $PRODUCT_NAME from Tray. "},
    {15, "Unknown error."},
    {16, "Please try starting service with service logon user privilege."},
    {17, "Unknown error. Please try again!"},
    {18, "Please check $PROCESS_NAME file exists in <Home>/bin folder./nOr confirm starting the tray "
         "application from <Home> folder or from start menu./n"},
    {19, "Try stop and restart service!"},
    {20, "Please try again!"},
    {21, "Please try install/repair the dependency service[s] and retry!"},
    {22, "Please enable the service and retry!"},
    {23, "Please check the service logon user's privileges!"},
    {24, "Please try to reinstall the service and try again."},
    {25, "Please try after some time or restart system once."},
    {26, "Error in opening Service Manager. "},
    {27, "Error in opening service. "},
    {28, "Error in starting service. "},
    {29, "Error in stopping service. "},
    {31, "Are you sure you want to Disable Alerts?"},
    {32, "$PRODUCT_NAME :: Microsoft Outlook Backup"},
    {33, "You have a Microsoft Outlook backup scheduled./n/n$PRODUCT_NAME will need to shutdown and restart "
         "Outlook to complete this backup./n/nPlease save any unsaved work you have in Outlook and click OK./n/n"
         "If you click Cancel, all your Outlook files will not be backed up."},
    {34, "$PRODUCT_NAME is now closing Outlook./n/nOutlook will be restarted automatically once the backup is "
         "complete."},
    {35, "Outlook Backup has been completed./n$PRODUCT_NAME is now restarting Outlook."},
    {36, "$PRODUCT_NAME was unable to close Outlook./n/nAll Outlook related files were not backed up./n/n"
         "For more details, please see the backup report in $PRODUCT_NAME."},
    {37, "$PRODUCT_NAME is currently not running./n/nDo you want to start $PRODUCT_NAME now?"},
    {38, "Are you sure you want to stop $PRODUCT_NAME application?/nThis will Stop all your backup "
         "operations./nDo you want to STOP $PRODUCT_NAME anyway?"},
    {39, "Stopping $PRODUCT_NAME ..."},
    {40, "$PRODUCT_NAME stopped."},
    {41, "Starting $PRODUCT_NAME"},
    {42, "Started $PRODUCT_NAME"},
    {43, "$PRODUCT_NAME Tray application started."},
    {44, "$PRODUCT_NAME is running."},
    {45, "$PRODUCT_NAME is not running."},
    {46, "$PRODUCT_NAME application has exited. Do you want to restart $PRODUCT_NAME now?/n/nClick YES if you "
         "want to re-start $PRODUCT_NAME application./n/nClick NO if you do not want to start $PRODUCT_NAME "
         "application./nYou will have to manually start $PRODUCT_NAME application from the $PRODUCT_NAME "
         "Tray./n/nIf you do not give any input, $PRODUCT_NAME application will automatically re-start in 30 "
         "seconds."},
    {601, "Server"},
    {602, "Client"},
    {603, "Client Server"},
    {609, "Replication Server"},
    // Alerts the user controls: the tray menu's Recent alerts item and popup
    // submenu, the Recent alerts window, the repeat count and the summary of
    // alerts held while the user was busy. $COUNT and $TIME are filled in by
    // the caller.
    {700, "Recent alerts"},
    {701, "Recent alerts ($COUNT new)"},
    {702, "Popups"},
    {703, "Pause popups for one hour"},
    {704, "Pause popups until tomorrow"},
    {705, "Resume popups"},
    {706, "Resume popups (paused until $TIME)"},
    {707, "Popups for all alerts"},
    {708, "Popups for warnings and errors"},
    {709, "Popups for errors only"},
    {710, "$PRODUCT_NAME - Recent alerts"},
    {711, "Copy"},
    {712, "Clear"},
    {713, "Close"},
    {714, " ($COUNT times)"},
    {715, "$COUNT alerts arrived while you were busy. Recent alerts lists them."},
    {716, "Time"},
    {717, "Kind"},
    {718, "Text"},
    {719, "Popup"},
    // The Recent alerts window's buttons with their mnemonics.
    {730, "&Copy"},
    {731, "C&lear"},
    {732, "Cl&ose"},
    // The watchdog gives up on an engine that keeps stopping.
    {720, "$PRODUCT_NAME keeps stopping. It will not be restarted until you start it from the menu."},
    // Popups past the bound of those waiting, told of in one.
    {721, "$COUNT more alerts arrived. Recent alerts lists them."},
    // The watchdog gives up on a web server service that keeps stopping.
    {740, "$PRODUCT_NAME WebServer keeps stopping. It will not be restarted until you choose Restart WebServer or Start."},
    // The tray tooltip's second line while an alert needs attention, and the
    // Recent alerts window's title when it was opened for one. $TIME and
    // $MESSAGE are filled in by the caller.
    {760, "Error at $TIME: $MESSAGE"},
    {761, "Warning at $TIME: $MESSAGE"},
    {762, "$PRODUCT_NAME - Recent alerts - an error needs attention"},
    {763, "$PRODUCT_NAME - Recent alerts - a warning needs attention"},
    // The kinds' words a screen reader hears before the popup's message, and
    // the choice of Windows' own notifications in the Popups submenu.
    {770, "Error"},
    {771, "Warning"},
    {772, "Information"},
    {773, "Success"},
    {774, "Show as Windows notifications"},
    // The Recent alerts window's Kind cell for an alert without a kind word.
    {780, "Message"},
};

} // namespace

bool KVCustomMessages::GetMessage(int id, std::string& text)
{
    text.clear();
    bool found;
    const auto entry = messages.find(id);
    if (entry != messages.end()) {
        text = entry->second;
        found = true;
        DebugLog("####The message ID %d found. The message is: %s\n", id, text.c_str());
    } else {
        found = GetDefaultText(id, text);
        DebugLog("@@@@The message ID %d NOT found. The default message is: %s\n", id, text.c_str());
    }
    text = ExpandPlaceholders(text);
    return found;
}

bool KVCustomMessages::GetDefaultText(int id, std::string& text)
{
    text.clear();
    for (const DefaultText& entry : kDefaultTexts) {
        if (entry.id == id) {
            text = entry.text;
            return true;
        }
    }
    return false;
}

std::string KVCustomMessages::ExpandPlaceholders(std::string text,
                                                 const std::map<std::string, std::string>* extra) const
{
    // The order matters: each step works on the previous step's output, so a
    // name inserted early is itself expanded by the later steps.
    // Cut at kMaxExpandedLength: a branding file of a few kilobytes whose names
    // nest placeholders would otherwise grow one message into gigabytes and stall
    // or end the program. Real messages stay far below it.
    const std::string::size_type limit = kMaxExpandedLength;
    text = ReplaceAllUpTo(text, "$SERVICE_NAME", serviceName, limit);
    text = ReplaceAllUpTo(text, "$WEBSERVICE_NAME", webServiceName, limit);
    text = ReplaceAllUpTo(text, "$PROCESS_NAME", processName, limit);
    text = ReplaceAllUpTo(text, "$PRODUCT_NAME", productName, limit);
    text = ReplaceAllUpTo(text, "$COMPANY_NAME", companyName, limit);
    text = ReplaceAllUpTo(text, "$VERSION", version, limit);
    text = ReplaceAllUpTo(text, "$LANGUAGE", language, limit);
    text = ReplaceAllUpTo(text, "/n", "\n", limit);
    if (extra) {
        // std::map orders its keys byte-wise, so a key that starts another sorts
        // before it and is replaced first.
        for (const auto& replacement : *extra)
            text = ReplaceAllUpTo(text, replacement.first, replacement.second, limit);
    }
    return text;
}

std::string KVCustomMessages::ReplaceAll(std::string text, std::string token, std::string replacement)
{
    return ReplaceAllUpTo(text, token, replacement, std::string::npos);
}
