// The configuration reads shared with the Windows tests, in the parser's
// standard-library string mode.
#include <gtest/gtest.h>

#include "../common/ConfigReadCases.h"
#include "branding/KVCustomMessages.h"

TEST(ConfigReadModes, ValuesAreReadAsInTheWindowsBuilds)
{
    for (const auto& c : config_read_cases::ConfigReadCases()) {
        SCOPED_TRACE(c.name);
        const std::string xml = config_read_cases::BrandingText(c);
        KVCustomMessages k;
        k.LoadMessagesFromText(&xml, nullptr, nullptr);
        EXPECT_EQ(k.GetProductName(), c.product);
        EXPECT_EQ(k.GetProcessName(), c.process);
        EXPECT_EQ(k.GetLanguage(), c.language);
        EXPECT_EQ(k.GetSettings().httpPort, c.httpPort);
        EXPECT_EQ(k.GetMessageTable(), c.table);
    }
}
