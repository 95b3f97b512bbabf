// The tray program's service pipe under load, observed from outside: many
// short connections, many clients at once, a long write, and odd texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "RobustSupport.h"
#include "alerts/AlertStore.h"

using namespace robust;

namespace {

// Handles and threads of the program once they have settled: the same
// figure twice in a row, half a second apart.
struct Usage {
    int handles;
    int threads;
};

Usage SettledUsage(DWORD pid) {
    Usage last{HandleCount(pid), ThreadCount(pid)};
    for (int i = 0; i < 20; ++i) {
        ::Sleep(500);
        const Usage now{HandleCount(pid), ThreadCount(pid)};
        if (now.handles == last.handles && now.threads == last.threads) return now;
        last = now;
    }
    return last;
}

// The popup's message as the user reads it: its window text without the
// kind's word in front.
std::string Body(const std::string& windowText) { return e2e::PopupMessage(windowText); }

// Popups shown one after another, each closed by a click as soon as it is
// read, until one shows last (included) or none comes for a while.
std::vector<std::string> ReadPopupsUntil(TrayUnderTest& tray, const std::string& last, size_t most = 200) {
    std::vector<std::string> bodies;
    // No window text holds a zero byte: even a first popup with an empty
    // text (a lone colon) counts as new.
    std::string previous(1, '\0');
    while (bodies.size() < most) {
        bool timedOut = false;
        const std::string text = tray.NextPopup(previous, 15000, &timedOut);
        if (timedOut) break;
        bodies.push_back(Body(text));
        previous = text;
        tray.ClickPopup();
        if (bodies.back() == last) break;
    }
    return bodies;
}

// Words made of letters only, none repeated, so that every piece of the text
// differs from every other and none begins with a code's digits; no colon,
// so each piece is shown whole.
std::string LongText(size_t size) {
    std::string text;
    for (unsigned n = 0; text.size() < size; ++n) {
        std::string word;
        for (unsigned v = n + 26 * 26; v != 0; v /= 26) word += static_cast<char>('a' + v % 26);
        text += word + ' ';
    }
    text.resize(size);
    return text;
}

}  // namespace

TEST(RobustPipe, ThousandConnectAndCloseCyclesNeverFindThePipeMissingAndLeaveNothingBehind) {
    TrayUnderTest tray("kv robust cycles");
    ASSERT_TRUE(tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"0\""));
    ASSERT_TRUE(e2e::WaitFor([&] { return tray.EngineRunning(); }, 20000));

    // A few cycles first, so that whatever is made once for the first
    // connections exists before the count.
    PipeOpenLog warmUp;
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(OpenPipeForWriting(kServicePipe, warmUp));
    const Usage before = SettledUsage(tray.process.Id());
    ASSERT_GT(before.handles, 0) << "the system-wide handle list cannot be read";
    ASSERT_GT(before.threads, 0);

    PipeOpenLog log;
    int opened = 0;
    for (int i = 0; i < 1000; ++i) {
        UniqueFile pipe = OpenPipeForWriting(kServicePipe, log);
        if (!pipe) break;  // nobody serves the pipe any more: no use waiting for each of the rest
        ++opened;
    }
    EXPECT_EQ(1000, opened);
    EXPECT_EQ(0, log.missing) << "clients found no instance of the pipe " << log.missing << " times";

    // Ending connection threads close their last handles a moment after the client has gone.
    Usage after{};
    EXPECT_TRUE(e2e::WaitFor(
        [&] {
            after = {HandleCount(tray.process.Id()), ThreadCount(tray.process.Id())};
            return after.handles <= before.handles && after.threads <= before.threads;
        },
        30000))
        << "handles " << before.handles << " -> " << after.handles << ", threads " << before.threads << " -> "
        << after.threads;
    EXPECT_TRUE(tray.process.IsRunning());
}

