#pragma once
// The two rewrites that store the alert setting: the IPCAlertStatus attribute of
// the branding file, and the IPCAlerts line of the web console configuration
// file. Portable: no Windows headers; the files themselves are handled by
// AlertStatus.cpp.
#include <string>
#include <vector>

class TiXmlDocument;

// How far the branding document's element path Kelvane / Branding / Config /
// IPCAlertStatus reached.
enum class BrandingAlertUpdate { NoRoot, NoBranding, NoConfig, NoAttribute, Updated };

// Sets the IPCAlertStatus attribute of Config to 1 or 0 when the element path
// and the attribute exist; the attribute is added only when add is true (where
// the branding file is the one place a start would read the setting).
BrandingAlertUpdate SetBrandingAlertStatus(TiXmlDocument& document, bool enabled, bool add = false);

// The new content of the web console configuration file: every line whose key
// (the text before its first "=") is not exactly "IPCAlerts", in order, then
// "IPCAlerts=1" or "IPCAlerts=0"; each line ends with "\n". The values of the
// dropped lines are added to oldValues when it is given.
std::string RewriteAlertLines(const std::vector<std::string>& lines, bool enabled,
                              std::vector<int>* oldValues = nullptr);
