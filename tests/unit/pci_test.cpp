// ctest labels: platform report
// The PCI tables and configuration reads through given port entry points; the bus scan through
// the port-I/O library runs on simulated boards (tests/scenario/pci_scan_test.cpp).
#include "platform/pci.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Port entry points handed to the configuration read: they note every port access, and the data
// port answers as a present function would.
std::vector<std::string> g_accesses;

// Each write is noted as "out <port> <value>" in decimal, so the expected lists can be built with
// std::to_string.
void RecordOutpd(std::uint32_t port, std::uint32_t value) {
    g_accesses.push_back("out " + std::to_string(port) + " " + std::to_string(value));
}

// Every read answers 0x8C508086, whatever the port, so the test can see PciConfigRead return the
// data-port value unchanged.
std::uint32_t RecordInpd(std::uint32_t port) {
    g_accesses.push_back("in " + std::to_string(port));
    return 0x8C508086u;
}

TEST(PciClassNames, LookUpIgnoresOnlyTheLowestInterfaceBit) {
    struct Case {
        std::uint32_t classCode;
        const char* name;
    };
    // Bit 0 of the interface byte is cleared before the exact row match, so 0x010601 and 0x010600
    // both reach the AHCI row. Codes such as 0x01018F or 0x0C0332 differ from every row in other
    // bits and give "Unknow".
    const Case cases[] = {
        {0x010601, "AHCI Controller"},  // SATA, AHCI interface
        {0x010600, "AHCI Controller"},
        {0x010100, "IDE Controller"},
        {0x010101, "IDE Controller"},
        {0x01018F, "Unknow"},  // IDE in native bus-master form
        {0x01018A, "Unknow"},
        {0x010400, "RAID Controller"},
        {0x010401, "RAID Controller"},
        {0x010802, "Unknow"},  // NVMe
        {0x030001, "VGA-compatible Controller"},
        {0x060401, "PCI-to-PCI Bridge"},  // the earlier row of the pair decides
        {0x0C0330, "USB 3.0 Host Controller"},
        {0x0C0331, "USB 3.0 Host Controller"},
        {0x0C0332, "Unknow"},
        {0x090410, "Game Port Controller"},
        {0x110000, "DPIO modules"},
        {0x000000, "Unknow"},
        {0xFFFFFF, "Unknow"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::LookUpPciClassName(c.classCode), c.name) << std::hex << c.classCode;
    }
}

TEST(PciClassNames, RowsAscendFromScsiToDpio) {
    const auto& rows = platform::PciClassNames;
    EXPECT_EQ(rows.front().classCode, 0x010000u);
    EXPECT_STREQ(rows.front().name, "SCSI Controller");
    EXPECT_EQ(rows.back().classCode, 0x110000u);
    // The rows must ascend strictly, with no two rows sharing a class code.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(rows[i - 1].classCode, rows[i].classCode) << "row " << i;
    }
}

TEST(PciConfigRead, WritesTheAddressThenReadsTheDataPortOfTheRegister) {
    struct Case {
        std::uint8_t bus, device, function, reg;
        std::uint32_t address;
        std::uint32_t dataPort;
    };
    // The address is 0x80000000 | bus << 16 | device << 11 | function << 8 | reg; for 0:31.0 reg 0
    // that adds 0xF800. The data port is 0xCFC plus the register's low two bits, so reg 0x0A reads
    // 0xCFE and reg 3 reads 0xCFF.
    const Case cases[] = {
        {0, 31, 0, 0, 0x8000F800u, 0xCFC},  // the chipset's LPC bridge
        {0, 31, 2, 8, 0x8000FA08u, 0xCFC},   {255, 31, 7, 0, 0x80FFFF00u, 0xCFC},
        {1, 2, 3, 0x0A, 0x8001130Au, 0xCFE}, {0, 0, 0, 0x03, 0x80000003u, 0xCFF},
    };
    outside::PortIoEntryPoints portIo;
    portIo.mv_outpd = RecordOutpd;
    portIo.mv_inpd = RecordInpd;
    for (const Case& c : cases) {
        // g_accesses is shared by every test in the file, so it is cleared before each case.
        g_accesses.clear();
        EXPECT_EQ(platform::PciConfigRead(portIo, c.bus, c.device, c.function, c.reg), 0x8C508086u);
        // 3320 is the decimal form of 0xCF8. The address write must come before the single
        // data-port read.
        const std::vector<std::string> expected = {"out 3320 " + std::to_string(c.address),
                                                   "in " + std::to_string(c.dataPort)};
        EXPECT_EQ(g_accesses, expected) << int(c.bus) << ":" << int(c.device) << "."
                                        << int(c.function) << " reg " << int(c.reg);
    }
}

TEST(PciConfigRead, WithoutBothPortEntryPointsCallsNothingAndFindsNoFunction) {
    g_accesses.clear();
    outside::PortIoEntryPoints onlyOut;
    onlyOut.mv_outpd = RecordOutpd;
    outside::PortIoEntryPoints onlyIn;
    onlyIn.mv_inpd = RecordInpd;
    // With only one of the two entry points set, the read returns all ones.
    EXPECT_EQ(platform::PciConfigRead(onlyOut, 0, 31, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(platform::PciConfigRead(onlyIn, 0, 31, 0, 0), 0xFFFFFFFFu);
    // No port access is noted, so neither entry point was called.
    EXPECT_TRUE(g_accesses.empty());
}

TEST(KindOfController, ReadsTheThreeModeNamesInAnyCase) {
    struct Case {
        const char* text;
        platform::ControllerKind kind;
    };
    using K = platform::ControllerKind;
    // The text must equal one of the three names in full, ignoring letter case. A trailing blank
    // or any other name gives None.
    const Case cases[] = {
        {"IDE Controller", K::Ide},
        {"AHCI Controller", K::Ahci},
        {"RAID Controller", K::Raid},
        {"raid controller", K::Raid},
        {"aHcI cOnTrOlLeR", K::Ahci},
        {"0", K::None},
        {"", K::None},
        {"RAID Controller ", K::None},
        {"Unknow", K::None},
        {"SCSI Controller", K::None},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::KindOfController(c.text), c.kind) << c.text;
    // The numeric values of the kinds are fixed at 1, 4 and 6.
    EXPECT_EQ(static_cast<int>(K::Ide), 1);
    EXPECT_EQ(static_cast<int>(K::Raid), 4);
    EXPECT_EQ(static_cast<int>(K::Ahci), 6);
}

}  // namespace
