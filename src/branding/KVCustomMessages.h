#pragma once
// The branding singleton: names, version, language, help address, popup colour,
// the message table of one language and the run-time settings, loaded once from
// the files under .\conf relative to the current folder.
//
// Thread rules: the first GetInstance() runs on the main thread before any other
// thread exists and loads everything; afterwards texts, colours and the message
// table are only read, from any thread. TraySettings carries its own rules.
//
// Note for Win32 files: <windows.h> defines GetMessage as a macro. Include
// "framework/Win.h" (which undefines it) instead of <windows.h>.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "branding/TraySettings.h"

class TiXmlElement;

class KVCustomMessages {
public:
    static KVCustomMessages& GetInstance();

    // Builds an unloaded object with the built-in values; LoadMessages() reads the files.
    // Used by GetInstance() and by tests that load from a folder of their own.
    KVCustomMessages();
    KVCustomMessages(const KVCustomMessages&) = delete;
    KVCustomMessages& operator=(const KVCustomMessages&) = delete;

    void LoadMessages();
    // Same loading, with the three files' contents given as texts; a null text
    // stands for a file that cannot be read. Lets the fuzzers and tests feed
    // documents without touching the disk.
    void LoadMessagesFromText(const std::string* brandingXml, const std::string* moduleXml,
                              const std::string* webConsoleText);

    // The alert setting that a start would load from these texts (null: a file
    // that cannot be read), found by the loader itself, with no debug lines.
    static bool AlertStatusLoadedFrom(const std::string* brandingXml, const std::string* moduleXml,
                                      const std::string* webConsoleText);

    std::string GetServiceName() const { return serviceName; }
    std::string GetWebServiceName() const { return webServiceName; }
    std::string GetProcessName() const { return processName; }
    std::string GetHelpUrl() const { return helpUrl; }
    std::string GetProductTitle() const;
    std::string GetProductName() const { return productName; }
    std::string GetCompanyName() const { return companyName; }
    std::string GetVersion() const { return version; }
    std::string GetLanguage() const { return language; }
    std::string GetConfigPath() const { return configPath; }
    bool IsDebugEnabled() const { return debugEnabled; }
    int GetPopupRed() const { return popupRed; }
    int GetPopupGreen() const { return popupGreen; }
    int GetPopupBlue() const { return popupBlue; }
    TraySettings& GetSettings() { return *settings; }
    const std::map<int, std::string>& GetMessageTable() const { return messages; }

    // Message catalogue.
    bool GetMessage(int id, std::string& text);
    static bool GetDefaultText(int id, std::string& text);
    // The expanded text is at most kMaxExpandedLength bytes: names that hold the
    // placeholders of later steps multiply the length with every step.
    static constexpr std::size_t kMaxExpandedLength = 64 * 1024;
    std::string ExpandPlaceholders(std::string text, const std::map<std::string, std::string>* extra = nullptr) const;
    static std::string ReplaceAll(std::string text, std::string token, std::string replacement);

    // printf-style trace line appended to KVTray_Debug.txt while debugEnabled.
    void DebugLog(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

private:
    struct Sources;
    void Load(const Sources& sources);
    void ReadMessageTexts(const TiXmlElement& root);

    std::map<int, std::string> messages;
    bool debugEnabled = false;
    bool silent = false;  // no debug lines whatever the branding file says
    std::string configPath = ".\\conf\\KVTrayBranding.conf";
    std::string serviceName = "Kelvane";
    std::string webServiceName = "Kelvane_WebServer";
    std::string processName = "Kelvane.exe";
    std::string version = "3.5";
    std::string productName = "Kelvane";
    std::string companyName = "Norrick Technologies Inc.";
    std::string language = "English";
    std::string helpUrl;
    int popupRed = 172;
    int popupGreen = 24;
    int popupBlue = 32;
    std::unique_ptr<TraySettings> settings;
};
