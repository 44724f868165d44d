// ctest labels: mode
// The positions of the modes in the PCH-mode library's list; reading and switching the mode
// through the library run on simulated boards (tests/scenario/pch_library_test.cpp).
#include "platform/pch_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(PchModePositions, FollowTheFirstLetterAndTheLetterAfterTheSeparator) {
    constexpr int u = -1;  // undetermined
    struct Case {
        std::string modeList;
        int ide, ahci, raid;
    };
    const Case cases[] = {
        {"IDE:RAID:AHCI", 0, 2, 1},
        {"IDE:AHCI:RAID", 0, 1, 2},
        {"AHCI:RAID:IDE", 2, 0, 1},
        {"AHCI:IDE:RAID", 1, 0, 2},
        {"RAID:IDE:AHCI", 1, 2, 0},
        {"RAID:AHCI:IDE", 2, 1, 0},
        {"AHCI:RAID", 2, 0, 1},
        {"ide:ahci:raid", u, u, 0},  // the letters are compared exactly
        {"IDE:ahci:RAID", 0, u, u},
        {"IDE", 0, u, u},  // no separator
        {"AHCI:", u, 0, u},
        {"IDE:IDE", 0, u, u},  // second letter the first letter's rows do not expect
        {"RAID:RAID", u, u, 0},
        {":IDE:AHCI", 1, 2, 0},  // a leading separator is the separator
        {"", u, u, 0},
        {std::string("IDE\0:AHCI", 9), 0, u, u},  // nothing after the NUL counts
    };
    auto shown = [](const std::optional<int>& p) { return p ? *p : -1; };
    for (const Case& c : cases) {
        const platform::PchModePositions p = platform::PchModePositionsOf(c.modeList);
        EXPECT_EQ(shown(p.ide), c.ide) << c.modeList;
        EXPECT_EQ(shown(p.ahci), c.ahci) << c.modeList;
        EXPECT_EQ(shown(p.raid), c.raid) << c.modeList;
    }
}

}  // namespace