TEST(RobustPipe, FiftyClientsAtOnceAreAllHandledInPiecesOfAtMost511BytesAndTheIconStillAnswers) {
    // The history of this product starts empty, so that every line in it is this run's.
    const std::string history = AlertHistoryPath("Prod");
    ::DeleteFileA(history.c_str());
    TrayUnderTest tray("kv robust fifty");
    ASSERT_TRUE(tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"1\""));
    bool timedOut = false;
    EXPECT_EQ("Prod Tray application started.", Body(tray.NextPopup("", 30000, &timedOut)));
    tray.ClickPopup();
    ASSERT_TRUE(e2e::WaitFor([&] { return !tray.PopupVisible(); }, 5000));

    // All fifty connected before anyone writes.
    PipeOpenLog log;
    std::vector<UniqueFile> clients;
    for (int i = 0; i < 50; ++i) {
        clients.push_back(OpenPipeForWriting(kServicePipe, log));
        ASSERT_TRUE(clients.back()) << "client " << i;
    }
    EXPECT_EQ(0, log.missing);

    // Client 0 writes 10,000 bytes in one go while every third one stays
    // silent and the rest write a short alert each.
    const std::string longText = LongText(10000);
    std::thread longWriter([&] { EXPECT_TRUE(WritePipe(clients[0].get(), longText)); });
    std::vector<std::string> shortTexts;
    for (int i = 1; i < 50; ++i) {
        if (i % 3 == 0) continue;
        shortTexts.push_back("client " + std::to_string(i));
        EXPECT_TRUE(WritePipe(clients[i].get(), "INFO:" + shortTexts.back()));
    }
    longWriter.join();

    // Every text is recorded: the short ones once each, the long one as
    // pieces of at most 511 bytes, in order.
    std::vector<std::string> recordedShort;
    std::vector<std::string> recordedPieces;
    auto readHistory = [&] {
        recordedShort.clear();
        recordedPieces.clear();
        const std::string file = e2e::ReadFile(history);
        size_t at = 0;
        while (at < file.size()) {
            size_t end = file.find("\r\n", at);
            if (end == std::string::npos) end = file.size();
            const std::string line = file.substr(at, end - at);
            at = end + 2;
            const size_t text = line.find('\t', line.find('\t', line.find('\t') + 1) + 1);
            if (text == std::string::npos) continue;
            const std::string body = line.substr(text + 1);
            if (body.rfind("client ", 0) == 0) recordedShort.push_back(body);
            else if (body.rfind("Prod Tray", 0) != 0) recordedPieces.push_back(body);
        }
        std::string joined;
        for (const std::string& piece : recordedPieces) joined += piece;
        return recordedShort.size() == shortTexts.size() && joined == longText;
    };
    EXPECT_TRUE(e2e::WaitFor(readHistory, 30000));
    std::sort(recordedShort.begin(), recordedShort.end());
    std::sort(shortTexts.begin(), shortTexts.end());
    EXPECT_EQ(shortTexts, recordedShort);
    for (const std::string& piece : recordedPieces) EXPECT_LE(piece.size(), 511u);

    // Each alert shows in turn, the long text's pieces in order; past the
    // fifty popups that may wait, the oldest extra ones are told of in one
    // summary popup instead. Shown and told of, every alert is accounted for.
    const std::string summaryEnd = " more alerts arrived. Recent alerts lists them.";
    const size_t total = shortTexts.size() + recordedPieces.size();
    std::vector<std::string> seenShort;
    std::vector<std::string> shownPieces;
    size_t toldOf = 0;
    std::string lastShown;
    for (const std::string& body : ReadPopupsUntil(tray, "\x01")) {
        lastShown = body;
        if (body.size() > summaryEnd.size() && body.compare(body.size() - summaryEnd.size(), summaryEnd.size(), summaryEnd) == 0) {
            toldOf += std::stoul(body);
        } else if (body.rfind("client ", 0) == 0) {
            seenShort.push_back(body);
        } else {
            shownPieces.push_back(body);
        }
        if (seenShort.size() + shownPieces.size() + toldOf >= total) break;
    }
    EXPECT_EQ(total, seenShort.size() + shownPieces.size() + toldOf);
    size_t from = 0;
    for (const std::string& piece : shownPieces) {
        const size_t at = longText.find(piece, from);
        ASSERT_NE(std::string::npos, at) << "a piece shown out of order: " << piece.substr(0, 40);
        from = at + piece.size();
    }
    for (const std::string& shown : seenShort)
        EXPECT_NE(shortTexts.end(), std::find(shortTexts.begin(), shortTexts.end(), shown)) << shown;

    // With the silent clients still connected, a left click on the icon shows
    // the last alert again.
    ASSERT_TRUE(e2e::WaitFor([&] { return !tray.PopupVisible(); }, 5000));
    tray.LeftClickIcon();
    ASSERT_TRUE(e2e::WaitFor([&] { return tray.PopupVisible(); }, 10000));
    EXPECT_EQ(lastShown, Body(tray.PopupText()));
    EXPECT_TRUE(tray.process.IsRunning());
}

