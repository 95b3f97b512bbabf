// The branding object on Windows itself: the loader's backslash paths reach
// the conf folder unchanged, and the debug log's text mode writes CR LF.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../common/ConfigReadCases.h"
#include "branding/KVCustomMessages.h"
#include "framework/Win.h"

namespace {

class BrandingOnWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        home_ = std::filesystem::temp_directory_path() /
                ("kvbranding_" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_ / "conf");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(home_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(home_, ignored);
    }
    void Write(const std::string& relative, const std::string& content)
    {
        std::ofstream out(home_ / relative, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string Read(const std::string& relative)
    {
        std::ifstream in(home_ / relative, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path home_;
    std::filesystem::path previous_;
};

TEST_F(BrandingOnWindows, LoadsConfFolderAndWritesLogLinesWithCrLf)
{
    Write("conf/KVTrayBranding.conf",
          "<Kelvane>\r\n<Branding>\r\n<Config Debug=\"1\" KVProductName=\"Prod\"/>\r\n<Help URL=\"u\"/>\r\n"
          "<PopupWindowColor R=\"1\" G=\"2\" B=\"3\"/>\r\n</Branding>\r\n</Kelvane>\r\n");
    Write("conf/KVConfiguration.conf", "<Kelvane><Configuration><Module StartModule=\"601\"/></Configuration></Kelvane>");
    Write("conf/WebConsoleConfiguration.conf", "webconsoleport=8080\r\nIPCAlerts=1\r\n");

    KVCustomMessages k;
    k.LoadMessages();
    EXPECT_EQ(k.GetProductName(), "Prod");
    EXPECT_EQ(k.GetSettings().startModule, 601);
    EXPECT_EQ(k.GetSettings().httpPort, 8080);
    EXPECT_TRUE(k.GetSettings().ipcAlertStatus);

    EXPECT_EQ(Read("KVTray_Debug.txt"),
              "Product Name: Prod\r\n"
              "Help URL: u\r\n"
              "Message box color codes: Red=1, Green=2, Blue=3\r\n"
              "Message title:  \r\n"
              "Loading custom messages for language: ...\r\n"
              "Loading KV configuration file.\r\n"
              "Starting module type:601.\r\n"
              "Loading and parsing webconsole configuration file.\r\n"
              "Webconsole port=8080.\r\n"
              "Alert message status=1.\r\n");
}

// The parser is built in its own string mode here: the same cases, with the
// same values, as in the native tests' standard-library mode.
TEST(ConfigReadModes, ValuesAreReadAsInTheNativeBuild)
{
    config_read_cases::ExpectEveryCaseRead();
}

} // namespace
