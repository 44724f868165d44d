// ctest labels: irst report
#include "irst/rstcli_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace {

// One disk record as the parser is expected to leave it, every field in text form; the tables use
// "yes"/"no" where the report prints True/False or a usage, and "GENX" as the bus speed of disks
// that are not PCIe.
struct ExpectedDisk {
    std::string port;
    // Which of the three places after the leading 0 of a 0-a-b-c ID gave the port: 1, 2 or 3, with
    // 3 also when all are zero, and 0 when there is no such ID and the port is "-1".
    int form;
    std::string id;
    std::string size;
    std::string freeSize;
    // 1 in the rows whose free size equals the disk's size, 0 in the rows whose free size is "0".
    int wholeDiskFree;
    std::string systemDisk;
    // Taken from the usage line: "yes" for the array disks in these files, "no" for "Available".
    std::string arrayMember;
    std::string serial;
    std::string model;
    std::string diskType;
    std::string busSpeed;
};

// One report file with the release it is parsed as and every result the test checks: the disk
// records in order, the volume count and first volume record, the acceleration flag, the migration
// text and whether the text ended inside a block.
struct ReportCase {
    std::string file;
    // Release written as digits without the dot, matching the file-name suffix: 14_8 is 148.
    int release;
    std::vector<ExpectedDisk> disks;
    int volumeCount;
    std::string volumeName;  // name and size of the first volume record, reported or not
    std::string volumeSize;
    int acceleration;
    // "yes" only in the migration report here; "no" is also the value an empty text leaves.
    std::string migration;
    // True when the text ends inside a disk block, whose partial record is then not kept.
    bool cutShort;
};

// Lets GoogleTest print a case as its file name in failure messages instead of every field.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.file;
}

const std::string k931 = "999653638144";
const std::string k1863 = "2000381018112";

