// The rewrites of the alert setting (branding attribute and configuration
// line) and the progress file of an update.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "control/AlertStatusText.h"
#include "control/ProgressFile.h"

namespace {

using Lines = std::vector<std::string>;

TEST(ControlAlertLines, OldLineMovesToTheEndWithTheNewValue)
{
    std::vector<int> old;
    EXPECT_EQ(RewriteAlertLines({"webconsoleport=6060", "IPCAlerts=1", "HTTPSPort=6061"}, false, &old),
              "webconsoleport=6060\nHTTPSPort=6061\nIPCAlerts=0\n");
    EXPECT_EQ(old, std::vector<int>{1});
}

TEST(ControlAlertLines, EveryIpcAlertsLineGoesOtherKeysStay)
{
    struct Case {
        Lines lines;
        bool enabled;
        std::string expected;
        std::vector<int> old;
    } cases[] = {
        {{"IPCAlerts=0", "a=1", "IPCAlerts=7"}, true, "a=1\nIPCAlerts=1\n", {0, 7}},
        // Keys match exactly: other case and blanks around "=" are other keys.
        {{"ipcalerts=1", "IPCAlerts =1", " IPCAlerts=1"}, false, "ipcalerts=1\nIPCAlerts =1\n IPCAlerts=1\nIPCAlerts=0\n", {}},
        // Empty lines are kept in place; a value after the first "=" may hold another "=".
        {{"", "IPCAlerts=1=2", "", "x"}, false, "\n\nx\nIPCAlerts=0\n", {1}},
        // A line that is only the key has no number.
        {{"IPCAlerts"}, true, "IPCAlerts=1\n", {0}},
        {{"IPCAlerts=yes"}, true, "IPCAlerts=1\n", {0}},
        {{}, true, "IPCAlerts=1\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> old;
        EXPECT_EQ(RewriteAlertLines(c.lines, c.enabled, &old), c.expected);
        EXPECT_EQ(old, c.old) << c.expected;
    }
}

std::string Printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

TEST(ControlBrandingAlert, AttributeIsSetOnlyWhereTheWholePathExists)
{
    struct Case {
        const char* xml;
        BrandingAlertUpdate result;
    } cases[] = {
        {"<Other/>", BrandingAlertUpdate::NoRoot},
        {"<Kelvane><Messages/></Kelvane>", BrandingAlertUpdate::NoBranding},
        {"<Kelvane><Branding><Help/></Branding></Kelvane>", BrandingAlertUpdate::NoConfig},
        {"<Kelvane><Branding><Config Debug=\"1\" ipcalertstatus=\"1\"/></Branding></Kelvane>",
         BrandingAlertUpdate::NoAttribute},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        document.Parse(c.xml);
        const std::string before = Printed(document);
        EXPECT_EQ(SetBrandingAlertStatus(document, false), c.result) << c.xml;
        EXPECT_EQ(Printed(document), before) << "the attribute must never be added";
    }
}

TEST(ControlBrandingAlert, ExistingAttributeTakesTheNewValueInPlace)
{
    TiXmlDocument document;
    document.Parse(
        "<Kelvane><Messages/><Branding><Help URL=\"\"/><Config Monitor=\"1\" IPCAlertStatus=\"1\" "
        "HTTPPort=\"6060\"/><Config IPCAlertStatus=\"1\"/></Branding></Kelvane>");
    ASSERT_EQ(SetBrandingAlertStatus(document, false), BrandingAlertUpdate::Updated);
    const TiXmlElement* config =
        document.FirstChildElement("Kelvane")->FirstChildElement("Branding")->FirstChildElement("Config");
    EXPECT_STREQ(config->Attribute("IPCAlertStatus"), "0");
    EXPECT_STREQ(config->Attribute("HTTPPort"), "6060");
    // Only the first Config counts.
    EXPECT_STREQ(config->NextSiblingElement("Config")->Attribute("IPCAlertStatus"), "1");
    ASSERT_EQ(SetBrandingAlertStatus(document, true), BrandingAlertUpdate::Updated);
    EXPECT_STREQ(config->Attribute("IPCAlertStatus"), "1");
}

// Where the branding file is the setting's only home the attribute is added,
// after the others, and only to a Config the path reaches.
TEST(ControlBrandingAlert, AttributeIsAddedOnlyWhenAskedTo)
{
    TiXmlDocument document;
    document.Parse("<Kelvane><Branding><Config Debug=\"1\" WCProtocol=\"https\"/></Branding></Kelvane>");
    ASSERT_EQ(SetBrandingAlertStatus(document, true, true), BrandingAlertUpdate::Updated);
    const TiXmlElement* config =
        document.FirstChildElement("Kelvane")->FirstChildElement("Branding")->FirstChildElement("Config");
    EXPECT_STREQ(config->Attribute("IPCAlertStatus"), "1");
    EXPECT_STREQ(config->FirstAttribute()->Name(), "Debug");
    TiXmlDocument noConfig;
    noConfig.Parse("<Kelvane><Branding/></Kelvane>");
    EXPECT_EQ(SetBrandingAlertStatus(noConfig, true, true), BrandingAlertUpdate::NoConfig);
}

TEST(ControlProgressFile, UpdaterIsTheSecondLinesFileName)
{
    const struct {
        const char* content;
        const char* name;
    } cases[] = {
        {"Upgrade\nD:\\Temp\\Update\\setup.exe\n", "setup.exe"},
        {"Upgrade\r\nD:\\Temp\\Update\\setup.exe\r\nthird\r\n", "setup.exe"},
        {"Upgrade\nD:\\Temp\\Update\\setup.exe", "setup.exe"},
        // Without a backslash the whole line is the name.
        {"Upgrade\nsetup.exe\n", "setup.exe"},
        {"Upgrade\nC:\\Program Files\\My Updater.exe\n", "My Updater.exe"},
        // Fewer than two lines, or a folder: no name, which matches no process.
        {"Upgrade\n", ""},
        {"Upgrade", ""},
        {"", ""},
        {"Upgrade\nD:\\Temp\\\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UpdaterNameFromProgress(c.content), c.name) << c.content;
}

TEST(ControlProgressFile, OnlyTheFirstTwoLinesAreReadEachCut)
{
    const std::string huge(8 * 1024 * 1024, 'x');
    const std::string cut(4096, 'x');
    const struct {
        const char* name;
        std::string content, start, updater;
    } cases[] = {
        {"short lines", "Upgrade\nD:\\T\\setup.exe\nthird\n", "Upgrade\nD:\\T\\setup.exe\n", "setup.exe"},
        {"huge first line", huge + "\nD:\\T\\setup.exe\n" + huge, cut + "\nD:\\T\\setup.exe\n", "setup.exe"},
        {"huge second line", "Upgrade\nD:\\T\\" + huge + "\nthird\n", "Upgrade\nD:\\T\\" + cut.substr(5) + "\n",
         cut.substr(5)},
        {"one huge line", huge, cut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        std::fwrite(c.content.data(), 1, c.content.size(), file);
        std::rewind(file);
        const std::string start = ReadProgressStart(file);
        std::fclose(file);
        EXPECT_TRUE(start == c.start) << start.size() << " bytes";
        EXPECT_EQ(UpdaterNameFromProgress(start), c.updater);
    }
}

}  // namespace
