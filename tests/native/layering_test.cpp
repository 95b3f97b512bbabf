// The source folders form layers: framework and branding at the bottom, then
// control, notify, alerts and app on top. A file includes only from its own layer or
// the ones below it, so that the lower layers build and test without the upper.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int> kLayer = {
    {"framework", 0}, {"branding", 0}, {"control", 1}, {"notify", 2}, {"alerts", 3}, {"app", 4}};

}  // namespace

TEST(LayeringTest, EveryIncludePointsDownTheLayers) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(KV_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
    // A new folder takes its place in the table above before it holds code.
    for (const auto& entry : fs::directory_iterator(src)) {
        if (entry.is_directory()) {
            EXPECT_EQ(kLayer.count(entry.path().filename().string()), 1u) << entry.path().filename() << " has no layer";
        }
    }
    std::vector<std::string> upward;
    int filesRead = 0;
    for (const auto& [folder, layer] : kLayer) {
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++filesRead;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const auto target = kLayer.find(m[1].str());
                if (target != kLayer.end() && target->second > layer)
                    upward.push_back(fs::relative(entry.path(), src).string() + ":" +
                                     std::to_string(number) + ": " + line);
            }
        }
    }
    EXPECT_GT(filesRead, 0);
    EXPECT_EQ(std::vector<std::string>{}, upward);
}