// Each fixture file with its expected parse. An array whose disks hold the system leaves a volume
// name but a count of 0, while a data array counts as one volume with its size.
const ReportCase kReports[] = {
    {"lone_system_disk_14_8.txt",
     148,
     {{"0", 3, "", "255550554112", "0", 0, "yes", "no", "S3Z9NB0K123456A",
       "SAMSUNG SSD 860 EVO 250GB", "SATA SSD", "GENX"}},
     0,
     "",
     "",
     0,
     "no",
     false},
    // The array holds the running system: the volume is not reported.
    {"raid1_system_14_8.txt",
     148,
     {{"0", 3, "", k931, "0", 0, "yes", "yes", "WD-WCC4N1AAAAAA", "WDC WD10EZEX-08WN4A0",
       "SATA disk", "GENX"},
      {"1", 1, "", k931, "0", 0, "yes", "yes", "WD-WCC4N1BBBBBB", "WDC WD10EZEX-08WN4A0",
       "SATA disk", "GENX"}},
     0,
     "Volume_0000",
     "",
     0,
     "no",
     false},
    // A data array: reported with the size that follows the array's name.
    {"raid1_data_14_8.txt",
     148,
     {{"0", 3, "", "499289948160", "0", 0, "no", "no", "S3Z9NB0K654321B",
       "SAMSUNG SSD 860 EVO 500GB", "SATA SSD", "GENX"},
      {"2", 1, "", k931, "0", 0, "no", "yes", "Z1D2XY01", "ST1000DM003-1ER162", "SATA disk",
       "GENX"},
      {"3", 2, "", k931, "0", 0, "no", "yes", "Z1D2XY02", "ST1000DM003-1ER162", "SATA disk",
       "GENX"}},
     1,
     "Volume_0000",
     k931,
     0,
     "no",
     false},
    // The volume this program creates is reported even beside a system disk.
    {"volume_with_data_14_6.txt",
     146,
     {{"0", 3, "", "119185342464", "0", 0, "yes", "no", "CVCV3210987A120BGN", "INTEL SSDSC2CW120A3",
       "SATA SSD", "GENX"},
      {"2", 1, "", k931, "0", 0, "no", "yes", "WD-WMC1S0000001", "WDC WD10EZRX-00L4HB0",
       "SATA disk", "GENX"},
      {"3", 1, "", k931, "0", 0, "no", "yes", "WD-WMC1S0000002", "WDC WD10EZRX-00L4HB0",
       "SATA disk", "GENX"}},
     1,
     "VolumeWithData",
     k1863,
     0,
     "no",
     false},
    {"acceleration_14_8.txt",
     148,
     {{"0", 3, "", k1863, k1863, 1, "yes", "no", "WD-WCC4M7XXXXXX", "WDC WD20EZRZ-00Z5HB0",
       "SATA disk", "GENX"},
      {"1", 1, "", "59055800320", "0", 0, "no", "yes", "CVMP12345678060AGN", "INTEL SSDMAEMC060G2",
       "SATA SSD", "GENX"}},
     0,
     "Cache_Volume",
     "",
     1,
     "no",
     false},
    {"migration_13_6.txt",
     136,
     {{"0", 3, "", k931, "0", 0, "yes", "yes", "W1E1AAAA", "ST1000DM003-9YN162", "SATA disk",
       "GENX"},
      {"1", 1, "", k931, "0", 0, "yes", "yes", "W1E1BBBB", "ST1000DM003-9YN162", "SATA disk",
       "GENX"}},
     0,
     "Volume_0000",
     "",
     0,
     "yes",
     false},
    // The optical drive's block takes no record.
    {"optical_between_disks_14_5.txt",
     145,
     {{"0", 3, "", k931, k931, 1, "no", "no", "WD-WCAV5EEEEEEE", "WDC WD10EARS-00Y5B1", "SATA disk",
       "GENX"},
      {"2", 2, "", "239444426752", "0", 0, "yes", "no", "1744191F2ABC", "CRUCIAL_CT240M500SSD1",
       "SATA SSD", "GENX"}},
     0,
     "",
     "",
     0,
     "no",
     false},
    {"pcie_ssd_15_2.txt",
     152,
     {{"0", 3, "", "511101108224", "0", 0, "yes", "no", "S4EWNX0N123456",
       "SAMSUNG SSD 970 EVO PLUS 500GB", "PCIe SSD", "GEN3 x4"},
      {"1", 1, "", k1863, k1863, 1, "no", "no", "ZFN1CCCC", "ST2000DM008-2FR102", "SATA disk",
       "GENX"}},
     0,
     "",
     "",
     0,
     "no",
     false},
    // Full-id releases keep the whole identifier and no port.
    {"full_id_15_7.txt",
     157,
     {{"-1", 0, "0-1-0-0", "255550554112", "0", 0, "yes", "no", "S3YJNB0K777777",
       "SAMSUNG SSD 860 PRO 256GB", "SATA SSD", "GENX"},
      {"-1", 0, "1-0-2-0", "1023275958272", "1023275958272", 1, "no", "no", "PHLJ9999999999991P0B",
       "INTEL SSDPEKNW010T8", "PCIe SSD", "GEN3 x2"}},
     0,
     "",
     "",
     0,
     "no",
     false},
    // Units other than G, M and T keep the number as printed; the model loses its tab and the
    // byte above 7Eh.
    {"small_units_14_8.txt",
     148,
     {{"0", 3, "", k931, "0", 0, "yes", "no", "WD-WCC6Y1FFFFFF", "WDC WD10EZEX-60WN4A0",
       "SATA disk", "GENX"},
      {"1", 3, "", "465.76", "465.76", 1, "no", "no", "VIRT0001", "VIRTUALDISK  DRIVE", "SATA disk",
       "GENX"}},
     0,
     "",
     "",
     0,
     "no",
     false},
    // Cut in the size line of the third disk: the two disks before it stay.
    {"cut_in_block_14_8.txt",
     148,
     {{"0", 3, "", "499289948160", "0", 0, "no", "no", "S3Z9NB0K654321B",
       "SAMSUNG SSD 860 EVO 500GB", "SATA SSD", "GENX"},
      {"2", 1, "", k931, "0", 0, "no", "yes", "Z1D2XY01", "ST1000DM003-1ER162", "SATA disk",
       "GENX"}},
     1,
     "Volume_0000",
     k931,
     0,
     "no",
     true},
};

// Parameterised fixture: each instance parses one kReports file.
class RstcliReportFiles : public ::testing::TestWithParam<ReportCase> {};