// Odd texts from the service, each followed by a marker alert: what shows
// between the two is what the text came to.
TEST(RobustPipe, OddTextsAreShownAsTheirKindWordAndColonSayAndNeverStopTheProgram) {
    const std::string letters506 = LongText(506);
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"bytes after a zero byte are not part of the text", std::string("ERROR:before\0after", 18), {"before"}},
        {"a text that begins with a zero byte is nothing", std::string("\0INFO:hidden", 12), {}},
        {"bytes above 127 are shown as they are", "WARNING:Sauvegarde \xe9\x63hou\xe9\x65 \xfc\xff", {"Sauvegarde \xe9\x63hou\xe9\x65 \xfc\xff"}},
        {"only a colon shows an empty popup", ":", {""}},
        {"a kind word with its colon and no message shows an empty popup", "ERROR:", {""}},
        {"a kind word without a colon is the message", "ERROR", {"ERROR"}},
        {"a colon inside the message stays in it", "INFO:a:b", {"a:b"}},
        {"two digits of a code are an alert", "44", {"44"}},
        {"511 bytes are one text", "INFO:" + letters506, {letters506}},
        {"512 bytes are two texts", "INFO:" + letters506 + "Z", {letters506, "Z"}},
    };

    TrayUnderTest tray("kv robust odd");
    ASSERT_TRUE(tray.StartWith("Monitor=\"0\" IPCAlertStatus=\"1\""));
    bool timedOut = false;
    tray.NextPopup("", 30000, &timedOut);
    tray.ClickPopup();
    // Gone before the first case: a notice still sliding out would be read as
    // that case's first popup (slow machines, such as 32-bit Wine under
    // emulation, show it).
    ASSERT_TRUE(e2e::WaitFor([&] { return !tray.PopupVisible(); }, 10000));

    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string marker = "marker " + std::to_string(++serial);
        // Each text is a connection of its own, and connections are served side
        // by side: the marker is sent only once the case's popups are read, or
        // on a busy machine it could overtake them.
        ASSERT_TRUE(SendServiceText(c.text));
        std::vector<std::string> shown;
        // Each popup read is clicked away; it must be gone before the next
        // read, which would otherwise take it again.
        const auto gone = [&] { ASSERT_TRUE(e2e::WaitFor([&] { return !tray.PopupVisible(); }, 10000)); };
        // A text that comes to nothing has nothing of its own to read: the
        // marker below must then be the very next popup.
        if (!c.shown.empty()) {
            shown = ReadPopupsUntil(tray, c.shown.back(), c.shown.size());
            EXPECT_EQ(c.shown, shown);
            gone();
        }
        ASSERT_TRUE(SendServiceText("INFO:" + marker));
        EXPECT_EQ(std::vector<std::string>{marker}, ReadPopupsUntil(tray, marker, 2));
        gone();
        ASSERT_TRUE(tray.process.IsRunning());
        // The clicked marker gone before the next case's texts come: the
        // click would otherwise close the next popup unseen.
        ASSERT_TRUE(e2e::WaitFor([&] { return !tray.PopupVisible(); }, 10000));
    }
}
