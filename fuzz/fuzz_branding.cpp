// The three configuration files through the loader, from bytes: the branding
// file, the module configuration file and the web console configuration file,
// then the catalogue lookups over what was loaded, and the alert-setting
// rewrite of the branding file read back in.
//
// Input: branding XML, marker line, module XML, marker line, web console text
// (see FuzzSupport.h). A missing part is a file that cannot be read.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "FuzzSupport.h"
#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"
#include "control/AlertStatusText.h"

namespace {

const char kDebugLog[] = "KVTray_Debug.txt";

const std::string* PartOrNull(const std::vector<std::string>& parts, size_t index)
{
    return index < parts.size() ? &parts[index] : nullptr;
}

// The loaded table's IDs and the range of the built-in texts, with the IDs
// around them that have none.
void CheckLookups(KVCustomMessages& loaded)
{
    for (const auto& entry : loaded.GetMessageTable()) {
        FUZZ_CHECK(entry.first >= 0);
        FUZZ_CHECK(!entry.second.empty());
        std::string text;
        FUZZ_CHECK(loaded.GetMessage(entry.first, text));
        // Every "/n" mark has become a line break; none can survive expansion.
        FUZZ_CHECK(text.find("/n") == std::string::npos);
    }
    for (int id = -1; id <= 610; id = id == 50 ? 600 : id + 1) {
        std::string text;
        const bool known = loaded.GetMessage(id, text);
        if (!known)
            FUZZ_CHECK(text.empty());
        FUZZ_CHECK(text.find("/n") == std::string::npos);
    }
}

bool SameBranding(KVCustomMessages& a, KVCustomMessages& b)
{
    const TraySettings& sa = a.GetSettings();
    const TraySettings& sb = b.GetSettings();
    return a.GetServiceName() == b.GetServiceName() && a.GetWebServiceName() == b.GetWebServiceName() &&
           a.GetProcessName() == b.GetProcessName() && a.GetProductName() == b.GetProductName() &&
           a.GetCompanyName() == b.GetCompanyName() && a.GetVersion() == b.GetVersion() &&
           a.GetLanguage() == b.GetLanguage() && a.GetHelpUrl() == b.GetHelpUrl() &&
           a.GetPopupRed() == b.GetPopupRed() && a.GetPopupGreen() == b.GetPopupGreen() &&
           a.GetPopupBlue() == b.GetPopupBlue() && a.IsDebugEnabled() == b.IsDebugEnabled() &&
           a.GetMessageTable() == b.GetMessageTable() && sa.httpPort == sb.httpPort &&
           sa.httpsPort == sb.httpsPort && sa.webConsoleProtocol == sb.webConsoleProtocol &&
           sa.monitorService == sb.monitorService && sa.showTray == sb.showTray &&
           sa.clientOnServer == sb.clientOnServer && sa.startModule == sb.startModule;
}

// The element path that makes the loader store the branding file's values.
bool IsCompleteBranding(const TiXmlDocument& document)
{
    const TiXmlElement* root = document.FirstChildElement("Kelvane");
    const TiXmlElement* branding = root ? root->FirstChildElement("Branding") : nullptr;
    return branding && branding->FirstChildElement("Config") && branding->FirstChildElement("Help") &&
           branding->FirstChildElement("PopupWindowColor");
}

// How deep the document's elements nest, how many elements it has and the
// most attributes of one, counted without recursion.
struct BuiltShape {
    size_t depth = 0, elements = 0, mostAttributes = 0;
};
BuiltShape ElementShape(const TiXmlNode& top)
{
    BuiltShape shape;
    std::vector<std::pair<const TiXmlNode*, size_t>> pending{{&top, 0}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        shape.depth = std::max(shape.depth, depth);
        for (const TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement()) {
            ++shape.elements;
            size_t attributes = 0;
            for (const TiXmlAttribute* a = child->FirstAttribute(); a; a = a->Next())
                ++attributes;
            shape.mostAttributes = std::max(shape.mostAttributes, attributes);
            pending.emplace_back(child, depth + 1);
        }
    }
    return shape;
}
size_t ElementDepth(const TiXmlNode& top)
{
    return ElementShape(top).depth;
}

// The nesting scan that keeps deep documents away from TinyXML's recursion
// must never count fewer levels than TinyXML then builds, broken documents
// included (TinyXML keeps what it read up to the fault).
void CheckNesting(const std::string& xml)
{
    TiXmlDocument document;
    ParseXmlText(document, xml);
    const size_t scanned = XmlNestingDepth(xml);
    const size_t built = ElementDepth(document);
    if (scanned > kMaxXmlNesting)
        FUZZ_CHECK(built == 0);
    else
        FUZZ_CHECK(built <= scanned);
    // Likewise the tag and attribute counts that keep TinyXML's quadratic
    // attribute check and its node count bounded.
    const XmlShape shape = ScanXmlShape(xml);
    const BuiltShape nodes = ElementShape(document);
    FUZZ_CHECK(nodes.elements <= shape.tags);
    FUZZ_CHECK(nodes.mostAttributes <= shape.mostAttributes);
    if (!IsXmlShapeAccepted(shape))
        FUZZ_CHECK(nodes.elements == 0);
}

// TinyXML prints the values of an XML declaration without escaping them, so a
// declaration such as <?xml version='"'?> comes back unreadable. Known, and
// left alone: no configuration file has one.
class QuotedDeclarationFinder : public TiXmlVisitor {
public:
    bool Visit(const TiXmlDeclaration& declaration) override
    {
        for (const char* value : {declaration.Version(), declaration.Encoding(), declaration.Standalone()})
            found = found || std::string(value).find('"') != std::string::npos;
        return true;
    }
    bool found = false;
};

// Switching popups off or on rewrites the branding file through TinyXML's own
// printer; read back, it must give the same branding with the new setting.
void CheckAlertRewrite(const std::string& brandingXml, bool enabled)
{
    TiXmlDocument document;
    if (!ParseXmlText(document, brandingXml))
        return;
    if (SetBrandingAlertStatus(document, enabled) != BrandingAlertUpdate::Updated)
        return;
    QuotedDeclarationFinder quoted;
    document.Accept(&quoted);
    if (quoted.found)
        return;

    char* saved = nullptr;
    size_t savedSize = 0;
    std::FILE* memory = ::open_memstream(&saved, &savedSize);
    FUZZ_CHECK(memory != nullptr);
    document.SaveFile(memory);
    std::fclose(memory);
    const std::string rewritten(saved, savedSize);
    std::free(saved);

    KVCustomMessages before;
    before.LoadMessagesFromText(&brandingXml, nullptr, nullptr);
    KVCustomMessages after;
    after.LoadMessagesFromText(&rewritten, nullptr, nullptr);
    FUZZ_CHECK(SameBranding(before, after));
    if (IsCompleteBranding(document))
        FUZZ_CHECK(after.GetSettings().ipcAlertStatus == enabled);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::EnterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = fuzz::SplitParts(data, size, 3);
    const std::string* branding = PartOrNull(parts, 0);
    const std::string* module = PartOrNull(parts, 1);
    const std::string* webConsole = PartOrNull(parts, 2);

    std::remove(kDebugLog);
    {
        KVCustomMessages loaded;
        loaded.LoadMessagesFromText(branding, module, webConsole);

        // The log stays untouched unless the branding file switched it on.
        if (!loaded.IsDebugEnabled())
            FUZZ_CHECK(!fuzz::FileExists(kDebugLog));

        // Without a branding file the built-in values hold and the web console
        // configuration file is not read.
        if (!branding) {
            const TraySettings& s = loaded.GetSettings();
            FUZZ_CHECK(loaded.GetServiceName() == "Kelvane");
            FUZZ_CHECK(loaded.GetMessageTable().empty());
            FUZZ_CHECK(s.httpPort == 6060 && s.httpsPort == 6061);
            FUZZ_CHECK(s.ipcAlertStatus && s.webConsoleProtocol.empty());
        }
        CheckLookups(loaded);
    }
    std::remove(kDebugLog);

    for (const std::string* xml : {branding, module}) {
        if (xml)
            CheckNesting(*xml);
    }
    if (branding)
        CheckAlertRewrite(*branding, (size & 1) != 0);
    std::remove(kDebugLog);
    return 0;
}
