// The debug log: switched by the branding file, appended line by line.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "BrandingTestFolder.h"
#include "branding/KVCustomMessages.h"

namespace kvbranding_test {
namespace {

class DebugLogFile : public ::testing::Test {
protected:
    // Loads the conf folder as it stands, then a few lookups that log.
    void LoadAndLookUp()
    {
        k.LoadMessages();
        std::string text;
        k.GetMessage(1, text);
        k.GetMessage(47, text);
        k.DebugLog("%s=%d\n", "value", 3);
    }
    HomeFolder home;
    KVCustomMessages k;
};

TEST_F(DebugLogFile, NothingIsWrittenUnlessDebugIsAboveZero)
{
    for (const char* attributes : {"", "Debug=\"0\"", "Debug=\"-1\"", "Debug=\"on\""}) {
        home.Write(kBrandingFile, BrandingXml(attributes));
        KVCustomMessages off;
        off.LoadMessages();
        std::string text;
        off.GetMessage(1, text);
        off.DebugLog("line\n");
        EXPECT_FALSE(off.IsDebugEnabled()) << attributes;
        EXPECT_FALSE(home.Exists(kDebugLogFile)) << attributes;
    }
}

TEST_F(DebugLogFile, NothingIsWrittenWithoutBrandingFile)
{
    home.Write(kWebConsoleFile, "IPCAlerts=1\n");
    LoadAndLookUp();
    EXPECT_FALSE(home.Exists(kDebugLogFile));
}

TEST_F(DebugLogFile, RepresentativeLoadWritesLinesInOrder)
{
    home.Write(kBrandingFile,
               "<?xml version=\"1.0\"?>\n"
               "<Kelvane>\n"
               "  <Messages Language=\"Deutsch\"><Message ID=\"1\" Text=\"Start\"/></Messages>\n"
               "  <Messages Language=\"English\">\n"
               "    <Message ID=\"1\" Text=\"Begin $PRODUCT_NAME\"/>\n"
               "    <Message ID=\"1\" Text=\"Ignored\"/>\n"
               "    <Message Text=\"No id\"/>\n"
               "  </Messages>\n"
               "  <Branding>\n"
               "    <Config Debug=\"1\" KVServiceName=\"Svc\" KVWebServiceName=\"WebSvc\" KVProductName=\"Prod\""
               " KVCompanyName=\"Co\" KVProcessName=\"prod.exe\" KVVersion=\"4.0\" KVLanguage=\"English\""
               " Monitor=\"yes\" ShowTray=\"0\" IPCAlertStatus=\"1\" HTTPPort=\"7000\" HTTPSPort=\"7001\""
               " ClientOnServer=\"1\"/>\n"
               "    <Help URL=\"http://help.example/\"/>\n"
               "    <PopupWindowColor R=\"1\" G=\"x\" B=\"3\"/>\n"
               "  </Branding>\n"
               "</Kelvane>\n");
    home.Write(kModuleFile, ModuleXml("603"));
    home.Write(kWebConsoleFile, "webconsoleport=8080\r\nbrowserprotocol=https\r\nHTTPSPort=8443\r\nother=1\r\n"
                                "IPCAlerts=0\r\n");
    LoadAndLookUp();
    EXPECT_EQ(home.Read(kDebugLogFile),
              "Service Name: Svc\n"
              "Web Service Name: WebSvc\n"
              "Product Name: Prod\n"
              "Company Name: Co\n"
              "Process Name: prod.exe\n"
              "Version: 4.0\n"
              "Language Name: English\n"
              "Monitoring status: 1\n"
              "Showing tray icon status: 0\n"
              "IPC alert status: 1\n"
              "HTTP port value: 7000\n"
              "HTTPS port value: 7001\n"
              "Client On Server status from configuration file: 1\n"
              "Help URL: http://help.example/\n"
              "Message box color codes: Red=1, Green=24, Blue=3\n"
              "Message title: Svc 4.0\n"
              "Loading custom messages for language:English ...\n"
              "English language's messages found.\n"
              "!!!! Message ID 1 and message [Begin $PRODUCT_NAME] inserted in message table.\n"
              "!!!! Message ID 1 and message [Ignored] inserted in message table.\n"
              "!!!! Message ID -1 and message [No id] inserted in message table.\n"
              "Loading KV configuration file.\n"
              "Starting module type:603.\n"
              "Loading and parsing webconsole configuration file.\n"
              "Webconsole port=8080.\n"
              "Browser protocol=https.\n"
              "Secure webconsole port=8443.\n"
              "Alert message status=0.\n"
              "####The message ID 1 found. The message is: Begin $PRODUCT_NAME\n"
              "@@@@The message ID 47 NOT found. The default message is: \n"
              "value=3\n");
}

TEST_F(DebugLogFile, ConfigLinesAreLoggedEvenWhenHelpIsMissing)
{
    home.Write(kBrandingFile, "<Kelvane><Branding><Config Debug=\"1\" KVServiceName=\"S\" WCProtocol=\"\"/>"
                              "</Branding></Kelvane>");
    home.Write(kModuleFile, ModuleXml("601"));
    LoadAndLookUp();
    EXPECT_EQ(home.Read(kDebugLogFile),
              "Service Name: S\n"
              "Webconsole protocol: \n"
              "@@@@The message ID 1 NOT found. The default message is: Start $PRODUCT_NAME\n"
              "@@@@The message ID 47 NOT found. The default message is: \n"
              "value=3\n");
}

TEST_F(DebugLogFile, MissingWebConsoleFileIsLogged)
{
    home.Write(kBrandingFile, BrandingXml("Debug=\"1\""));
    k.LoadMessages();
    EXPECT_EQ(home.Read(kDebugLogFile),
              "Help URL: \n"
              "Message box color codes: Red=172, Green=24, Blue=32\n"
              "Message title:  \n"
              "Loading custom messages for language: ...\n"
              "Failed to load webconsole configuration file.\n");
}

TEST_F(DebugLogFile, ModuleFileWithoutModuleEndsTheLog)
{
    home.Write(kBrandingFile, BrandingXml("Debug=\"1\" KVLanguage=\"English\""));
    home.Write(kModuleFile, "<Kelvane><Configuration/></Kelvane>");
    home.Write(kWebConsoleFile, "IPCAlerts=1\n");
    k.LoadMessages();
    const std::string log = home.Read(kDebugLogFile);
    const std::string tail = "Loading KV configuration file.\n";
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(DebugLogFile, AppendsToExistingLogWithoutAddingLineEnds)
{
    const std::string loadLines = "Webconsole protocol: \n"
                                  "Help URL: \n"
                                  "Message box color codes: Red=172, Green=24, Blue=32\n"
                                  "Message title:  \n"
                                  "Loading custom messages for language: ...\n";
    home.Write(kBrandingFile, BrandingXml("Debug=\"1\" WCProtocol=\"\""));
    home.Write(kDebugLogFile, "earlier run\n");
    k.LoadMessages();
    k.DebugLog("part one, ");
    k.DebugLog("part %s\n", "two");
    KVCustomMessages nextRun;
    nextRun.LoadMessages();
    EXPECT_EQ(home.Read(kDebugLogFile), "earlier run\n" + loadLines + "part one, part two\n" + loadLines);
}

TEST_F(DebugLogFile, UnopenableLogDropsLinesSilently)
{
    // A folder in the log file's place cannot be opened for appending.
    std::filesystem::create_directory(home.Path() / kDebugLogFile);
    home.Write(kBrandingFile, BrandingXml("Debug=\"1\""));
    home.Write(kWebConsoleFile, "webconsoleport=8080\n");
    LoadAndLookUp();
    EXPECT_TRUE(k.IsDebugEnabled());
    EXPECT_EQ(k.GetSettings().httpPort, 8080);
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() / kDebugLogFile));
}

} // namespace
} // namespace kvbranding_test
