// The branding singleton and its loader: the branding file, the module
// configuration file and the web console configuration file, read once.
#include "branding/KVCustomMessages.h"

#include <functional>
#include <vector>

#include <tinyxml.h>

#include "branding/ConfigText.h"

namespace {

const char kModuleConfigPath[] = ".\\conf\\KVConfiguration.conf";
const char kWebConsoleConfigPath[] = ".\\conf\\WebConsoleConfiguration.conf";

// A text attribute: the value with entities decoded, nothing else changed.
// TinyXML keeps attribute values whole whatever its white-space condensing is
// set to; only line ends are normalised to LF, as in every XML reader.
bool ReadTextAttribute(const TiXmlElement& element, const char* name, std::string& value)
{
    const char* found = element.Attribute(name);
    if (!found)
        return false;
    value = found;
    return true;
}

// An integer attribute: leaves the working value alone when the attribute does
// not begin with a number. Returns whether the attribute is present at all,
// which is what decides the log line.
bool ReadIntAttribute(const TiXmlElement& element, const char* name, int& value)
{
    const char* found = element.Attribute(name);
    if (!found)
        return false;
    bool ok = false;
    const int parsed = ParseLenientInt(found, &ok);
    if (ok)
        value = parsed;
    return true;
}

const TiXmlElement* ChildElement(const TiXmlNode* parent, const char* name)
{
    return parent ? parent->FirstChildElement(name) : nullptr;
}

} // namespace

// Where the three files come from: the conf folder, or texts handed in.
struct KVCustomMessages::Sources {
    std::function<bool(TiXmlDocument&)> branding;
    std::function<bool(TiXmlDocument&)> moduleConfig;
    std::function<bool(std::vector<std::string>&)> webConsole;
};

KVCustomMessages& KVCustomMessages::GetInstance()
{
    // Never destroyed: worker threads may still use it while the process ends.
    static KVCustomMessages* const instance = [] {
        auto* created = new KVCustomMessages();
        created->LoadMessages();
        return created;
    }();
    return *instance;
}

KVCustomMessages::KVCustomMessages()
    : settings(new TraySettings())
{
}

std::string KVCustomMessages::GetProductTitle() const
{
    if (version.empty())
        return productName;
    return productName + " " + version;
}

void KVCustomMessages::LoadMessages()
{
    Sources files;
    files.branding = [this](TiXmlDocument& document) { return LoadXmlFile(document, configPath); };
    files.moduleConfig = [](TiXmlDocument& document) { return LoadXmlFile(document, kModuleConfigPath); };
    files.webConsole = [](std::vector<std::string>& lines) {
        return ReadConfigLines(kWebConsoleConfigPath, lines);
    };
    Load(files);
}

void KVCustomMessages::LoadMessagesFromText(const std::string* brandingXml, const std::string* moduleXml,
                                            const std::string* webConsoleText)
{
    auto fromXml = [](const std::string* text) {
        return [text](TiXmlDocument& document) {
            if (!text) {
                document.Clear();
                return false;
            }
            return ParseXmlText(document, *text);
        };
    };
    Sources texts;
    texts.branding = fromXml(brandingXml);
    texts.moduleConfig = fromXml(moduleXml);
    texts.webConsole = [webConsoleText](std::vector<std::string>& lines) {
        lines.clear();
        if (!webConsoleText)
            return false;
        lines = SplitConfigLines(*webConsoleText);
        return true;
    };
    Load(texts);
}

bool KVCustomMessages::AlertStatusLoadedFrom(const std::string* brandingXml, const std::string* moduleXml,
                                             const std::string* webConsoleText)
{
    KVCustomMessages loaded;
    loaded.silent = true;
    loaded.LoadMessagesFromText(brandingXml, moduleXml, webConsoleText);
    return loaded.GetSettings().ipcAlertStatus;
}