TEST_P(RstcliReportFiles, ParsesDisksVolumeAndFlags) {
    const ReportCase& c = GetParam();
    run::RstState rst;
    run::DiskState disks;
    // The parse fills rst in place and may rewrite serials in disks; its result says whether the
    // text ended inside a block and how many blocks lacked a key.
    const irst::ReportParseResult result =
        irst::ParseReportText(test_data::ReadRstcliReport(c.file), c.release, rst, disks);

    // Fatal on purpose: the loop below indexes the table by the expected count, so a shorter parse
    // must stop here.
    ASSERT_EQ(rst.RstDiskCount, static_cast<int>(c.disks.size()));
    for (std::size_t i = 0; i < c.disks.size(); ++i) {
        SCOPED_TRACE("disk " + std::to_string(i));
        const run::RstDiskRecord& r = rst.RstDiskTable[i];
        const ExpectedDisk& e = c.disks[i];
        // Records are stored densely in report order; a skipped block, such as the optical
        // drive's, leaves no gap.
        EXPECT_EQ(r.index, static_cast<int>(i));
        EXPECT_EQ(r.portText, e.port);
        EXPECT_EQ(r.portForm, e.form);
        EXPECT_EQ(r.idText, e.id);
        EXPECT_EQ(r.sizeText, e.size);
        EXPECT_EQ(r.freeSizeText, e.freeSize);
        EXPECT_EQ(r.wholeDiskFree, e.wholeDiskFree);
        EXPECT_EQ(r.systemDiskText, e.systemDisk);
        EXPECT_EQ(r.arrayMemberText, e.arrayMember);
        EXPECT_EQ(r.serial, e.serial);
        EXPECT_EQ(r.model, e.model);
        EXPECT_EQ(r.diskType, e.diskType);
        EXPECT_EQ(r.busSpeed, e.busSpeed);
    }
    // The record after the last disk stays as reset.
    EXPECT_EQ(rst.RstDiskTable[c.disks.size()].index, -1);
    EXPECT_EQ(rst.RstDiskTable[c.disks.size()].portText, "-1");
    EXPECT_EQ(rst.RstVolumeCount, c.volumeCount);
    // With a volume count of 0 the first record can still carry a name, and then its size stays
    // empty, as in the system-array and acceleration rows.
    EXPECT_EQ(rst.RstVolumeTable[0].name, c.volumeName);
    EXPECT_EQ(rst.RstVolumeTable[0].sizeText, c.volumeSize);
    EXPECT_EQ(rst.AccelerationPresent, c.acceleration);
    EXPECT_EQ(rst.MigrationText, c.migration);
    EXPECT_EQ(result.cutShort, c.cutShort);
    // 0 in every row, the cut one too: a block ended by the end of the text counts as cut short,
    // not as incomplete.
    EXPECT_EQ(result.incompleteBlocks, 0);
}

// One test instance per kReports row, each shown through PrintTo by its file name.
INSTANTIATE_TEST_SUITE_P(Reports, RstcliReportFiles, ::testing::ValuesIn(kReports));

// One disk block with the given ID and size lines, for the value-form tables below.
std::string OneDisk(const std::string& id, const std::string& size) {
    // The header is 30 characters, which is why other tests take substr(30) to get a bare block to
    // append after a first one. The block has no Bus Speed line, and "False" with "Available" give
    // "no" for system disk and array member.
    return "--END DEVICE INFORMATION--\r\n\r\n"
           "ID:                " +
           id +
           "\r\n"
           "Type:              Disk\r\n"
           "Disk Type:         SATA disk\r\n"
           "Size:              " +
           size +
           "\r\n"
           "Free Size:         0 GB\r\n"
           "System Disk:       False\r\n"
           "Usage:             Available\r\n"
           "Serial Number:     SER1\r\n"
           "Model:             MODEL1\r\n";
}

