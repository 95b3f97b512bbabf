// The popup's text handling: the kind word split off a service text and the
// body laid out for six lines.
//
// Input: the text as the popup receives it (an alert from the pipe, or an
// expanded catalogue text with line feeds).
#include <algorithm>
#include <string>

#include "FuzzSupport.h"
#include "notify/PopupLayout.h"

namespace {

size_t CountLineFeeds(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const popup::KindAndMessage split = popup::SplitKindWord(text);
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos) {
        FUZZ_CHECK(split.kind.empty());
        FUZZ_CHECK(split.message == text);
    } else {
        // Only the first colon splits; the message keeps any later ones.
        FUZZ_CHECK(split.kind.find(':') == std::string::npos);
        FUZZ_CHECK(split.kind + ":" + split.message == text);
    }
    popup::GetKindTint(split.kind);

    const std::string& message = split.message;
    const std::string body = popup::FormatBody(message);
    const size_t lines = CountLineFeeds(message) + 1;
    const std::string lastLine = message.substr(message.rfind('\n') == std::string::npos ? 0 : message.rfind('\n') + 1);

    if (lines <= 2) {
        // One blank line above a short message.
        FUZZ_CHECK(body == "\n" + message);
    } else if (lines <= 7) {
        FUZZ_CHECK(body == message);
    } else {
        // Lines 1 to 6, then the last line.
        FUZZ_CHECK(CountLineFeeds(body) == 6);
        const std::string head = body.substr(0, body.size() - lastLine.size());
        FUZZ_CHECK(message.compare(0, head.size(), head) == 0);
        FUZZ_CHECK(body.size() >= lastLine.size() &&
                   body.compare(body.size() - lastLine.size(), lastLine.size(), lastLine) == 0);
    }
    FUZZ_CHECK(CountLineFeeds(body) <= 6);
    return 0;
}
