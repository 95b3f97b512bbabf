#pragma once
// A throw-away home folder for the branding tests: made under the system's
// temporary folder, made the current folder (the program finds conf\ and the
// debug log relative to it), and removed again with the old current folder
// restored.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace kvbranding_test {

class HomeFolder {
public:
    HomeFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvbranding.XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::create_directory(path_ / "conf");
        std::filesystem::current_path(path_);
    }
    ~HomeFolder() { Remove(); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    // Restores the old current folder and deletes ours; safe to call twice.
    void Remove()
    {
        if (path_.empty())
            return;
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

    // Bytes as given: no line-end translation.
    void Write(const std::string& relative, const std::string& content) const
    {
        std::ofstream out(path_ / relative, std::ios::binary | std::ios::trunc);
        out << content;
    }

    bool Exists(const std::string& relative) const { return std::filesystem::exists(path_ / relative); }

    std::string Read(const std::string& relative) const
    {
        std::ifstream in(path_ / relative, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline const char kBrandingFile[] = "conf/KVTrayBranding.conf";
inline const char kModuleFile[] = "conf/KVConfiguration.conf";
inline const char kWebConsoleFile[] = "conf/WebConsoleConfiguration.conf";
inline const char kDebugLogFile[] = "KVTray_Debug.txt";

// A complete branding file around the given Config attributes and extra content.
inline std::string BrandingXml(const std::string& configAttributes, const std::string& rootExtra = "",
                               const std::string& colourAttributes = "R=\"172\" G=\"24\" B=\"32\"")
{
    return "<?xml version=\"1.0\"?>\n<Kelvane>\n  <Branding>\n    <Config " + configAttributes +
           "/>\n    <Help URL=\"\"/>\n    <PopupWindowColor " + colourAttributes + "/>\n  </Branding>\n" +
           rootExtra + "</Kelvane>\n";
}

inline std::string ModuleXml(const std::string& startModule)
{
    return "<Kelvane><Configuration><Module StartModule=\"" + startModule + "\"/></Configuration></Kelvane>";
}

} // namespace kvbranding_test