// Port from a 0-a-b-c ID: the first of a, b, c not starting with '0' gives its first character as
// the port and its place as the form; 0-12-0-0 gives "1" at form 1, and all zeros fall back to "0"
// at form 3.
TEST(RstcliReport, PortFormsPickTheFirstPlaceNotBeginningWithZero) {
    struct Case {
        std::string id;
        std::string port;
        int form;
    };
    const Case cases[] = {
        {"0-0-0-0", "0", 3},
        {"0-2-0-0", "2", 1},
        {"0-0-3-0", "3", 2},
        {"0-0-0-5", "5", 3},
        {"0-12-0-0", "1", 1},
        {"0-0-0-10", "1", 3},
        // No 0-a-b-c form on the ID's line: no port, the rest of the block is still read.
        {"7", "-1", 0},
        {"", "-1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        run::RstState rst;
        run::DiskState disks;
        // Release 148 keeps no whole identifier, so only the port and its form come from the ID.
        irst::ParseReportText(OneDisk(c.id, "10 GB"), 148, rst, disks);
        ASSERT_EQ(rst.RstDiskCount, 1);
        EXPECT_EQ(rst.RstDiskTable[0].portText, c.port);
        EXPECT_EQ(rst.RstDiskTable[0].portForm, c.form);
        // The serial, read after the ID line, shows that a bad ID does not stop the rest of the
        // block being read.
        EXPECT_EQ(rst.RstDiskTable[0].serial, "SER1");
    }
}

// Releases 155 and 157 keep the ID text, with leading tabs and spaces dropped and cut to 19
// characters; 148 keeps none (nor does 152 in the file table).
TEST(RstcliReport, FullIdReleasesStoreTheIdentifierCutToItsField) {
    struct Case {
        int release;
        std::string id;
        std::string idText;
    };
    const Case cases[] = {
        {155, "0-0-0-0", "0-0-0-0"},
        {157, "\t 1-0-2-0", "1-0-2-0"},
        {157, std::string(30, '9'), std::string(19, '9')},
        {157, "", ""},
        {148, "0-1-0-0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        run::RstState rst;
        run::DiskState disks;
        irst::ParseReportText(OneDisk(c.id, "10 GB"), c.release, rst, disks);
        ASSERT_EQ(rst.RstDiskCount, 1);
        EXPECT_EQ(rst.RstDiskTable[0].idText, c.idText);
        EXPECT_EQ(rst.RstDiskTable[0].model, "MODEL1");
    }
}

// Sizes are multiplied by 2^30, 2^20 or 2^40 after the fraction is dropped; other units, or counts
// whose product would pass 2^63 − 1, keep the printed number and a unit of 0.
TEST(RstcliReport, SizesConvertToBytesOnlyForGigaMegaAndTera) {
    struct Case {
        std::string printed;
        std::string sizeText;
        char sizeUnit;  // kept beside the bytes it was converted from
    };
    // Worked: 238 MB is 238 × 1048576 = 249561088; 1.82 TB loses its .82 and gives 1099511627776;
    // "N/A GB" converts as 0 and keeps 'G'.
    const Case cases[] = {
        {"931.51 GB", "999653638144", 'G'},
        {"238 MB", "249561088", 'M'},
        {"1.82 TB", "1099511627776", 'T'},
        {"465.76 KB", "465.76", 0},
        {"512 B", "512", 0},
        {"0 GB", "0", 'G'},
        {"N/A GB", "0", 'G'},
        // The largest counts that still fit a signed 64-bit byte count once shifted, and the
        // next ones, which would not: kept as printed rather than wrapped round.
        {"8589934591 GB", "9223372035781033984", 'G'},
        {"8589934592 GB", "8589934592", 0},
        {"8796093022207 MB", "9223372036853727232", 'M'},
        {"8796093022208 MB", "8796093022208", 0},
        {"8388607 TB", "9223370937343148032", 'T'},
        {"8388608 TB", "8388608", 0},
        {"9999999 TB", "9999999", 0},
        {"99999999999999999999 GB", "99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        run::RstState rst;
        run::DiskState disks;
        // Only the size line changes between cases; the ID and release stay fixed.
        irst::ParseReportText(OneDisk("0-0-0-0", c.printed), 148, rst, disks);
        ASSERT_EQ(rst.RstDiskCount, 1);
        EXPECT_EQ(rst.RstDiskTable[0].sizeText, c.sizeText);
        EXPECT_EQ(rst.RstDiskTable[0].sizeUnit, c.sizeUnit);
    }
}

// A PCIe disk block in which every field differs from its reset value.
std::string PcieBlock(const std::string& id) {
    // Every value differs from its reset, so a field found as reset can only come from a removed
    // line; serial and model carry the ID so the three blocks differ from one another. Each block
    // ends with a blank line.
    return "ID:                " + id +
           "\r\n"
           "Type:              Disk\r\n"
           "Disk Type:         PCIe SSD\r\n"
           "Bus Speed:         GEN3 x4\r\n"
           "State:             Normal\r\n"
           "Size:              476.94 GB\r\n"
           "Free Size:         0 GB\r\n"
           "System Disk:       True\r\n"
           "Usage:             Array member\r\n"
           "Serial Number:     SER" +
           id +
           "\r\n"
           "Model:             Model " +
           id + "\r\n\r\n";
}

// The compared fields of a record, gathered for one equality check; the defaulted == compares them
// member by member, and member pointers into this struct pick the one to reset.
struct RecordFields {
    std::string diskType, busSpeed, size, freeSize, systemDisk, arrayMember, serial, model, port;
    bool operator==(const RecordFields&) const = default;
};

// Joins the fields with '|' so a failed comparison shows which one differs.
void PrintTo(const RecordFields& f, std::ostream* os) {
    *os << "{" << f.diskType << "|" << f.busSpeed << "|" << f.size << "|" << f.freeSize << "|"
        << f.systemDisk << "|" << f.arrayMember << "|" << f.serial << "|" << f.model << "|"
        << f.port << "}";
}

// Copies a parsed record's fields in the member order of RecordFields.
RecordFields FieldsOf(const run::RstDiskRecord& r) {
    return {r.diskType,        r.busSpeed, r.sizeText, r.freeSizeText, r.systemDiskText,
            r.arrayMemberText, r.serial,   r.model,    r.portText};
}

// Three disks; the middle or the last one lacks a key. Only that key's field stays as reset (the
// bus speed too when the disk type is missing: it is read for PCIe disks only); everything else of
// the block, and the blocks around it, are read in full.
TEST(RstcliReport, AMissingKeyCostsOnlyItsField) {
    // A key to remove, the one or two fields it resets (nullptr where there is no second) and each
    // field's reset value.
    struct Case {
        const char* key;
        std::string RecordFields::*fields[2];
        const char* reset[2];
    };
    // A missing "Disk Type:" also leaves the bus speed at GENX, since the bus speed is only taken
    // for a PCIe disk type.
    const Case cases[] = {
        {"Disk Type:", {&RecordFields::diskType, &RecordFields::busSpeed}, {"", "GENX"}},
        {"Bus Speed:", {&RecordFields::busSpeed, nullptr}, {"GENX", ""}},
        {"Size:       ", {&RecordFields::size, nullptr}, {"", ""}},
        {"Free Size:", {&RecordFields::freeSize, nullptr}, {"", ""}},
        {"System Disk:", {&RecordFields::systemDisk, nullptr}, {"", ""}},
        {"Usage:", {&RecordFields::arrayMember, nullptr}, {"", ""}},
        {"Serial Number:", {&RecordFields::serial, nullptr}, {"", ""}},
        {"Model:", {&RecordFields::model, nullptr}, {"", ""}},
    };
    // Opens the disk part; the three blocks follow it directly.
    const std::string head = "--END DEVICE INFORMATION--\r\n\r\n";
    const std::string blocks[] = {PcieBlock("0-0-0-0"), PcieBlock("0-1-0-0"), PcieBlock("0-2-0-0")};
    run::RstState whole;
    run::DiskState disks;
    // Reference parse of the intact text; each damaged text is compared with it field by field.
    irst::ParseReportText(head + blocks[0] + blocks[1] + blocks[2], 152, whole, disks);
    ASSERT_EQ(whole.RstDiskCount, 3);

    for (const Case& c : cases) {
        // Only the middle and last blocks lose a key; the first is never changed.
        for (std::size_t lacking : {1u, 2u}) {
            // The last block of the text without its model line is a report cut short.
            if (lacking == 2 && std::string(c.key) == "Model:") continue;
            SCOPED_TRACE(std::string(c.key) + " missing from block " + std::to_string(lacking));
            std::string text = head;
            for (std::size_t b = 0; b < 3; ++b) {
                std::string block = blocks[b];
                if (b == lacking) {
                    const std::size_t at = block.find(c.key);
                    ASSERT_NE(at, std::string::npos);
                    // Erases from the key through its line's CRLF: the length is the CRLF's
                    // position plus 2 minus the key's start.
                    block.erase(at, block.find("\r\n", at) + 2 - at);
                }
                text += block;
            }
            run::RstState rst;
            // disks is shared by all parses; only rst is new each time.
            const irst::ReportParseResult result = irst::ParseReportText(text, 152, rst, disks);
            ASSERT_EQ(rst.RstDiskCount, 3);
            // The block lacking a key counts as incomplete, and the text does not count as cut
            // short.
            EXPECT_EQ(result.incompleteBlocks, 1);
            EXPECT_FALSE(result.cutShort);
            for (std::size_t b = 0; b < 3; ++b) {
                RecordFields expected = FieldsOf(whole.RstDiskTable[b]);
                if (b == lacking) {
                    for (int f = 0; f < 2; ++f) {
                        // Writes each reset value through its member pointer into the copy of the
                        // intact record.
                        if (c.fields[f] != nullptr) expected.*(c.fields[f]) = c.reset[f];
                    }
                }
                EXPECT_EQ(FieldsOf(rst.RstDiskTable[b]), expected) << "block " << b;
                // The index stays the block's position whether or not that block lacked a key.
                EXPECT_EQ(rst.RstDiskTable[b].index, static_cast<int>(b));
            }
        }
    }
}

// A block without a Type line is left out when another block follows it, but as the last block it
// makes the text count as cut short.
TEST(RstcliReport, BlockWithoutTypeIsSkippedUnlessItIsTheLast) {
    // substr(30) drops the header; the erase removes the 25-character Type line (19 of key and
    // padding, "Disk", CRLF).
    std::string middle = OneDisk("0-1-0-0", "20 GB").substr(30);
    middle.erase(middle.find("Type:              Disk\r\n"), 25);
    const std::string head = OneDisk("0-0-0-0", "10 GB") + middle;
    run::RstState rst;
    run::DiskState disks;

    // With a block after it, the typeless middle is skipped: two records, the second from ID
    // 0-2-0-0 with port "2".
    irst::ParseReportText(head + OneDisk("0-2-0-0", "30 GB").substr(30), 148, rst, disks);
    ASSERT_EQ(rst.RstDiskCount, 2);
    EXPECT_EQ(rst.RstDiskTable[1].portText, "2");

    // Reusing rst shows that each parse starts from a reset state: the count falls back to 1.
    const irst::ReportParseResult result = irst::ParseReportText(head, 148, rst, disks);
    EXPECT_EQ(rst.RstDiskCount, 1);
    EXPECT_TRUE(result.cutShort);
}

TEST(RstcliReport, PcieDiskWithoutBusSpeedKeepsGenx) {
    // A PCIe SSD block without "Bus Speed:", first and last in the text: it keeps GENX and
    // everything else, its system-disk flag above all (without it the array fallback could report
    // a volume that holds Windows).
    std::string pcie = OneDisk("0-0-0-0", "10 GB");
    // Turns the SATA block into a PCIe SSD block, still without a Bus Speed line.
    pcie.replace(pcie.find("SATA disk"), 9, "PCIe SSD");
    // Makes it the system disk, the field the check on the volume count depends on.
    pcie.replace(pcie.find("False"), 5, "True");
    // A second block with its header removed, so it can follow the first.
    const std::string sata = OneDisk("0-1-0-0", "10 GB").substr(30);
    // Once with the PCIe block first and once with it last, so it is tested both right after the
    // header and as the closing block.
    for (const std::string& text : {pcie + sata, OneDisk("0-1-0-0", "10 GB") + pcie.substr(30)}) {
        run::RstState rst;
        run::DiskState disks;
        // An array name and size come after the disks, so the volume count can stay at 0 only
        // because of the PCIe disk's system flag.
        const irst::ReportParseResult result = irst::ParseReportText(
            text + "Name:        SATA_Array_0000\r\nSize:              931 GB\r\n", 148, rst,
            disks);
        ASSERT_EQ(rst.RstDiskCount, 2);
        EXPECT_EQ(result.incompleteBlocks, 1);
        const run::RstDiskRecord& r =
            rst.RstDiskTable[rst.RstDiskTable[0].diskType == "PCIe SSD" ? 0 : 1];
        EXPECT_EQ(r.diskType, "PCIe SSD");
        EXPECT_EQ(r.busSpeed, "GENX");
        // 10 GB converts to 10 × 1073741824 = 10737418240.
        EXPECT_EQ(r.sizeText, "10737418240");
        EXPECT_EQ(r.systemDiskText, "yes");
        EXPECT_EQ(r.arrayMemberText, "no");
        EXPECT_EQ(r.serial, "SER1");
        EXPECT_EQ(r.model, "MODEL1");
        EXPECT_EQ(rst.RstVolumeCount, 0) << "an IRST disk holds Windows: no array is reported";
    }
}

// Any prefix of a real report gives only disks equal to the full parse's first ones, and the count
// never falls as the text grows.
TEST(RstcliReport, EveryPrefixKeepsOnlyCompletelyReadDisks) {
    const std::string full = test_data::ReadRstcliReport("raid1_data_14_8.txt");
    run::RstState whole;
    run::DiskState disks;
    irst::ParseReportText(full, 148, whole, disks);
    ASSERT_EQ(whole.RstDiskCount, 3);

    int previous = 0;
    // Every length from 0 to the whole text, so every cut point inside a line or a block is tried.
    for (std::size_t length = 0; length <= full.size(); ++length) {
        run::RstState rst;
        // A view on the prefix: the text the parser gets ends exactly at length.
        irst::ParseReportText(std::string_view(full).substr(0, length), 148, rst, disks);
        ASSERT_GE(rst.RstDiskCount, previous) << length;
        previous = rst.RstDiskCount;
        for (int i = 0; i < rst.RstDiskCount; ++i) {
            const run::RstDiskRecord& r = rst.RstDiskTable[i];
            const run::RstDiskRecord& w = whole.RstDiskTable[i];
            ASSERT_EQ(r.serial, w.serial) << length;
            ASSERT_EQ(r.model, w.model) << length;
            ASSERT_EQ(r.sizeText, w.sizeText) << length;
            ASSERT_EQ(r.portText, w.portText) << length;
        }
    }
    // The full length must reach all three disks.
    EXPECT_EQ(previous, 3);
}

TEST(RstcliReport, TextEndsAtItsFirstNul) {
    std::string text = test_data::ReadRstcliReport("optical_between_disks_14_5.txt");
    // A NUL before the block with ID 0-0-1-0 hides everything after it, the second disk too, so
    // only one record is kept.
    text.insert(text.find("ID:                0-0-1-0"), std::string(1, '\0'));
    run::RstState rst;
    run::DiskState disks;
    irst::ParseReportText(text, 145, rst, disks);
    EXPECT_EQ(rst.RstDiskCount, 1);
}

TEST(RstcliReport, StoresAtMostFiftyDisks) {
    std::string text = OneDisk("0-0-0-0", "1 GB");
    // 59 bare blocks follow the first; those past kMaxRstDisks are dropped, while the indexes stay
    // contiguous up to the last slot.
    for (int i = 1; i < 60; ++i) text += OneDisk("0-1-0-0", "2 GB").substr(30);
    run::RstState rst;
    run::DiskState disks;
    irst::ParseReportText(text, 148, rst, disks);
    EXPECT_EQ(rst.RstDiskCount, run::kMaxRstDisks);
    EXPECT_EQ(rst.RstDiskTable[run::kMaxRstDisks - 1].index, run::kMaxRstDisks - 1);
}

TEST(RstcliReport, LongValuesAreCutToTheirFields) {
    std::string text = OneDisk("0-0-0-0", "1 GB");
    text.replace(text.find("SER1"), 4, std::string(300, 's'));
    text.replace(text.find("MODEL1"), 6, std::string(200, 'm'));
    // Serial of 300, model of 200 and disk type of 80 characters, all longer than their fields.
    text.replace(text.find("SATA disk"), 9, std::string(80, 'd'));
    text = "--VOLUME INFORMATION--\r\nName:              " + std::string(200, 'v') + "\r\n" + text;
    run::RstState rst;
    run::DiskState disks;
    irst::ParseReportText(text, 148, rst, disks);
    ASSERT_EQ(rst.RstDiskCount, 1);
    // Serial and model are upper-cased as well as cut (300 to 255, 200 to 127); the disk type
    // keeps its case at 50 characters, and the volume name is cut to 127.
    EXPECT_EQ(rst.RstDiskTable[0].serial, std::string(255, 'S'));
    EXPECT_EQ(rst.RstDiskTable[0].model, std::string(127, 'M'));
    EXPECT_EQ(rst.RstDiskTable[0].diskType, std::string(50, 'd'));
    EXPECT_EQ(rst.RstVolumeTable[0].name, std::string(127, 'v'));
}

TEST(RstcliReport, SystemDiskSerialIsUpperCasedInTheDiskTableUpToItsMatch) {
    run::DiskState disks;
    // A prepared disk table with lower-case serials behind leading spaces.
    disks.DiskCount = 3;
    disks.DiskTable[0].serial = "     z1d2xy01";
    disks.DiskTable[1].serial = "  1744191f2abc";
    disks.DiskTable[2].serial = "  wd-wcav5eeeeeee";
    run::RstState rst;
    irst::ParseReportText(test_data::ReadRstcliReport("optical_between_disks_14_5.txt"), 145, rst,
                          disks);
    // Entries up to and including the one matching the report's system disk (1744191F2ABC, at
    // index 1) are upper-cased, even one whose serial is not in the report; the entry after the
    // match is left alone though its serial is in the report.
    EXPECT_EQ(disks.DiskTable[0].serial, "     Z1D2XY01");
    EXPECT_EQ(disks.DiskTable[1].serial, "  1744191F2ABC");
    EXPECT_EQ(disks.DiskTable[2].serial, "  wd-wcav5eeeeeee");
}

// Acceleration shows in any of three texts, each alone: a cache volume's usage, an accelerated
// disk's usage, or the cache volume's name.
TEST(RstcliReport, AccelerationIsRecognisedByEachOfItsTexts) {
    // The fourth case has a plain usage and a plain volume name, so acceleration stays 0.
    const std::pair<const char*, int> cases[] = {
        {"Usage:             Cache volume\r\n", 1},
        {"Usage:             Accelerated disk\r\n", 1},
        {"Name:              Cache_Volume\r\n", 1},
        {"Usage:             Available\r\nName:              Volume_0000\r\n", 0},
    };
    for (const auto& [text, acceleration] : cases) {
        run::RstState rst;
        run::DiskState disks;
        // A bare fragment without any section header is enough for acceleration to be found.
        irst::ParseReportText(text, 148, rst, disks);
        EXPECT_EQ(rst.AccelerationPresent, acceleration) << text;
    }
}

// Every volume name under every volume section, and every disk's whole identifier whatever the
// release: what the commands that name a volume or a disk are checked against.
TEST(RstcliReport, ListsEveryVolumeAndEachDisksWholeIdentifier) {
    // Two volume sections, an array section and one disk; "My Volume" and the ID carry trailing
    // spaces that must be dropped.
    const std::string report =
        "--VOLUME INFORMATION--\r\n\r\nName:              Volume_0000\r\nSize:              1 "
        "GB\r\n"
        "\r\n--VOLUME INFORMATION--\r\n\r\nName:              My Volume  \r\n\r\n"
        "--ARRAY INFORMATION--\r\n\r\nName:              NotAVolume\r\n\r\n"
        "--END DEVICE INFORMATION--\r\n\r\n--DISK INFORMATION--\r\n\r\n"
        "ID:                0-0-2-0  \r\nType:              Disk\r\nDisk Type:         SATA SSD\r\n"
        "Size:              1 GB\r\nFree Size:         0 GB\r\nSystem Disk:       False\r\n"
        "Usage:             Available\r\nSerial Number:     S1\r\nModel:             M\r\n";
    // reportedId is filled at every release, unlike idText, which only full-id releases keep.
    for (int release : {148, 152, 157}) {
        run::RstState rst;
        run::DiskState disks;
        irst::ParseReportText(report, release, rst, disks);
        // The array section's name is not listed: the names come only from volume sections, in
        // order.
        EXPECT_EQ(rst.RstVolumeNames, (std::vector<std::string>{"Volume_0000", "My Volume"}))
            << release;
        ASSERT_EQ(rst.RstDiskCount, 1) << release;
        EXPECT_EQ(rst.RstDiskTable[0].reportedId, "0-0-2-0") << release;
    }
}

TEST(RstcliReport, EmptyTextResetsEverything) {
    run::RstState rst;
    run::DiskState disks;
    // Sets acceleration first, so the test sees a set flag being cleared.
    irst::ParseReportText(test_data::ReadRstcliReport("acceleration_14_8.txt"), 148, rst, disks);
    ASSERT_EQ(rst.AccelerationPresent, 1);
    // An empty text parsed into the used rst clears counts, records and flags back to their reset
    // values.
    irst::ParseReportText("", 148, rst, disks);
    EXPECT_EQ(rst.RstDiskCount, 0);
    EXPECT_EQ(rst.RstVolumeCount, 0);
    EXPECT_EQ(rst.RstVolumeTable[0].name, "");
    EXPECT_EQ(rst.RstDiskTable[0].serial, "");
    // The reset bus speed is "GENX", not an empty string.
    EXPECT_EQ(rst.RstDiskTable[0].busSpeed, "GENX");
    EXPECT_EQ(rst.AccelerationPresent, 0);
    EXPECT_EQ(rst.MigrationText, "no");
}

}  // namespace

namespace {

// Blocks without line ends, and keys without their blocks, repeated many times: the parse stays
// linear in the text's length.
TEST(RstcliReport, RepeatedKeysWithoutLineEndsParseInLinearTime) {
    const std::string end = "--END DEVICE INFORMATION--";
    const std::vector<std::string> texts = {
        end +
            [] {
                std::string t;
                // 100000 "ID:" keys with no line end anywhere.
                for (int i = 0; i < 100000; ++i) t += "ID:0-1-";
                return t;
            }(),
        end +
            [] {
                std::string t;
                // ID and Type pairs repeated on one line, ended by a single CRLF.
                for (int i = 0; i < 50000; ++i) t += "ID: 0-0-0-0 Type:              Disk ";
                return t + "\r\n";
            }(),
        end +
            [] {
                std::string t;
                for (int i = 0; i < 50000; ++i)
                    t += "ID:\r\nType:              Disk\r\nSize:              1";
                return t;
            }(),
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (int release : {148, 157}) {
            const auto start = std::chrono::steady_clock::now();
            run::RstState rst;
            run::DiskState disks;
            irst::ParseReportText(texts[i], release, rst, disks);
            const auto seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The bound only catches a parse whose work grows much faster than the text; these
            // texts run to a few megabytes.
            EXPECT_LT(seconds, 5.0) << "text " << i << " release " << release;
        }
    }
}

}  // namespace
