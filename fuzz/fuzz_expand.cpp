// Placeholder expansion with configured names and an extra map, and the
// catalogue lookup built on it.
//
// Input, parts separated by the marker line (FuzzSupport.h): the text, then the
// seven names (service, web service, process, product, company, version,
// language) and then key, value, key, value ... of the extra map. The names
// reach the object the way they do in the program: as attributes of a branding
// file read by the loader.
#include <map>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "FuzzSupport.h"
#include "branding/KVCustomMessages.h"

namespace {

const char* const kNameAttributes[] = {"KVServiceName", "KVWebServiceName", "KVProcessName", "KVProductName",
                                       "KVCompanyName", "KVVersion",        "KVLanguage"};
constexpr size_t kNames = sizeof(kNameAttributes) / sizeof(kNameAttributes[0]);

std::string BrandingWithNames(const std::vector<std::string>& parts)
{
    TiXmlDocument document;
    auto* root = new TiXmlElement("Kelvane");
    document.LinkEndChild(root);
    auto* branding = new TiXmlElement("Branding");
    root->LinkEndChild(branding);
    auto* config = new TiXmlElement("Config");
    branding->LinkEndChild(config);
    for (size_t i = 0; i < kNames && i + 1 < parts.size(); ++i)
        config->SetAttribute(kNameAttributes[i], parts[i + 1]);
    branding->LinkEndChild(new TiXmlElement("Help"));
    branding->LinkEndChild(new TiXmlElement("PopupWindowColor"));
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// A byte that occurs in neither text, if there is one.
bool UnusedByte(const std::string& a, const std::string& b, char& unused)
{
    bool seen[256] = {};
    for (unsigned char c : a)
        seen[c] = true;
    for (unsigned char c : b)
        seen[c] = true;
    for (int c = 1; c < 256; ++c) {
        if (!seen[c]) {
            unused = static_cast<char>(c);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::EnterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = fuzz::SplitParts(data, size, 64);
    const std::string& text = parts[0];

    KVCustomMessages names;
    const std::string branding = BrandingWithNames(parts);
    names.LoadMessagesFromText(&branding, nullptr, nullptr);

    std::map<std::string, std::string> extra;
    for (size_t i = 1 + kNames; i + 1 < parts.size(); i += 2)
        extra[parts[i]] = parts[i + 1];

    const std::string plain = names.ExpandPlaceholders(text);
    // However the names nest placeholders, the text stays bounded.
    FUZZ_CHECK(plain.size() <= KVCustomMessages::kMaxExpandedLength);
    // Every "/n" mark is a line break afterwards, whatever the names held.
    FUZZ_CHECK(plain.find("/n") == std::string::npos);
    // A text without placeholders or marks comes back as it was.
    if (text.find('$') == std::string::npos && text.find("/n") == std::string::npos)
        FUZZ_CHECK(plain == text.substr(0, KVCustomMessages::kMaxExpandedLength));

    const std::string withExtra = names.ExpandPlaceholders(text, &extra);
    FUZZ_CHECK(withExtra.size() <= KVCustomMessages::kMaxExpandedLength);
    // The extra replacements run last: keys that the expanded text does not
    // hold change nothing.
    bool anyKeyPresent = false;
    for (const auto& replacement : extra)
        anyKeyPresent = anyKeyPresent || (!replacement.first.empty() && plain.find(replacement.first) != std::string::npos);
    if (!anyKeyPresent)
        FUZZ_CHECK(withExtra == plain);

    // ReplaceAll replaces without overlap from left to right and never rescans
    // what it inserted: swapping each token for a byte the text lacks and back
    // restores the text.
    for (const auto& replacement : extra) {
        const std::string& token = replacement.first;
        FUZZ_CHECK(KVCustomMessages::ReplaceAll(text, token, token) == text);
        char marker;
        if (!token.empty() && UnusedByte(text, token, marker)) {
            const std::string there = KVCustomMessages::ReplaceAll(text, token, std::string(1, marker));
            FUZZ_CHECK(KVCustomMessages::ReplaceAll(there, std::string(1, marker), token) == text);
        }
    }

    // The lookup expands loaded and built-in texts alike.
    std::string looked;
    FUZZ_CHECK(names.GetMessage(38, looked));
    FUZZ_CHECK(looked.size() <= KVCustomMessages::kMaxExpandedLength);
    FUZZ_CHECK(looked.find("/n") == std::string::npos);
    return 0;
}