void KVCustomMessages::Load(const Sources& sources)
{
    // Working values: a complete branding file overwrites every field with these,
    // so an absent attribute yields the value here, not the built-in one.
    std::string workService, workWebService, workProcess, workVersion, workProduct;
    std::string workCompany, workLanguage, workHelp, workProtocol;
    int workDebug = 0;
    int workMonitor = 1;
    int workShowTray = 1;
    int workIpcAlert = -1;
    int workHttpPort = 0;
    int workHttpsPort = 0;
    int workClientOnServer = 0;
    int workRed = 172;
    int workGreen = 24;
    int workBlue = 32;
    bool readWebConsole = false;

    TiXmlDocument document;
    if (sources.branding(document)) {
        const TiXmlElement* root = ChildElement(&document, "Kelvane");
        const TiXmlElement* branding = ChildElement(root, "Branding");
        const TiXmlElement* config = ChildElement(branding, "Config");
        if (!config)
            return;

        ReadIntAttribute(*config, "Debug", workDebug);
        debugEnabled = workDebug > 0;

        struct TextSetting {
            const char* attribute;
            std::string* value;
            const char* logLine;
        };
        const TextSetting names[] = {
            {"KVServiceName", &workService, "Service Name: %s\n"},
            {"KVWebServiceName", &workWebService, "Web Service Name: %s\n"},
            {"KVProductName", &workProduct, "Product Name: %s\n"},
            {"KVCompanyName", &workCompany, "Company Name: %s\n"},
            {"KVProcessName", &workProcess, "Process Name: %s\n"},
            {"KVVersion", &workVersion, "Version: %s\n"},
            {"KVLanguage", &workLanguage, "Language Name: %s\n"},
        };
        for (const TextSetting& name : names) {
            if (ReadTextAttribute(*config, name.attribute, *name.value))
                DebugLog(name.logLine, name.value->c_str());
        }

        struct IntSetting {
            const char* attribute;
            int* value;
            const char* logLine;
        };
        const IntSetting numbers[] = {
            {"Monitor", &workMonitor, "Monitoring status: %d\n"},
            {"ShowTray", &workShowTray, "Showing tray icon status: %d\n"},
            {"IPCAlertStatus", &workIpcAlert, "IPC alert status: %d\n"},
            {"HTTPPort", &workHttpPort, "HTTP port value: %d\n"},
            {"HTTPSPort", &workHttpsPort, "HTTPS port value: %d\n"},
        };
        for (const IntSetting& number : numbers) {
            if (ReadIntAttribute(*config, number.attribute, *number.value))
                DebugLog(number.logLine, *number.value);
        }

        // Only a branding file that names no protocol sends us to the web console
        // configuration file; an empty WCProtocol counts as naming one.
        if (ReadTextAttribute(*config, "WCProtocol", workProtocol)) {
            DebugLog("Webconsole protocol: %s\n", workProtocol.c_str());
            readWebConsole = false;
        } else {
            readWebConsole = true;
        }

        if (ReadIntAttribute(*config, "ClientOnServer", workClientOnServer))
            DebugLog("Client On Server status from configuration file: %d\n", workClientOnServer);

        const TiXmlElement* help = ChildElement(branding, "Help");
        if (!help)
            return;
        if (ReadTextAttribute(*help, "URL", workHelp))
            DebugLog("Help URL: %s\n", workHelp.c_str());

        const TiXmlElement* colour = ChildElement(branding, "PopupWindowColor");
        if (!colour)
            return;
        ReadIntAttribute(*colour, "R", workRed);
        ReadIntAttribute(*colour, "G", workGreen);
        ReadIntAttribute(*colour, "B", workBlue);
        DebugLog("Message box color codes: Red=%d, Green=%d, Blue=%d\n", workRed, workGreen, workBlue);

        serviceName = workService;
        webServiceName = workWebService;
        processName = workProcess;
        version = workVersion;
        productName = workProduct;
        companyName = workCompany;
        language = workLanguage;
        helpUrl = workHelp;
        popupRed = workRed;
        popupGreen = workGreen;
        popupBlue = workBlue;
        debugEnabled = workDebug > 0;
        settings->monitorService = workMonitor > 0;
        settings->showTray = workShowTray > 0;
        settings->ipcAlertStatus = workIpcAlert > 0;
        settings->httpPort = workHttpPort;
        settings->httpsPort = workHttpsPort;
        settings->webConsoleProtocol = workProtocol;
        settings->clientOnServer = workClientOnServer > 0;

        DebugLog("Message title: %s\n", (workService + " " + workVersion).c_str());
        DebugLog("Loading custom messages for language:%s ...\n", language.c_str());
        ReadMessageTexts(*root);
    }

    int workStartModule = 602;
    if (sources.moduleConfig(document)) {
        DebugLog("Loading KV configuration file.\n");
        const TiXmlElement* root = ChildElement(&document, "Kelvane");
        const TiXmlElement* configuration = ChildElement(root, "Configuration");
        const TiXmlElement* module = ChildElement(configuration, "Module");
        if (!module)
            return;
        ReadIntAttribute(*module, "StartModule", workStartModule);
        DebugLog("Starting module type:%d.\n", workStartModule);
    }
    settings->startModule = workStartModule;

    if (!readWebConsole)
        return;
    std::vector<std::string> lines;
    if (!sources.webConsole(lines)) {
        DebugLog("Failed to load webconsole configuration file.\n");
        return;
    }
    DebugLog("Loading and parsing webconsole configuration file.\n");
    std::string key, value;
    for (const std::string& line : lines) {
        SplitConfigLine(line, key, value);
        if (key == "webconsoleport") {
            workHttpPort = ParseLenientInt(value);
            DebugLog("Webconsole port=%d.\n", workHttpPort);
        } else if (key == "browserprotocol") {
            workProtocol = value;
            DebugLog("Browser protocol=%s.\n", workProtocol.c_str());
        } else if (key == "HTTPSPort") {
            workHttpsPort = ParseLenientInt(value);
            DebugLog("Secure webconsole port=%d.\n", workHttpsPort);
        } else if (key == "IPCAlerts") {
            workIpcAlert = ParseLenientInt(value);
            DebugLog("Alert message status=%d.\n", workIpcAlert);
        }
    }
    if (workHttpPort > 0)
        settings->httpPort = workHttpPort;
    if (workHttpsPort > 0)
        settings->httpsPort = workHttpsPort;
    if (!workProtocol.empty())
        settings->webConsoleProtocol = workProtocol;
    if (workIpcAlert >= 0)
        settings->ipcAlertStatus = workIpcAlert > 0;
}

