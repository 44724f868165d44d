// ctest labels: platform
// The controller scan and the PCH-mode reading on simulated boards: what the report writer gets
// from them, and what they leave behind (thread affinity, library references).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pch_mode.h"
#include "platform/pci.h"
#include "run/run_context.h"
#include "support/scenario.h"

namespace {

// A B85 board: host bridge, VGA, a USB controller, the LPC bridge and the SATA controller of the
// given class at 0:31.2, plus what else the test adds.
std::string Board(const std::string& sataClass, const std::string& more = "",
                  const std::string& pch = R"({"modes": "IDE:AHCI:RAID", "current": "AHCI"})",
                  const std::string& zormMissing = "") {
    // The JSON is built by splicing strings. zormMissing fills the "missing" export list of
    // zorm.dll, pch is inserted as an object, and sataClass closes the 0:31.2 entry. "more" must
    // begin with a comma because it follows that entry. With no threadAffinity set, the scan tests
    // expect mask 15, all four processors, to be restored.
    return R"({"processors": 4, "libraries": {"qvx.dll": {}, "zorm.dll": {"missing": [)" +
           zormMissing + R"(]}}, "pch": )" + pch + R"(, "pci": [
        {"bus": 0, "device": 0, "function": 0, "id": "0x0C008086", "class": "0x060000"},
        {"bus": 0, "device": 2, "function": 0, "id": "0x04128086", "class": "0x030001"},
        {"bus": 0, "device": 20, "function": 0, "id": "0x8C318086", "class": "0x0C0330"},
        {"bus": 0, "device": 31, "function": 0, "id": "0x8C508086", "class": "0x060100"},
        {"bus": 0, "device": 31, "function": 2, "id": "0x8C028086", "class": ")" +
           sataClass + "\"}" + more + "]}";
}

TEST(ControllerScan, FindsTheSataModeAndGivesBackAffinityAndLibrary) {
    struct Case {
        const char* what;
        std::string board;
        const char* result;
    };
    // The onboard 0:31.2 function has IDE interface 0x8F, which is passed over. The add-in card
    // 0x010101 on bus 3 is scanned after bus 0 and gives "IDE Controller".
    const Case cases[] = {
        {"AHCI", Board("0x010601"), "AHCI Controller"},
        {"RAID", Board("0x010400"), "RAID Controller"},
        {"native IDE, then an add-in IDE card on bus 3", Board("0x01018F", R"(,
            {"bus": 3, "device": 0, "function": 0, "id": "0x0680109B", "class": "0x010101"})"),
         "IDE Controller"},
        {"NVMe only", Board("0x010802"), "0"},
    };
    for (const Case& c : cases) {
        Scenario s = Scenario::Of("bare", c.board);
        run::RunContext ctx(s.Os());
        EXPECT_EQ(platform::DetectSataController(ctx), c.result) << c.what;
        // The scan pins the thread to processor 0 (mask 1), then restores 15 in every case,
        // including when nothing is found.
        EXPECT_EQ(s.Journal("thread.affinity"), (std::vector<std::string>{"1", "15"})) << c.what;
        // Exactly one free, and only of qvx.dll; the scan does not load zorm.dll.
        EXPECT_EQ(s.Journal("library.free"), std::vector<std::string>{"qvx.dll"}) << c.what;
    }
}

TEST(ControllerScan, ChipsetIdentifiersThroughTheDispatchersLibrary) {
    Scenario s = Scenario::Of("bare", Board("0x010601"));
    run::RunContext ctx(s.Os());
    // Loading into ctx.portIoLibrary puts the handle in the context's own slot, which the
    // identifier reads then use.
    ASSERT_TRUE(outside::LoadPortIo(ctx.os, &ctx.portIo, &ctx.portIoLibrary));
    const std::uint32_t chipset = platform::ReadChipsetId(ctx);
    EXPECT_EQ(chipset, 0x8C508086u);
    EXPECT_EQ(platform::ReadSataFunctionId(ctx), 0x8C028086u);
    // 0x8C508086 counts as a B-series and a listed chip but not an H-series one, so the lists are
    // expected to overlap.
    EXPECT_TRUE(platform::IsMember(platform::BChipIds, chipset));
    EXPECT_TRUE(platform::IsMember(platform::ListedChipIds, chipset));
    EXPECT_FALSE(platform::IsMember(platform::HChipIds, chipset));
}

TEST(ControllerScan, TheBundledMachineIsAnAhciB85) {
    Scenario s = Scenario::Of("default");
    run::RunContext ctx(s.Os());
    EXPECT_EQ(platform::DetectSataController(ctx), "AHCI Controller");
    const std::vector<std::string> reads = s.Journal("pci.read");
    ASSERT_FALSE(reads.empty());
    // Register 8 holds the revision in its low byte and the class above it. 01060104 is class
    // 010601 (AHCI), revision 04, and it is the last read because the scan stops at the first
    // match.
    EXPECT_EQ(reads.back(), "0:31.2 reg 8 = 01060104");
    const platform::PchModeReading modes = platform::ReadPchModes(ctx);
    EXPECT_EQ(modes.status, platform::PchModeStatus::Ok);
    EXPECT_TRUE(modes.ideAllowed && modes.ahciAllowed && modes.raidAllowed);
    EXPECT_EQ(modes.current, platform::PchMode::Ahci);
}

TEST(PchModesOnBoards, ReadFromTheBoardsLibrary) {
    struct Case {
        const char* what;
        std::string board;
        platform::PchModeStatus status;
        bool raidAllowed;
        platform::PchMode current;
    };
    using platform::PchMode;
    using platform::PchModeStatus;
    // Each failure status leaves raidAllowed false and current None. "initial": 5 gives
    // InitFailed, an empty mode list gives NoModeList, and a zorm.dll missing SaveToBios gives
    // ExportMissing.
    const Case cases[] = {
        {"all modes", Board("0x010601"), PchModeStatus::Ok, true, PchMode::Ahci},
        {"no RAID", Board("0x010601", "", R"({"modes": "IDE:AHCI", "current": "IDE"})"),
         PchModeStatus::Ok, false, PchMode::Ide},
        {"not ready", Board("0x010601", "", R"({"initial": 5})"), PchModeStatus::InitFailed, false,
         PchMode::None},
        {"empty list", Board("0x010601", "", R"({"modes": ""})"), PchModeStatus::NoModeList, false,
         PchMode::None},
        {"no SaveToBios", Board("0x010601", "", "{}", R"("SaveToBios")"),
         PchModeStatus::ExportMissing, false, PchMode::None},
    };
    for (const Case& c : cases) {
        Scenario s = Scenario::Of("bare", c.board);
        run::RunContext ctx(s.Os());
        const platform::PchModeReading reading = platform::ReadPchModes(ctx);
        EXPECT_EQ(reading.status, c.status) << c.what;
        EXPECT_EQ(reading.raidAllowed, c.raidAllowed) << c.what;
        EXPECT_EQ(reading.current, c.current) << c.what;
        // Reading the modes must never save them, whether it succeeds or fails.
        EXPECT_TRUE(s.Journal("pch.saved").empty()) << c.what;
    }
}

}  // namespace
