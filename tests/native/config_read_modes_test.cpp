// The configuration reads shared with the Windows tests, in the parser's
// standard-library string mode.
#include <gtest/gtest.h>

#include "../common/ConfigReadCases.h"
#include "branding/KVCustomMessages.h"

TEST(ConfigReadModes, ValuesAreReadAsInTheWindowsBuilds)
{
    config_read_cases::ExpectEveryCaseRead();
}
