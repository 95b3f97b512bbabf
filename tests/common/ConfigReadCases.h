#pragma once
// Configuration reads whose results must not depend on how the XML parser was
// built: the native tests run it in its standard-library string mode, the
// Windows builds in its own string mode. The same cases, with the same
// expected values, run in both test programs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "branding/KVCustomMessages.h"

namespace config_read_cases {

struct ConfigReadCase {
    const char* name;
    std::string configAttributes;  // of the branding file's Config element
    std::string messages;          // Messages blocks after the Branding element
    std::string product, process, language;
    int httpPort;
    std::map<int, std::string> table;
};

inline std::string BrandingText(const ConfigReadCase& c)
{
    return "<?xml version=\"1.0\"?>\r\n<Kelvane>\r\n  <Branding>\r\n    <Config " + c.configAttributes +
           "/>\r\n    <Help URL=\"\"/>\r\n    <PopupWindowColor R=\"1\" G=\"2\" B=\"3\"/>\r\n  </Branding>\r\n" +
           c.messages + "</Kelvane>\r\n";
}

inline std::vector<ConfigReadCase> ConfigReadCases()
{
    // A Config element without the attribute leaves the setting empty.
    const std::string product, process, language;
    return {
        {"every entity form in attribute values",
         "KVProductName=\"A &amp; B &lt;&gt; &quot;q&quot; &apos;s&apos; &#x41;&#66; caf&#xE9; &#x20AC;\" "
         "KVProcessName=\"K&#x61;lv.exe\" KVLanguage=\"English\" HTTPPort=\"&#56;0&#x38;0\"",
         "", "A & B <> \"q\" 's' AB caf\xC3\xA9 \xE2\x82\xAC", "Kalv.exe", "English", 8080, {}},
        {"empty values are values", "KVProductName=\"\" KVLanguage=\"\"",
         "<Messages Language=\"\"><Message ID=\"1\" Text=\"\"/><Message ID=\"2\" Text=\"two\"/></Messages>", "",
         process, "", 0, {{2, "two"}}},
        // A character reference to zero ends the value where it stands, in
        // both modes alike: names and paths are cut there, and a language
        // name with one matches the language before it.
        {"a zero character reference ends the value",
         "KVProductName=\"Pro&#0;d\" KVProcessName=\"Kelvane.exe&#x0;.bak\" KVLanguage=\"Deutsch\"",
         "<Messages Language=\"Deutsch&#0;x\"><Message ID=\"3\" Text=\"drei&#0;vier\"/>"
         "<Message ID=\"4\">f&#0;\xC3\xBC"
         "nf</Message></Messages>",
         "Pro", "Kelvane.exe", "Deutsch", 0, {{3, "drei"}, {4, std::string("f\0\xC3\xBCnf", 6)}}},
        {"text content folded, attribute text kept as written", "KVLanguage=\"English\"",
         "<Messages Language=\"English\">\r\n"
         "  <Message ID=\"5\">\r\n   two\r\n\t words &#x20; &amp;  more \r\n</Message>\r\n"
         "  <Message ID=\"6\" Text=\"  kept\r\n as\tis \"/>\r\n"
         "  <Message ID=\"7\"><![CDATA[ raw  <text> ]]></Message>\r\n"
         "</Messages>\r\n",
         product, process, "English", 0,
         {{5, "two words & more"}, {6, "  kept\n as\tis "}, {7, "raw <text>"}}},
        {"one table of many languages, the configured one taken", "KVLanguage=\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\"",
         "<Messages Language=\"English\"><Message ID=\"1\" Text=\"One\"/></Messages>"
         "<Messages Language=\"Deutsch\"><Message ID=\"1\" Text=\"Eins\"/></Messages>"
         "<Messages Language=\"&#x65E5;&#x672C;&#x8A9E;\"><Message ID=\"1\" Text=\"\xE4\xB8\x80\"/>"
         "<Message ID=\"2\">&#x4E8C;</Message></Messages>"
         "<Messages Language=\"Fran\xC3\xA7" "ais\"><Message ID=\"1\" Text=\"Un\"/></Messages>",
         product, process, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0, {{1, "\xE4\xB8\x80"}, {2, "\xE4\xBA\x8C"}}},
    };
}

// Each case read by the loader of the build it runs in, checked against the
// values that every build must read.
inline void ExpectEveryCaseRead()
{
    for (const ConfigReadCase& c : ConfigReadCases()) {
        SCOPED_TRACE(c.name);
        const std::string xml = BrandingText(c);
        KVCustomMessages k;
        k.LoadMessagesFromText(&xml, nullptr, nullptr);
        EXPECT_EQ(k.GetProductName(), c.product);
        EXPECT_EQ(k.GetProcessName(), c.process);
        EXPECT_EQ(k.GetLanguage(), c.language);
        EXPECT_EQ(k.GetSettings().httpPort, c.httpPort);
        EXPECT_EQ(k.GetMessageTable(), c.table);
    }
}

}  // namespace config_read_cases
