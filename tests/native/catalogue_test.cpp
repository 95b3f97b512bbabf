// Message lookup, default texts and placeholder expansion.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "BrandingTestFolder.h"
#include "branding/KVCustomMessages.h"

namespace kvbranding_test {
namespace {

using Extra = std::map<std::string, std::string>;

// A branding object whose names are set by a branding document.
class MessageCatalogue : public ::testing::Test {
protected:
    void Brand(const std::string& configAttributes, const std::string& messagesXml = "")
    {
        const std::string xml = BrandingXml("WCProtocol=\"\" " + configAttributes, messagesXml);
        k.LoadMessagesFromText(&xml, nullptr, nullptr);
    }
    KVCustomMessages k;
};

TEST_F(MessageCatalogue, DefaultTextIsExpandedWithBuiltInNames)
{
    std::string text = "left over";
    EXPECT_TRUE(k.GetMessage(44, text));
    EXPECT_EQ(text, "Kelvane is running.");
    EXPECT_TRUE(k.GetMessage(10, text));
    EXPECT_EQ(text, "Invalid application file. Please check the <Home>\\bin\\Kelvane.exe file is valid.");
}

TEST_F(MessageCatalogue, UnknownIdGivesFalseAndEmptyText)
{
    for (int id : {0, 30, 47, 600, 604, -1}) {
        std::string text = "left over";
        EXPECT_FALSE(k.GetMessage(id, text)) << id;
        EXPECT_EQ(text, "") << id;
        text = "left over";
        EXPECT_FALSE(KVCustomMessages::GetDefaultText(id, text)) << id;
        EXPECT_EQ(text, "") << id;
    }
}

// The built-in texts, as the product documents them, unexpanded: each one
// exactly, blanks at the end and "/n" marks included.
TEST_F(MessageCatalogue, DefaultTextsAreTheDocumentedOnes)
{
    const std::pair<int, const char*> documented[] = {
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
        {18, "Please check $PROCESS_NAME file exists in <Home>/bin folder./nOr confirm starting the tray application from <Home> folder or from start menu./n"},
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
        {33, "You have a Microsoft Outlook backup scheduled./n/n$PRODUCT_NAME will need to shutdown and restart Outlook to complete this backup./n/nPlease save any unsaved work you have in Outlook and click OK./n/nIf you click Cancel, all your Outlook files will not be backed up."},
        {34, "$PRODUCT_NAME is now closing Outlook./n/nOutlook will be restarted automatically once the backup is complete."},
        {35, "Outlook Backup has been completed./n$PRODUCT_NAME is now restarting Outlook."},
        {36, "$PRODUCT_NAME was unable to close Outlook./n/nAll Outlook related files were not backed up./n/nFor more details, please see the backup report in $PRODUCT_NAME."},
        {37, "$PRODUCT_NAME is currently not running./n/nDo you want to start $PRODUCT_NAME now?"},
        {38, "Are you sure you want to stop $PRODUCT_NAME application?/nThis will Stop all your backup operations./nDo you want to STOP $PRODUCT_NAME anyway?"},
        {39, "Stopping $PRODUCT_NAME ..."},
        {40, "$PRODUCT_NAME stopped."},
        {41, "Starting $PRODUCT_NAME"},
        {42, "Started $PRODUCT_NAME"},
        {43, "$PRODUCT_NAME Tray application started."},
        {44, "$PRODUCT_NAME is running."},
        {45, "$PRODUCT_NAME is not running."},
        {46, "$PRODUCT_NAME application has exited. Do you want to restart $PRODUCT_NAME now?/n/nClick YES if you want to re-start $PRODUCT_NAME application./n/nClick NO if you do not want to start $PRODUCT_NAME application./nYou will have to manually start $PRODUCT_NAME application from the $PRODUCT_NAME Tray./n/nIf you do not give any input, $PRODUCT_NAME application will automatically re-start in 30 seconds."},
        {601, "Server"},
        {602, "Client"},
        {603, "Client Server"},
        {609, "Replication Server"},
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
        {714, " ($COUNT times)"},  // the repeat count, with its leading blank
        {715, "$COUNT alerts arrived while you were busy. Recent alerts lists them."},
        {716, "Time"},
        {717, "Kind"},
        {718, "Text"},
        {719, "Popup"},
        {720, "$PRODUCT_NAME keeps stopping. It will not be restarted until you start it from the menu."},
    };
    for (const auto& [id, want] : documented) {
        std::string text;
        EXPECT_TRUE(KVCustomMessages::GetDefaultText(id, text)) << id;
        EXPECT_EQ(text, want) << id;
    }
    // The gap in the numbering has no text.
    std::string none;
    EXPECT_FALSE(KVCustomMessages::GetDefaultText(30, none));
}

TEST_F(MessageCatalogue, ErrorPrefixesEndWithOneBlank)
{
    for (int id : {14, 26, 27, 28, 29}) {
        std::string text;
        ASSERT_TRUE(KVCustomMessages::GetDefaultText(id, text));
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.back(), ' ') << id;
        EXPECT_NE(text[text.size() - 2], ' ') << id;
    }
}

TEST_F(MessageCatalogue, LineBreakMarksBecomeLineFeeds)
{
    std::string text;
    ASSERT_TRUE(k.GetMessage(38, text));
    EXPECT_EQ(text,
              "Are you sure you want to stop Kelvane application?\nThis will Stop all your backup operations.\n"
              "Do you want to STOP Kelvane anyway?");
    ASSERT_TRUE(k.GetMessage(35, text));
    EXPECT_EQ(text, "Outlook Backup has been completed.\nKelvane is now restarting Outlook.");
    ASSERT_TRUE(k.GetMessage(34, text));
    EXPECT_EQ(text, "Kelvane is now closing Outlook.\n\nOutlook will be restarted automatically once the backup is "
                    "complete.");
    EXPECT_EQ(k.ExpandPlaceholders("a//nb"), "a/\nb");
    EXPECT_EQ(k.ExpandPlaceholders("a\\nb"), "a\\nb");
}

TEST_F(MessageCatalogue, LoadedTextOverridesDefaultAndIsExpanded)
{
    Brand("KVProductName=\"Prod\" KVLanguage=\"English\"",
          "<Messages Language=\"English\"><Message ID=\"1\" Text=\"Go $PRODUCT_NAME/nnow\"/>"
          "<Message ID=\"500\" Text=\"Extra\"/></Messages>");
    std::string text;
    EXPECT_TRUE(k.GetMessage(1, text));
    EXPECT_EQ(text, "Go Prod\nnow");
    EXPECT_TRUE(k.GetMessage(500, text));
    EXPECT_EQ(text, "Extra");
    EXPECT_TRUE(k.GetMessage(2, text));
    EXPECT_EQ(text, "Stop Prod");
}

TEST_F(MessageCatalogue, PlaceholdersExpandInFixedOrder)
{
    // Values inserted by an earlier step are expanded by later steps, never the
    // other way round.
    Brand("KVServiceName=\"svc of $PRODUCT_NAME\" KVWebServiceName=\"web\" KVProcessName=\"p.exe\""
          " KVProductName=\"Prod/nLine\" KVCompanyName=\"Co $SERVICE_NAME\" KVVersion=\"4\""
          " KVLanguage=\"$VERSION\"");
    EXPECT_EQ(k.ExpandPlaceholders("$SERVICE_NAME|$WEBSERVICE_NAME|$PROCESS_NAME|$COMPANY_NAME|$LANGUAGE"),
              "svc of Prod\nLine|web|p.exe|Co $SERVICE_NAME|$VERSION");
    EXPECT_EQ(k.ExpandPlaceholders("$PRODUCT_NAMES $product_name $PRODUCT_NAM"), "Prod\nLineS $product_name $PRODUCT_NAM");
}

TEST_F(MessageCatalogue, NamesNestingPlaceholdersExpandToABoundedText)
{
    // Each name holds forty placeholders of a later step: forty to the fifth
    // power characters if nothing stopped the growth.
    auto times40 = [](const std::string& s) {
        std::string r;
        for (int i = 0; i < 40; ++i)
            r += s;
        return r;
    };
    Brand("KVServiceName=\"" + times40("$PRODUCT_NAME") + "\" KVProductName=\"" + times40("$VERSION") +
          "\" KVVersion=\"" + times40("$LANGUAGE") + "\" KVLanguage=\"" + times40("x") + "\"");
    const std::string expanded = k.ExpandPlaceholders(times40("$SERVICE_NAME"));
    EXPECT_EQ(expanded.size(), 64u * 1024);
    EXPECT_EQ(expanded.find_first_not_of('x'), std::string::npos);

    // Below the limit the text is whole.
    Brand("KVProductName=\"" + times40("$VERSION") + "\" KVVersion=\"ab\"");
    EXPECT_EQ(k.ExpandPlaceholders("[$PRODUCT_NAME]"), "[" + times40("ab") + "]");
}

TEST_F(MessageCatalogue, ExtraValuesArePartOfTheBoundedText)
{
    // Extra values (an error text, a path) are inserted after the names: a text
    // they push past the limit is cut at it too, its start kept as it was.
    const std::size_t limit = 64 * 1024;  // written out: a changed cap fails here too
    const auto run = [](std::size_t n, char c) { return std::string(n, c); };
    Brand("KVProductName=\"" + run(limit - 10, 'p') + "\"");
    const struct {
        std::string text;
        Extra extra;
        std::string expected;
    } cases[] = {
        // One value longer than the limit on its own.
        {"Failed: $E tail", {{"$E", run(limit + 100, 'v')}}, "Failed: " + run(limit - 8, 'v')},
        // Two of a value below the limit that together pass it.
        {"[$E][$E]", {{"$E", run(limit / 2, 'v')}}, "[" + run(limit / 2, 'v') + "][" + run(limit / 2 - 3, 'v')},
        // The branding's name leaves room for part of the value only.
        {"$PRODUCT_NAME $E!", {{"$E", run(20, 'e')}}, run(limit - 10, 'p') + " " + run(9, 'e')},
        // A later key replaced in what an earlier one put in.
        {"$A", {{"$A", "<$B$B>"}, {"$B", run(limit, 'b')}}, "<" + run(limit - 1, 'b')},
        // Exactly at the limit: whole.
        {"$E!", {{"$E", run(limit - 1, 'v')}}, run(limit - 1, 'v') + "!"},
    };
    for (const auto& c : cases) {
        const std::string expanded = k.ExpandPlaceholders(c.text, &c.extra);
        EXPECT_EQ(expanded.size(), limit) << c.text.substr(0, 20);
        EXPECT_TRUE(expanded == c.expected) << c.text.substr(0, 20) << ": differs from byte "
                                            << std::mismatch(expanded.begin(), expanded.end(), c.expected.begin(),
                                                             c.expected.end()).first - expanded.begin();
    }
}

TEST_F(MessageCatalogue, EmptyNamesAreReplacedByNothing)
{
    Brand("KVProductName=\"Prod\"");
    EXPECT_EQ(k.ExpandPlaceholders("[$SERVICE_NAME][$VERSION][$PRODUCT_NAME]"), "[][][Prod]");
}

TEST_F(MessageCatalogue, ExtraReplacementsRunLastInKeyOrder)
{
    EXPECT_EQ(k.ExpandPlaceholders("Unknown error occured. $ErrorContent"), "Unknown error occured. $ErrorContent");
    const Extra error{{"$ErrorContent", "code 5/n$PRODUCT_NAME"}};
    // Extra values are inserted after the branding steps, so they are not expanded.
    EXPECT_EQ(k.ExpandPlaceholders("Failed: $ErrorContent", &error), "Failed: code 5/n$PRODUCT_NAME");

    // "$A" sorts before "$AB" and so eats the start of every "$AB".
    const Extra prefixes{{"$AB", "long"}, {"$A", "short"}};
    EXPECT_EQ(k.ExpandPlaceholders("$AB $A", &prefixes), "shortB short");
    // Byte-wise order: "$Z" runs before "$a", and "$a" then sees its output.
    const Extra cases{{"$a", "$Z"}, {"$Z", "$a"}};
    EXPECT_EQ(k.ExpandPlaceholders("$a $Z", &cases), "$Z $Z");
    const Extra none;
    EXPECT_EQ(k.ExpandPlaceholders("x/n", &none), "x\n");
}

TEST(MessageCatalogueReplaceAll, ReplacesLeftToRightWithoutRescan)
{
    const struct {
        const char* text;
        const char* token;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"aaa", "aa", "X", "Xa"},
        {"abcabc", "bc", "", "aa"},
        {"abc", "abcd", "X", "abc"},
        {"", "a", "X", ""},
        {"xyz", "xyz", "", ""},
        {"$A$A", "$A", "$A$A", "$A$A$A$A"},
        {"unchanged", "", "X", "unchanged"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KVCustomMessages::ReplaceAll(c.text, c.token, c.replacement), c.expected)
            << "\"" << c.text << "\" \"" << c.token << "\" -> \"" << c.replacement << "\"";
    }
}

} // namespace
} // namespace kvbranding_test
