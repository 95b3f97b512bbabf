// Loading of the three configuration files into the branding object.
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "BrandingTestFolder.h"
#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"

namespace kvbranding_test {
namespace {

// Everything the loader can change, in one comparable value.
struct Loaded {
    std::string service, webService, process, version, product, company, language, help, protocol;
    int red, green, blue, httpPort, httpsPort, startModule;
    bool debug, monitor, ipcAlerts, showTray, clientOnServer;
    std::map<int, std::string> messages;

    auto Tie() const
    {
        return std::tie(service, webService, process, version, product, company, language, help, protocol, red,
                        green, blue, httpPort, httpsPort, startModule, debug, monitor, ipcAlerts, showTray,
                        clientOnServer, messages);
    }
    bool operator==(const Loaded& other) const { return Tie() == other.Tie(); }
};

void PrintTo(const Loaded& v, std::ostream* os)
{
    *os << "{service=\"" << v.service << "\" webService=\"" << v.webService << "\" process=\"" << v.process
        << "\" version=\"" << v.version << "\" product=\"" << v.product << "\" company=\"" << v.company
        << "\" language=\"" << v.language << "\" help=\"" << v.help << "\" protocol=\"" << v.protocol
        << "\" rgb=" << v.red << "/" << v.green << "/" << v.blue << " http=" << v.httpPort
        << " https=" << v.httpsPort << " module=" << v.startModule << " debug=" << v.debug
        << " monitor=" << v.monitor << " ipc=" << v.ipcAlerts << " tray=" << v.showTray
        << " cos=" << v.clientOnServer << " messages={";
    for (const auto& m : v.messages)
        *os << m.first << ":\"" << m.second << "\" ";
    *os << "}}";
}

Loaded Snapshot(KVCustomMessages& k)
{
    TraySettings& s = k.GetSettings();
    return {k.GetServiceName(), k.GetWebServiceName(), k.GetProcessName(), k.GetVersion(),
            k.GetProductName(), k.GetCompanyName(),    k.GetLanguage(),    k.GetHelpUrl(),
            s.webConsoleProtocol, k.GetPopupRed(),     k.GetPopupGreen(),  k.GetPopupBlue(),
            s.httpPort,           s.httpsPort,         s.startModule,      k.IsDebugEnabled(),
            s.monitorService,     s.ipcAlertStatus,    s.showTray,         s.clientOnServer,
            k.GetMessageTable()};
}

// The values after construction.
Loaded BuiltIn()
{
    return {"Kelvane", "Kelvane_WebServer", "Kelvane.exe", "3.5", "Kelvane", "Norrick Technologies Inc.",
            "English", "", "", 172, 24, 32, 6060, 6061, 602, false, true, true, true, false, {}};
}

// A complete branding file whose Config holds only Debug="1".
Loaded OnlyDebug()
{
    return {"", "", "", "", "", "", "", "", "", 172, 24, 32, 0, 0, 602, true, true, false, true, false, {}};
}

struct LoaderCase {
    const char* name;
    std::optional<std::string> branding;
    std::optional<std::string> moduleConfig;
    std::optional<std::string> webConsole;
    Loaded expected;
};

void PrintTo(const LoaderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case as a function so the expected values can be written as changes to a base.
template <typename Change>
Loaded With(Loaded base, Change change)
{
    change(base);
    return base;
}

// Padding attributes for Config: one more than the loader accepts on an element.
std::string ManyAttributes()
{
    std::string attributes;
    for (size_t i = 0; i < kMaxXmlAttributes; ++i)
        attributes += " X" + std::to_string(i) + "=\"\"";
    return attributes;
}

const std::string kWebConsoleOn = "webconsoleport=8080\nIPCAlerts=1\n";

std::vector<LoaderCase> LoaderCases()
{
    const std::string onlyDebug = BrandingXml("Debug=\"1\"");
    return {
        {"NoBrandingFileKeepsBuiltInValuesAndSkipsWebConsoleFile", std::nullopt, ModuleXml("601"),
         "webconsoleport=8080\nIPCAlerts=0\nbrowserprotocol=https\n",
         With(BuiltIn(), [](Loaded& e) { e.startModule = 601; })},
        {"MalformedBrandingFileCountsAsMissing", std::string("<Kelvane><Branding>"), ModuleXml("603"),
         kWebConsoleOn, With(BuiltIn(), [](Loaded& e) { e.startModule = 603; })},
        // Beyond the attribute bound: refused like a malformed file, before the parse would stall.
        {"BrandingFileWithTooManyAttributesCountsAsMissing", BrandingXml("Debug=\"1\"" + ManyAttributes()),
         ModuleXml("603"), kWebConsoleOn, With(BuiltIn(), [](Loaded& e) { e.startModule = 603; })},
        {"EmptyBrandingFileCountsAsMissing", std::string(""), std::nullopt, kWebConsoleOn, BuiltIn()},
        {"CompleteFileWithOnlyDebugEmptiesTextsAndReadsWebConsoleFile", onlyDebug, std::nullopt, kWebConsoleOn,
         With(OnlyDebug(), [](Loaded& e) {
             e.httpPort = 8080;
             e.ipcAlerts = true;
         })},
        {"CompleteFileWithOnlyDebugAndNoWebConsoleFile", onlyDebug, std::nullopt, std::nullopt, OnlyDebug()},
        {"MissingConfigChangesNothing",
         std::string("<Kelvane><Branding><Help URL=\"h\"/><PopupWindowColor R=\"1\"/></Branding></Kelvane>"),
         ModuleXml("601"), kWebConsoleOn, BuiltIn()},
        {"RootOfOtherNameChangesNothing",
         std::string("<kelvane><Branding><Config Debug=\"1\"/><Help/><PopupWindowColor/></Branding></kelvane>"),
         ModuleXml("601"), kWebConsoleOn, BuiltIn()},
        {"MissingHelpStoresOnlyDebugAndReadsNoOtherFile",
         std::string("<Kelvane><Branding><Config Debug=\"1\" KVServiceName=\"S\" Monitor=\"0\"/>"
                     "<PopupWindowColor R=\"1\"/></Branding></Kelvane>"),
         ModuleXml("601"), kWebConsoleOn, With(BuiltIn(), [](Loaded& e) { e.debug = true; })},
        {"MissingPopupColourStoresOnlyDebug",
         std::string("<Kelvane><Branding><Help URL=\"h\"/><Config Debug=\"2\" KVProductName=\"P\"/>"
                     "</Branding></Kelvane>"),
         ModuleXml("601"), kWebConsoleOn, With(BuiltIn(), [](Loaded& e) { e.debug = true; })},
        {"FullBrandingFileInAnyOrder",
         std::string("<Kelvane>\n<Branding>\n"
                     "<PopupWindowColor R=\" 10\" G=\"+20x\" B=\"-30\"/>\n"
                     "<Help URL=\"http://help.example/a b\"/>\n"
                     "<Config Debug=\"0\" KVServiceName=\"Svc\" KVWebServiceName=\"Web\" KVProductName=\"Prod &amp; Co\""
                     " KVCompanyName=\"Maker\" KVProcessName=\"p.exe\" KVVersion=\"4.1\" KVLanguage=\"Deutsch\""
                     " Monitor=\"0\" ShowTray=\"0\" IPCAlertStatus=\"1\" HTTPPort=\"7000\" HTTPSPort=\"7001\""
                     " WCProtocol=\"https\" ClientOnServer=\"1\"/>\n"
                     "</Branding>\n</Kelvane>\n"),
         ModuleXml("609"), kWebConsoleOn,
         {"Svc", "Web", "p.exe", "4.1", "Prod & Co", "Maker", "Deutsch", "http://help.example/a b", "https", 10, 20,
          -30, 7000, 7001, 609, false, false, true, false, true, {}}},
        {"TextAttributesKeepBlanksAndLineBreaks",
         BrandingXml("KVProductName=\"  two\n  lines \" KVVersion=\"\" WCProtocol=\"\""), std::nullopt,
         std::nullopt, With(OnlyDebug(), [](Loaded& e) {
             e.debug = false;
             e.product = "  two\n  lines ";
         })},
        {"PopupColourWithoutGreenKeepsDefaultGreen", BrandingXml("WCProtocol=\"x\"", "", "R=\"1\" B=\"yes\""),
         std::nullopt, std::nullopt, With(OnlyDebug(), [](Loaded& e) {
             e.debug = false;
             e.protocol = "x";
             e.red = 1;
         })},
        {"PresentEmptyWCProtocolIgnoresWebConsoleFile", BrandingXml("WCProtocol=\"\" HTTPPort=\"7000\""),
         std::nullopt, kWebConsoleOn + "browserprotocol=https\n", With(OnlyDebug(), [](Loaded& e) {
             e.debug = false;
             e.httpPort = 7000;
         })},
        {"WebConsoleFileOverridesOnlyWhatItHolds",
         BrandingXml("HTTPPort=\"7000\" HTTPSPort=\"7001\" IPCAlertStatus=\"1\""), std::nullopt,
         std::string("browserprotocol=https\r\nHTTPSPort=abc\r\nunknown=1\r\n\r\nwebconsoleport"),
         With(OnlyDebug(), [](Loaded& e) {
             e.debug = false;
             e.protocol = "https";
             e.httpPort = 7000;
             e.httpsPort = 7001;
             e.ipcAlerts = true;
         })},
        {"WebConsoleLaterLineWinsAndLastLineNeedsNoLineEnd", onlyDebug, std::nullopt,
         std::string("webconsoleport=1\nwebconsoleport= 8081tail\nHTTPSPort=9443\nIPCAlerts=0\nIPCAlerts=2"),
         With(OnlyDebug(), [](Loaded& e) {
             e.httpPort = 8081;
             e.httpsPort = 9443;
             e.ipcAlerts = true;
         })},
        {"WebConsoleEmptyIPCAlertsSwitchesPopupsOff", BrandingXml("IPCAlertStatus=\"1\""), std::nullopt,
         std::string("IPCAlerts=\n"), With(OnlyDebug(), [](Loaded& e) { e.debug = false; })},
        {"WebConsoleIPCAlertsWithoutEqualsSwitchesPopupsOff", BrandingXml("IPCAlertStatus=\"1\""), std::nullopt,
         std::string("IPCAlerts\n"), With(OnlyDebug(), [](Loaded& e) { e.debug = false; })},
        {"WebConsoleBlanksAroundEqualsMatchNoKey", onlyDebug, std::nullopt,
         std::string("IPCAlerts = 1\nwebconsoleport =8080\n browserprotocol=https\n"), OnlyDebug()},
        {"WebConsoleNegativeIPCAlertsLeavesBrandingValue", BrandingXml("IPCAlertStatus=\"1\""), std::nullopt,
         std::string("IPCAlerts=-1\n"), With(OnlyDebug(), [](Loaded& e) {
             e.debug = false;
             e.ipcAlerts = true;
         })},
        {"ModuleFileWithoutModuleKeepsDefaultAndSkipsWebConsoleFile", onlyDebug,
         std::string("<Kelvane><Configuration><Other StartModule=\"601\"/></Configuration></Kelvane>"),
         kWebConsoleOn, OnlyDebug()},
        {"ModuleFileWithoutStartModuleGives602ButGoesOn", onlyDebug,
         std::string("<Kelvane><Configuration><Module StartModule=\"server\"/></Configuration></Kelvane>"),
         kWebConsoleOn, With(OnlyDebug(), [](Loaded& e) {
             e.httpPort = 8080;
             e.ipcAlerts = true;
         })},
        {"MalformedModuleFileDoesNotStopWebConsoleStep", onlyDebug, std::string("<Kelvane>"), kWebConsoleOn,
         With(OnlyDebug(), [](Loaded& e) {
             e.httpPort = 8080;
             e.ipcAlerts = true;
         })},
        {"ModuleFileAnyNumberIsStored", onlyDebug, ModuleXml(" 1234 "), std::nullopt,
         With(OnlyDebug(), [](Loaded& e) { e.startModule = 1234; })},
    };
}

class BrandingLoaderFiles : public ::testing::TestWithParam<LoaderCase> {
protected:
    HomeFolder home;
};

TEST_P(BrandingLoaderFiles, LoadsAsExpected)
{
    const LoaderCase& c = GetParam();
    if (c.branding)
        home.Write(kBrandingFile, *c.branding);
    if (c.moduleConfig)
        home.Write(kModuleFile, *c.moduleConfig);
    if (c.webConsole)
        home.Write(kWebConsoleFile, *c.webConsole);
    KVCustomMessages k;
    k.LoadMessages();
    EXPECT_EQ(Snapshot(k), c.expected);

    // The same documents handed in as texts load to the same values.
    KVCustomMessages fromText;
    fromText.LoadMessagesFromText(c.branding ? &*c.branding : nullptr, c.moduleConfig ? &*c.moduleConfig : nullptr,
                                  c.webConsole ? &*c.webConsole : nullptr);
    EXPECT_EQ(Snapshot(fromText), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrandingLoaderFiles, ::testing::ValuesIn(LoaderCases()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return info.param.name; });

TEST(BrandingLoaderFlags, FlagIsOnOnlyForNumbersAboveZero)
{
    const struct {
        const char* value;
        bool expected;
    } cases[] = {
        {"yes", true},  // not a number: the working value 1 stays
        {"", true},     {"0", false}, {"-1", false}, {"2", true},
        {" +3x", true}, {"-", true},  {"0x10", false},
    };
    for (const auto& c : cases) {
        KVCustomMessages k;
        const std::string xml = BrandingXml(std::string("WCProtocol=\"\" Monitor=\"") + c.value + "\"");
        k.LoadMessagesFromText(&xml, nullptr, nullptr);
        EXPECT_EQ(k.GetSettings().monitorService.load(), c.expected) << "Monitor=\"" << c.value << "\"";
    }
}

// Message texts: language selection and the Message rules.
class BrandingLoaderMessages : public ::testing::Test {
protected:
    std::map<int, std::string> Load(const std::string& configAttributes, const std::string& messagesXml)
    {
        const std::string xml = BrandingXml("WCProtocol=\"\" " + configAttributes, messagesXml);
        KVCustomMessages k;
        k.LoadMessagesFromText(&xml, nullptr, nullptr);
        return k.GetMessageTable();
    }
};

TEST_F(BrandingLoaderMessages, LanguageIsMatchedExactly)
{
    EXPECT_TRUE(Load("KVLanguage=\"English\"", "<Messages Language=\"english\"><Message ID=\"1\" Text=\"x\"/></Messages>")
                    .empty());
    EXPECT_EQ(Load("KVLanguage=\"English\"", "<Messages Language=\"English\"><Message ID=\"1\" Text=\"x\"/></Messages>"),
              (std::map<int, std::string>{{1, "x"}}));
}

TEST_F(BrandingLoaderMessages, AbsentLanguageMatchesOnlyAnEmptyLanguageAttribute)
{
    EXPECT_EQ(Load("", "<Messages><Message ID=\"1\" Text=\"none\"/></Messages>"
                       "<Messages Language=\"\"><Message ID=\"2\" Text=\"empty\"/></Messages>"
                       "<Messages Language=\"English\"><Message ID=\"3\" Text=\"english\"/></Messages>"),
              (std::map<int, std::string>{{2, "empty"}}));
}

TEST_F(BrandingLoaderMessages, LastMatchingElementFromFirstMessagesOnDecides)
{
    // An element before the first Messages is never visited; after it, any
    // element with the matching Language takes part and starts the table afresh.
    const std::string before = "<Texts Language=\"English\"><Message ID=\"9\" Text=\"before\"/></Texts>";
    const std::string first = "<Messages Language=\"English\"><Message ID=\"1\" Text=\"first\"/></Messages>";
    const std::string other = "<Messages Language=\"Deutsch\"><Message ID=\"2\" Text=\"german\"/></Messages>";
    const std::string second = "<Texts Language=\"English\"><Message ID=\"3\" Text=\"second\"/></Texts>";
    EXPECT_EQ(Load("KVLanguage=\"English\"", before + first + other + second),
              (std::map<int, std::string>{{3, "second"}}));
    EXPECT_EQ(Load("KVLanguage=\"English\"", before + first + other),
              (std::map<int, std::string>{{1, "first"}}));
    EXPECT_TRUE(Load("KVLanguage=\"English\"", before).empty());
}

TEST_F(BrandingLoaderMessages, MessageRules)
{
    const std::string messages =
        "<Messages Language=\"English\">\n"
        "  <Note ID=\"99\" Text=\"before first Message\"/>\n"
        "  <Message ID=\"5\" Text=\"first five\"/>\n"
        "  <Message ID=\"5\" Text=\"second five\"/>\n"
        "  <Message ID=\"6\" Text=\"\">\n   content   of\n\t six  </Message>\n"
        "  <Message ID=\"7\" Text=\"attribute\">content</Message>\n"
        "  <Message ID=\"8\">&lt;b&gt; &amp; more</Message>\n"
        "  <Message ID=\"10\" Text=\"  kept\n as is \"/>\n"
        "  <Message Text=\"no id\"/>\n"
        "  <Message ID=\"abc\" Text=\"bad id\"/>\n"
        "  <Message ID=\"-2\" Text=\"negative\"/>\n"
        "  <Message ID=\"0\" Text=\"zero\"/>\n"
        "  <Message ID=\"11\"/>\n"
        "  <Message ID=\"12\">   </Message>\n"
        "  <Message ID=\"13\"><!-- c -->after comment</Message>\n"
        "  <Message ID=\"14\"><![CDATA[ raw  <text> ]]></Message>\n"
        "  <Other ID=\"15x\" Text=\"any element name\"/>\n"
        "</Messages>\n";
    EXPECT_EQ(Load("KVLanguage=\"English\"", messages), (std::map<int, std::string>{
                                                            {0, "zero"},
                                                            {5, "first five"},
                                                            {6, "content of six"},
                                                            {7, "attribute"},
                                                            {8, "<b> & more"},
                                                            {10, "  kept\n as is "},
                                                            {14, "raw <text>"},
                                                            {15, "any element name"},
                                                        }));
}

TEST(BrandingLoaderTitle, ProductTitleAddsVersionOnlyWhenPresent)
{
    KVCustomMessages builtIn;
    EXPECT_EQ(builtIn.GetProductTitle(), "Kelvane 3.5");

    const std::string noVersion = BrandingXml("KVProductName=\"Prod\"");
    KVCustomMessages k;
    k.LoadMessagesFromText(&noVersion, nullptr, nullptr);
    EXPECT_EQ(k.GetProductTitle(), "Prod");
}

TEST(BrandingLoaderOddFiles, BrandingFileThatIsAFolderCountsAsMissing)
{
    HomeFolder home;
    std::filesystem::create_directory(home.Path() / kBrandingFile);
    KVCustomMessages k;
    k.LoadMessages();
    EXPECT_EQ(Snapshot(k), BuiltIn());
}

TEST(BrandingSingleton, FirstCallLoadsAndLaterCallsReadNoFile)
{
    // Run in a fresh process of its own: the singleton may already exist in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HomeFolder home;
            home.Write(kBrandingFile, BrandingXml("KVProductName=\"First\""));
            KVCustomMessages& first = KVCustomMessages::GetInstance();
            home.Write(kBrandingFile, BrandingXml("KVProductName=\"Second\""));
            KVCustomMessages& again = KVCustomMessages::GetInstance();
            const bool ok = &first == &again && again.GetProductName() == "First";
            home.Remove();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kvbranding_test
