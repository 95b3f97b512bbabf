// The web console configuration file: read by the loader behind a branding
// file that names no protocol (so the loader turns to it), and rewritten the
// way the alert setting is stored, then read back.
//
// Input: the file's bytes.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "branding/ConfigText.h"
#include "branding/KVCustomMessages.h"
#include "control/AlertStatusText.h"

namespace {

// Complete, without WCProtocol, debug log off: the web console file decides.
const std::string kBranding =
    "<Kelvane><Branding>"
    "<Config KVServiceName=\"Svc\" Monitor=\"1\" IPCAlertStatus=\"1\" HTTPPort=\"7070\" HTTPSPort=\"7071\"/>"
    "<Help URL=\"\"/><PopupWindowColor R=\"1\" G=\"2\" B=\"3\"/>"
    "</Branding></Kelvane>";

// What a text-mode write on Windows puts on the disk: every LF as CR LF.
std::string AsWrittenInTextMode(const std::string& content)
{
    std::string disk;
    for (char c : content) {
        if (c == '\n')
            disk += '\r';
        disk += c;
    }
    return disk;
}

bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::EnterScratchFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);

    KVCustomMessages loaded;
    loaded.LoadMessagesFromText(&kBranding, nullptr, &file);
    const TraySettings& s = loaded.GetSettings();

    // A setting the file does not name keeps the branding file's value, and a
    // port only ever takes a positive number.
    FUZZ_CHECK(s.httpPort > 0 && s.httpsPort > 0);
    if (!Contains(file, "webconsoleport"))
        FUZZ_CHECK(s.httpPort == 7070);
    if (!Contains(file, "HTTPSPort"))
        FUZZ_CHECK(s.httpsPort == 7071);
    if (!Contains(file, "browserprotocol"))
        FUZZ_CHECK(s.webConsoleProtocol.empty());
    if (!Contains(file, "IPCAlerts"))
        FUZZ_CHECK(s.ipcAlertStatus);

    // Storing the alert setting changes that setting and nothing else.
    const bool enabled = (size & 1) != 0;
    std::vector<int> oldValues;
    const std::string rewritten =
        AsWrittenInTextMode(RewriteAlertLines(SplitConfigLines(file), enabled, &oldValues));
    KVCustomMessages reread;
    reread.LoadMessagesFromText(&kBranding, nullptr, &rewritten);
    const TraySettings& r = reread.GetSettings();
    FUZZ_CHECK(r.ipcAlertStatus == enabled);
    FUZZ_CHECK(r.httpPort == s.httpPort);
    FUZZ_CHECK(r.httpsPort == s.httpsPort);
    FUZZ_CHECK(r.webConsoleProtocol == s.webConsoleProtocol);
    if (!Contains(file, "IPCAlerts"))
        FUZZ_CHECK(oldValues.empty());
    return 0;
}
