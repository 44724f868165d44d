// ctest labels: platform report
// The controller scan through the board's port-I/O library (qvx.dll) on simulated boards: the
// order in which functions are found, and what the scan gives back however it ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/pci.h"
#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// One PCI function of the simulated board at bus:device.function; id is the 32-bit value of
// configuration register 0, with the device in the high half and the vendor in the low half.
struct Function {
    int bus, device, function;
    std::uint32_t id;
    // Holds base class, subclass and programming interface, one byte each: 0x010601 is mass
    // storage, SATA, AHCI, which the scan reports as "AHCI Controller".
    std::uint32_t classCode;  // 24 bits
};

// An 8-processor board whose thread starts on processors 4 to 7, with the port-I/O library
// beside the program (or without it) and the given PCI functions.
std::string Board(const std::vector<Function>& functions, bool withLibrary = true) {
    // Each function becomes one object of the board's "pci" array, kept in the order given, so the
    // tests can list functions out of bus order.
    Json pci = Json::array();
    for (const Function& f : functions) {
        pci.push_back({{"bus", f.bus},
                       {"device", f.device},
                       {"function", f.function},
                       {"id", f.id},
                       {"class", f.classCode}});
    }
    // Mask 0xF0 is processors 4 to 7, which is 240 in decimal, the value the affinity journal
    // expects the scan to restore.
    Json machine = {{"processors", 8}, {"threadAffinity", 0xF0}, {"pci", pci}};
    // Without this entry the port-I/O library cannot be loaded, and the scan has to end with "0".
    if (withLibrary) machine["libraries"] = {{"qvx.dll", Json::object()}};
    return machine.dump();
}

TEST(PciScan, ChipsetAndSataIdentifiersComeFromDevice31) {
    Scenario s = Scenario::Of(
        "bare", Board({{0, 31, 0, 0x8C508086u, 0x060100}, {0, 31, 2, 0x8C028086u, 0x010601}}));
    run::RunContext ctx(s.Os());
    os::LibraryHandle library = 0;
    // The identifier reads go through ctx.portIo, so the library must be loaded first; ASSERT
    // stops the test if the load fails, before any read.
    ASSERT_TRUE(outside::LoadPortIo(ctx.os, &ctx.portIo, &library));
    EXPECT_EQ(platform::ReadChipsetId(ctx), 0x8C508086u);
    EXPECT_EQ(platform::ReadSataFunctionId(ctx), 0x8C028086u);
}

TEST(PciScan, FindsTheFirstModeControllerInBusDeviceFunctionOrder) {
    struct Case {
        const char* what;
        std::vector<Function> functions;
        const char* expected;
    };
    // Only 0x0106xx (AHCI), 0x0104xx (RAID) and 0x0101xx with interface 0x01 (IDE) count, as the
    // cases show. NVMe (0x010802) and IDE interfaces 0x8A and 0x8F are passed over. An identifier
    // of 0 means no function. Bus 255, device 31, function 7 is still reached.
    const Case cases[] = {
        {"SATA AHCI",
         {{0, 0, 0, 0x0C008086u, 0x060000}, {0, 31, 2, 0x8C028086u, 0x010601}},
         "AHCI Controller"},
        {"unknown class before it",
         {{0, 1, 1, 0x12348086u, 0x01018F}, {0, 31, 2, 1, 0x010400}},
         "RAID Controller"},
        {"VGA only", {{0, 2, 0, 0x04128086u, 0x030001}}, "0"},
        {"NVMe only", {{0, 1, 0, 0xA8041B4Bu, 0x010802}, {3, 0, 0, 0x0953144Du, 0x010802}}, "0"},
        {"native IDE does not count", {{0, 31, 5, 0x8C098086u, 0x01018A}}, "0"},
        {"lower bus wins",
         {{1, 0, 0, 0x1, 0x010400}, {0, 31, 2, 0x2, 0x010601}},
         "AHCI Controller"},
        {"lower device wins",
         {{0, 5, 0, 0x1, 0x010400}, {0, 3, 7, 0x2, 0x010101}},
         "IDE Controller"},
        {"lower function wins",
         {{0, 31, 5, 0x1, 0x010100}, {0, 31, 2, 0x2, 0x010601}},
         "AHCI Controller"},
        {"identifier 0 is no function", {{0, 31, 2, 0x0, 0x010601}}, "0"},
        {"last number of all", {{255, 31, 7, 0x2, 0x010401}}, "RAID Controller"},
    };
    // Each case gets a fresh scenario and context, so no library or affinity state carries from
    // one case to the next.
    for (const Case& c : cases) {
        Scenario s = Scenario::Of("bare", Board(c.functions));
        run::RunContext ctx(s.Os());
        EXPECT_EQ(platform::DetectSataController(ctx), c.expected) << c.what;
    }
}

TEST(PciScan, RestoresAffinityAndReleasesItsLibraryInEveryCase) {
    struct Case {
        const char* what;
        bool withLibrary;
        bool withController;
        const char* expected;
    };
    const Case cases[] = {
        {"controller found", true, true, "AHCI Controller"},
        {"nothing found", true, false, "0"},
        {"no library", false, false, "0"},
    };
    for (const Case& c : cases) {
        std::vector<Function> functions;
        // With no controller, the board has no PCI functions at all, so the scan runs to its end
        // and finds nothing.
        if (c.withController) functions.push_back({0, 31, 2, 0x8C028086u, 0x010601});
        Scenario s = Scenario::Of("bare", Board(functions, c.withLibrary));
        run::RunContext ctx(s.Os());

        EXPECT_EQ(platform::DetectSataController(ctx), c.expected) << c.what;

        // Pinned to processor 0, then given back the mask it started with.
        EXPECT_EQ(s.Journal("thread.affinity"), (std::vector<std::string>{"1", "240"})) << c.what;
        // Loads and frees are compared by count, so the case with no library passes with zero of
        // each; a count mismatch would mean a leaked or extra reference.
        EXPECT_EQ(s.Journal("library.free").size(), s.Journal("library.load").size()) << c.what;
        EXPECT_EQ(s.Os().files.CurrentDirectory(), "C:\\VOLKIT") << c.what;
    }
}

// The test holds its own reference before the scan. The scan loads the library once more and frees
// only what it loaded, leaving ctx.portIo usable afterwards.
TEST(PciScan, LeavesTheDispatchersReferenceLoaded) {
    Scenario s = Scenario::Of("bare", Board({{0, 31, 2, 0x8C028086u, 0x010601}}));
    run::RunContext ctx(s.Os());
    os::LibraryHandle own = 0;
    ASSERT_TRUE(outside::LoadPortIo(ctx.os, &ctx.portIo, &own));
    EXPECT_EQ(platform::DetectSataController(ctx), "AHCI Controller");
    // Two loads are expected: the test's own and the scan's.
    EXPECT_EQ(s.Journal("library.load").size(), 2u);
    // Only the scan's reference is freed; the test's reference stays.
    EXPECT_EQ(s.Journal("library.free").size(), 1u);
    EXPECT_EQ(platform::ReadSataFunctionId(ctx), 0x8C028086u);
}

}  // namespace
