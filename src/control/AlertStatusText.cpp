#include "control/AlertStatusText.h"

#include <tinyxml.h>

#include "branding/ConfigText.h"

BrandingAlertUpdate SetBrandingAlertStatus(TiXmlDocument& document, bool enabled, bool add)
{
    TiXmlElement* root = document.FirstChildElement("Kelvane");
    if (!root) return BrandingAlertUpdate::NoRoot;
    TiXmlElement* branding = root->FirstChildElement("Branding");
    if (!branding) return BrandingAlertUpdate::NoBranding;
    TiXmlElement* config = branding->FirstChildElement("Config");
    if (!config) return BrandingAlertUpdate::NoConfig;
    if (!add && !config->Attribute("IPCAlertStatus")) return BrandingAlertUpdate::NoAttribute;
    config->SetAttribute("IPCAlertStatus", enabled ? 1 : 0);
    return BrandingAlertUpdate::Updated;
}

std::string RewriteAlertLines(const std::vector<std::string>& lines, bool enabled, std::vector<int>* oldValues)
{
    std::string content;
    std::string key;
    std::string value;
    for (const std::string& line : lines) {
        SplitConfigLine(line, key, value);
        if (key == "IPCAlerts") {
            // The old value as atoi would read it; only ever written to the log.
            if (oldValues) oldValues->push_back(line.find('=') == std::string::npos ? 0 : ParseLenientInt(value));
            continue;
        }
        content += line;
        content += '\n';
    }
    content += enabled ? "IPCAlerts=1\n" : "IPCAlerts=0\n";
    return content;
}