void KVCustomMessages::ReadMessageTexts(const TiXmlElement& root)
{
    // From the first Messages element on, every following element takes part
    // when its Language matches, whatever the element is called; each one that
    // does starts the table afresh, so the last match decides.
    for (const TiXmlElement* block = root.FirstChildElement("Messages"); block;
         block = block->NextSiblingElement()) {
        const char* blockLanguage = block->Attribute("Language");
        if (!blockLanguage || language != blockLanguage)
            continue;
        messages.clear();
        DebugLog("%s language's messages found.\n", language.c_str());

        for (const TiXmlElement* entry = block->FirstChildElement("Message"); entry;
             entry = entry->NextSiblingElement()) {
            int id = -1;
            ReadIntAttribute(*entry, "ID", id);
            std::string text;
            ReadTextAttribute(*entry, "Text", text);
            if (text.empty()) {
                const TiXmlNode* first = entry->FirstChild();
                const TiXmlText* content = first ? first->ToText() : nullptr;
                // Folded here rather than by TinyXML's process-wide condensing
                // switch, so the result does not depend on who set it last.
                if (content)
                    text = FoldWhiteSpace(std::string(content->ValueTStr().c_str(), content->ValueTStr().length()));
            }
            DebugLog("!!!! Message ID %d and message [%s] inserted in message table.\n", id, text.c_str());
            if (id >= 0 && !text.empty())
                messages.insert(std::make_pair(id, text));
        }
    }
}
