// ctest labels: report
// The per-disk and IRST sections of the report, from tables filled by hand: the lines each record
// gives, the drive-letter lists, and which IRST disk receives which letters.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/report_document.h"
#include "report/sections.h"
#include "run/run_context.h"
#include "support/test_os.h"

namespace {

// The report's lines as element name and value; a line of another shape fails the test.
std::map<std::string, std::string> Elements(const std::string& text) {
    // Each line must read <name>value</name> and end in CR LF. The map holds each name with its
    // value, and a name seen twice fails the test. "<HDD_Count>1</HDD_Count>\r\n" gives HDD_Count
    // mapped to "1".
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            // The text after the last CR LF is reported and dropped.
            ADD_FAILURE() << "a line without CR LF: " << text.substr(pos);
            break;
        }
        const std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        const std::size_t close = line.find('>');
        // The first '>' ends the opening tag and the last "</" starts the closing one, so the
        // value between them may hold any character, such as an escaped "&lt;" or a DEL.
        const std::size_t endTag = line.rfind("</");
        if (line.empty() || line[0] != '<' || close == std::string::npos ||
            endTag == std::string::npos || endTag < close) {
            ADD_FAILURE() << "not an element line: " << line;
            continue;
        }
        const std::string name = line.substr(1, close - 1);
        // The closing tag must repeat the opening name exactly.
        EXPECT_EQ(line.substr(endTag), "</" + name + ">") << line;
        // emplace does not replace, so a second line with the same name keeps the first value and
        // fails here.
        EXPECT_TRUE(out.emplace(name, line.substr(close + 1, endTag - close - 1)).second)
            << "twice: " << name;
    }
    return out;
}

// Each test gets a fresh test OS and run context and fills the disk, drive-letter and rst tables
// by hand. The section writers are given ctx.inventory, and the tests expect them to see those
// tables.
class Sections : public testing::Test {
  protected:
    // os is declared before ctx, so it is built first and ctx can be built on its Os().
    std::unique_ptr<TestOs> os = MakeTestOs();
    run::RunContext ctx{os->Os()};

    // One identified disk at the end of the table.
    run::DiskRecord& AddDisk(int driveNumber, const std::string& serial,
                             const std::string& sizeBytes) {
        // The next free slot is the current count. The model, SSD and free-size texts get plain
        // defaults that a test may overwrite through the returned reference.
        run::DiskRecord& d = ctx.disks.DiskTable[ctx.disks.DiskCount++];
        d.driveNumber = driveNumber;
        d.serial = serial;
        d.model = "Model " + std::to_string(driveNumber);
        d.sizeBytesText = sizeBytes;
        d.ssdText = "0";
        d.freeText = "0";
        return d;
    }
    void AddLetter(char letter, int diskNumber) {
        run::DriveLetterEntry& e = ctx.disks.DriveLetterTable[ctx.disks.DriveLetterCount++];
        e.letter = std::string(1, letter);
        e.diskNumber = diskNumber;
        // Entries on no disk get device type -1; every entry on a disk gets the same type.
        e.deviceType = diskNumber < 0 ? -1 : 7;
    }
    // One IRST disk record at the end of its table; unit is the unit rstcli printed the size in.
    run::RstDiskRecord& AddRstDisk(const std::string& serial, const std::string& sizeText,
                                   char unit) {
        // The record's index is its position in the table.
        const int index = ctx.rst.RstDiskCount++;
        run::RstDiskRecord& r = ctx.rst.RstDiskTable[index];
        r.index = index;
        r.serial = serial;
        r.sizeText = sizeText;
        r.sizeUnit = unit;
        return r;
    }
    // Writing the disk sections is also what fills each rst record's driveLettersText, which the
    // letter-matching tests then read through IrstLetters.
    std::string DiskSections() {
        report::ReportDocument doc;
        report::WriteDiskSections(ctx.log, ctx.inventory, doc);
        return doc.Text();
    }
    std::string IrstSections() {
        report::ReportDocument doc;
        // The release is passed on its own, so a test sets ctx.irstRelease before the call.
        report::WriteIrstSections(ctx.inventory, ctx.irstRelease, doc);
        return doc.Text();
    }
    std::vector<std::string> IrstLetters() const {
        std::vector<std::string> out;
        // Returns one entry per rst record in table order, empty where no disk was matched.
        for (int i = 0; i < ctx.rst.RstDiskCount; ++i) {
            out.push_back(ctx.rst.RstDiskTable[i].driveLettersText);
        }
        return out;
    }
};

TEST_F(Sections, DriveLetterListJoinsTheLettersOfOneDiskInTableOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<char, int>> letters;  // table entries: letter, disk
        int driveNumber;
        const char* list;
    };
    // Letters are joined with commas in table order, and letters of other disks are skipped. For
    // the table A(-1), C(0), D(1), E(0), disk 0 gives "C,E" and disk 1 gives "D". Letters on disk
    // -1 never appear, and a disk without letters gives "".
    const Case cases[] = {
        {"C and E on disk 0, D between them on disk 1",
         {{'A', -1}, {'C', 0}, {'D', 1}, {'E', 0}},
         0,
         "C,E"},
        {"the same table for disk 1", {{'A', -1}, {'C', 0}, {'D', 1}, {'E', 0}}, 1, "D"},
        {"no letter on the disk", {{'A', -1}, {'C', 0}}, 2, ""},
        // Letters that lie on no disk (A, a CD drive) belong to no physical disk's list.
        {"letters on disk -1 for disk 0", {{'A', -1}, {'F', -1}, {'C', 0}}, 0, "C"},
        {"every letter but A on one disk",
         {{'A', -1}, {'B', 3}, {'C', 3}, {'D', 3}, {'E', 3}, {'F', 3}, {'G', 3}, {'H', 3}, {'I', 3},
          {'J', 3},  {'K', 3}, {'L', 3}, {'M', 3}, {'N', 3}, {'O', 3}, {'P', 3}, {'Q', 3}, {'R', 3},
          {'S', 3},  {'T', 3}, {'U', 3}, {'V', 3}, {'W', 3}, {'X', 3}, {'Y', 3}, {'Z', 3}},
         3,
         "B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q,R,S,T,U,V,W,X,Y,Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The letter table is emptied for each case so the cases do not pile up.
        ctx.disks.DriveLetterCount = 0;
        for (const auto& [letter, disk] : c.letters) AddLetter(letter, disk);
        EXPECT_EQ(report::DriveLetterList(ctx.inventory, c.driveNumber), c.list);
    }
}

// One disk section with one record field changed from an ordinary disk.
struct DiskCase {
    const char* name;
    // Edits one field of the ordinary record. It runs after the defaults are set, so it can
    // override any of them.
    std::function<void(run::DiskRecord&)> change;
    // Holds only the elements that differ from the ordinary disk; they replace the entries of the
    // same name.
    std::map<std::string, std::string> expected;  // elements of disk 0
};

// Lets gtest show the case's name in failure output instead of its bytes.
void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the Sections helpers, so each case starts from an empty context.
class DiskSection : public Sections, public testing::WithParamInterface<DiskCase> {};

// The ordinary disk, traced: 120034123776 bytes shows as capacity 120 in GB, with the size as the
// byte count in comma groups. Disk 0's letter is C, from the entry after A(-1), and with no bus id
// given HDD_BusID is -1.
TEST_P(DiskSection, WritesTheTwelveLinesOfTheDisk) {
    run::DiskRecord& d = AddDisk(0, "S1D5NSAF123456K", "120034123776");
    d.model = "Samsung SSD 840 EVO 120GB";
    d.ssdText = "1";
    d.freeText = "15";
    d.osDiskFlag = 1;
    d.windowsFlag = 1;
    AddLetter('A', -1);
    AddLetter('C', 0);
    GetParam().change(d);

    std::map<std::string, std::string> expected = {
        {"HDD_Count", "1"},
        {"HDD_Model0", "Samsung SSD 840 EVO 120GB"},
        {"HDD_BusID0", "-1"},
        {"Empty0", "0"},
        {"HDD_Cap0", "120"},
        {"HDD_Uni0", "GB"},
        {"HDD_Size0", "120,034,123,776"},
        {"HDD_Avl_Size0", "15"},
        {"HDD_SSD0", "1"},
        {"HDD_Serial0", "S1D5NSAF123456K"},
        {"HDD_OS0", "1"},
        {"HDD_WIN0", "1"},
        {"HDD_Disk0", "C"},
    };
    for (const auto& [name, value] : GetParam().expected) expected[name] = value;
    // The whole map is compared, so an extra or missing element fails just as a wrong value does.
    EXPECT_EQ(Elements(DiskSections()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DiskSection,
    testing::Values(
        DiskCase{"ordinary", [](run::DiskRecord&) {}, {}},
        // A model whose first byte is DEL or above, or that is empty, is written empty.
        DiskCase{"model beginning with 7Fh",
                 [](run::DiskRecord& d) { d.model = "\x7FModel"; },
                 {{"HDD_Model0", ""}}},
        DiskCase{"model beginning with 80h",
                 [](run::DiskRecord& d) { d.model = "\x80Model"; },
                 {{"HDD_Model0", ""}}},
        DiskCase{"model beginning with FFh",
                 [](run::DiskRecord& d) { d.model = "\xFFModel"; },
                 {{"HDD_Model0", ""}}},
        DiskCase{"model with & and <>",
                 [](run::DiskRecord& d) { d.model = "A&B <SSD>"; },
                 {{"HDD_Model0", "A&amp;B &lt;SSD&gt;"}}},
        // A serial whose first byte is 80h or above is written empty; one that begins with DEL
        // is written unchanged, DEL included.
        DiskCase{"serial beginning with 80h",
                 [](run::DiskRecord& d) { d.serial = "\x80SER"; },
                 {{"HDD_Serial0", ""}}},
        DiskCase{"serial beginning with 7Fh",
                 [](run::DiskRecord& d) { d.serial = "\x7FSER"; },
                 {{"HDD_Serial0", "\x7FSER"}}},
        DiskCase{"serial with a tab",
                 [](run::DiskRecord& d) { d.serial = "  SER\t1"; },
                 {{"HDD_Serial0", "  SER\t1"}}},
        DiskCase{"ssdText 2", [](run::DiskRecord& d) { d.ssdText = "2"; }, {{"HDD_SSD0", "0"}}},
        DiskCase{"ssdText 0", [](run::DiskRecord& d) { d.ssdText = "0"; }, {{"HDD_SSD0", "0"}}},
        DiskCase{
            "bus id given", [](run::DiskRecord& d) { d.busIdText = "3"; }, {{"HDD_BusID0", "3"}}},
        DiskCase{"flags other than 1",
                 [](run::DiskRecord& d) {
                     // emptyFlag 1 shows as 1, while osDiskFlag 2 and windowsFlag -1 both show as
                     // 0.
                     d.emptyFlag = 1;
                     d.osDiskFlag = 2;
                     d.windowsFlag = -1;
                 },
                 {{"Empty0", "1"}, {"HDD_OS0", "0"}, {"HDD_WIN0", "0"}}},
        DiskCase{"free size of four digits",
                 [](run::DiskRecord& d) { d.freeText = "1863"; },
                 {{"HDD_Avl_Size0", "1,863"}}},
        DiskCase{"capacity of sixteen digits",
                 [](run::DiskRecord& d) { d.sizeBytesText = "1125899906842624"; },
                 {{"HDD_Cap0", "1125899906842624"},
                  {"HDD_Uni0", "B"},
                  {"HDD_Size0", "1,125,899,906,842,624"}}},
        DiskCase{"capacity of five bytes",
                 [](run::DiskRecord& d) { d.sizeBytesText = "5"; },
                 {{"HDD_Cap0", "5.0"}, {"HDD_Uni0", "B"}, {"HDD_Size0", "5"}}}),
    [](const testing::TestParamInfo<DiskCase>& param) {
        // The case names hold blanks and symbols, so each test is named by its index: case0, case1
        // and so on.
        return "case" + std::to_string(param.index);
    });

TEST_F(Sections, NoDiskGivesTheCountLineAlone) {
    // A letter on disk 0 exists, but with no disk record the rst record gets no letters.
    AddLetter('A', -1);
    AddLetter('C', 0);
    // A unit of 0 is the zero character, not a letter.
    AddRstDisk("S1", "1000", 0);
    EXPECT_EQ(DiskSections(), "<HDD_Count>0</HDD_Count>\r\n");
    EXPECT_EQ(IrstLetters(), std::vector<std::string>{""});
}

// A disk with more than thirteen letters: its own section shows them all; the IRST record's field
// holds 25 characters, the first thirteen letters with their commas.
TEST_F(Sections, MoreThanThirteenLettersAreCutInTheIrstRecordOnly) {
    // Sixteen letters, B to Q, lie on disk 0. The rst record keeps thirteen letters and twelve
    // commas, which is 25 characters.
    AddDisk(0, "SER0", "1000204886016");
    AddRstDisk("SER0", "999653638144", 'G');
    AddLetter('A', -1);
    for (char letter = 'B'; letter <= 'Q'; ++letter) AddLetter(letter, 0);
    const std::map<std::string, std::string> elements = Elements(DiskSections());
    EXPECT_EQ(elements.at("HDD_Disk0"), "B,C,D,E,F,G,H,I,J,K,L,M,N,O,P,Q");
    EXPECT_EQ(IrstLetters(), std::vector<std::string>{"B,C,D,E,F,G,H,I,J,K,L,M,N"});
}

// Which identified disk each IRST record takes its letters from.
struct MatchCase {
    const char* name;
    // Disk i gets drive number i and letter 'C' + i, so the letters an rst record receives show
    // which disk it was matched to.
    std::vector<std::pair<std::string, std::string>> disks;  // serial, byte count; drive = index
    std::vector<std::tuple<std::string, std::string, char>> rst;  // serial, size, unit
    std::vector<std::string> letters;                             // of each IRST record
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class IrstDiskLetters : public Sections, public testing::WithParamInterface<MatchCase> {};

TEST_P(IrstDiskLetters, GoToTheMatchingDisk) {
    const MatchCase& c = GetParam();
    AddLetter('A', -1);
    for (std::size_t i = 0; i < c.disks.size(); ++i) {
        AddDisk(static_cast<int>(i), c.disks[i].first, c.disks[i].second);
        AddLetter(static_cast<char>('C' + i), static_cast<int>(i));
    }
    for (const auto& [serial, size, unit] : c.rst) AddRstDisk(serial, size, unit);
    // Called only to match rst records to disks; the text itself is not checked here.
    DiskSections();
    EXPECT_EQ(IrstLetters(), c.letters);
}

const std::string k931G = "999653638144";  // 931 << 30
// This is about 931.5 times 2^30 bytes. 1000204886016 minus 999653638144 is 551247872, which is
// less than 2^30, so an rst size of 931 G matches it.
const std::string k1T = "1000204886016";

// An rst record takes the letters of a disk not yet taken whose serial contains its own, ignoring
// letter case, and whose byte count lies less than one printed unit from its size. Traced for "one
// serial in two disks": the first WD1 record takes XWD1 (C), the second takes YWD1 (D), and the
// third finds no disk left and gets "". For "M: 2^20 apart", 2097152 minus 1048576 is exactly
// 2^20, so there is no match.
INSTANTIATE_TEST_SUITE_P(
    Matching, IrstDiskLetters,
    testing::Values(
        // rstcli prints whole units: the disk's bytes lie within one of them.
        MatchCase{"bundled machine",
                  {{"S1D5NSAF123456K", "120034123776"},
                   {"     WD-WCC6Y1234567", k1T},
                   {"            Z1E3ABCD", "2000398934016"}},
                  {{"S1D5NSAF123456K", "119185342464", 'G'},
                   {"WD-WCC6Y1234567", k931G, 'G'},
                   {"Z1E3ABCD", "2000381018112", 'G'}},
                  {"C", "D", "E"}},
        // A disk that IRST does not list, before and after the IRST disks.
        MatchCase{"a USB disk first",
                  {{"USB0001", "8012390400"}, {"WD1", k1T}, {"WD2", k1T}},
                  {{"WD1", k931G, 'G'}, {"WD2", k931G, 'G'}},
                  {"D", "E"}},
        MatchCase{"a USB disk last",
                  {{"WD1", k1T}, {"WD2", k1T}, {"USB0001", "8012390400"}},
                  {{"WD1", k931G, 'G'}, {"WD2", k931G, 'G'}},
                  {"C", "D"}},
        // IRST lists its disks in its own order.
        MatchCase{"another order",
                  {{"WD1", k1T}, {"WD2", k1T}},
                  {{"WD2", k931G, 'G'}, {"WD1", k931G, 'G'}},
                  {"D", "C"}},
        // The serial is compared without letter case; each disk is taken once.
        MatchCase{"lower-case serial", {{"  wd-abc", k1T}}, {{"WD-ABC", k931G, 'G'}}, {"C"}},
        MatchCase{"one serial in two disks",
                  {{"XWD1", k1T}, {"YWD1", k1T}},
                  {{"WD1", k931G, 'G'}, {"WD1", k931G, 'G'}, {"WD1", k931G, 'G'}},
                  {"C", "D", ""}},
        MatchCase{"serial not contained", {{"WD1", k1T}}, {{"WD2", k931G, 'G'}}, {""}},
        MatchCase{"no IRST serial", {{"WD1", k1T}, {"WD2", k1T}}, {{"", k931G, 'G'}}, {""}},
        // Less than one printed unit apart, in either direction; one unit apart is another disk.
        MatchCase{"G: one byte less than 2^30 apart",
                  {{"A", "1073741823"}, {"B", "1"}},
                  {{"A", "0", 'G'}, {"B", "1073741824", 'G'}},
                  {"C", "D"}},
        MatchCase{"G: 2^30 apart", {{"A", "1073741824"}, {"B", "1"}}, {{"A", "0", 'G'}}, {""}},
        MatchCase{"M: one byte less than 2^20 apart",
                  {{"A", "2097151"}, {"B", "1"}},
                  {{"A", "1048576", 'M'}},
                  {"C"}},
        MatchCase{"M: 2^20 apart", {{"A", "2097152"}, {"B", "1"}}, {{"A", "1048576", 'M'}}, {""}},
        MatchCase{"T: one byte less than 2^40 apart",
                  {{"A", "2199023255551"}, {"B", "1"}},
                  {{"A", "1099511627776", 'T'}},
                  {"C"}},
        MatchCase{"T: 2^40 apart",
                  {{"A", "2199023255552"}, {"B", "1"}},
                  {{"A", "1099511627776", 'T'}},
                  {""}},
        // A size printed in another unit, or as text, must equal the byte count's text.
        MatchCase{"KB printed as it is, equal",
                  {{"A", "465.76"}, {"B", "1"}},
                  {{"A", "465.76", 0}},
                  {"C"}},
        MatchCase{"KB printed as it is, not equal",
                  {{"A", "476938"}, {"B", "1"}},
                  {{"A", "465.76", 0}},
                  {""}},
        MatchCase{
            "a byte count that is no number", {{"A", "-1"}, {"B", "1"}}, {{"A", "0", 'G'}}, {""}},
        // Tables that line up pair by pair (same serial, same size text) keep their pairs, an
        // IRST record without a serial included.
        MatchCase{"lined up",
                  {{"A1", "100"}, {"B1", "200"}},
                  {{"A1", "100", 0}, {"", "200", 0}},
                  {"C", "D"}}),
    [](const testing::TestParamInfo<MatchCase>& param) {
        // Named by index again, since the MatchCase names hold blanks and symbols.
        return "case" + std::to_string(param.index);
    });

// The IRST section of one disk with one record field changed.
struct IrstCase {
    const char* name;
    // The change gets the context too, so a case can alter the release, acceleration, migration or
    // volumes as well as the record.
    std::function<void(run::RunContext&, run::RstDiskRecord&)> change;
    // The elements to replace; the value "(absent)" removes the element instead.
    std::map<std::string, std::string> expected;
};

void PrintTo(const IrstCase& c, std::ostream* os) {
    *os << c.name;
}

class IrstSection : public Sections, public testing::WithParamInterface<IrstCase> {};

// The ordinary record, traced: size text 999653638144 with unit G shows as capacity 999 in GB,
// with the byte count in comma groups. Port form 1 gives BusPOS 1, and with no id text RealID is
// empty.
TEST_P(IrstSection, WritesTheHeaderAndTheLinesOfTheDisk) {
    // The release appears unchanged as intel_IRST.
    ctx.irstRelease = 148;
    ctx.rst.AccelerationPresent = 0;
    ctx.rst.MigrationText = "no";
    // Only this record is added, so intel_HDD_Count is 1.
    run::RstDiskRecord& r = AddRstDisk("WD-WCC6Y1234567", "999653638144", 'G');
    r.model = "WDC WD10EZEX-08WN4A0";
    r.systemDiskText = "no";
    r.freeSizeText = "0";
    r.arrayMemberText = "no";
    r.portText = "1";
    r.portForm = 1;
    r.diskType = "SATA disk";
    r.driveLettersText = "D";
    GetParam().change(ctx, r);

    std::map<std::string, std::string> expected = {
        {"intel_IntelNvmRaid", "0"},
        {"intel_IRST", "148"},
        {"intel_HDD_Count", "1"},
        {"intel_HDD_Migration", "no"},
        {"intel_HDD_Model0", "WDC WD10EZEX-08WN4A0"},
        {"intel_HDD_Serial0", "WD-WCC6Y1234567"},
        {"intel_HDD_Array0", "no"},
        {"intel_HDD_BusID0", "1"},
        {"intel_HDD_RealID0", ""},
        {"intel_HDD_BusPOS0", "1"},
        {"intel_HDD_Gen0", "GENX"},
        {"intel_Empty0", "0"},
        {"intel_HDD_Cap0", "999"},
        {"intel_HDD_Uni0", "GB"},
        {"intel_HDD_Size0", "999,653,638,144"},
        {"intel_HDD_SSD0", "0"},
        {"intel_HDD_PCIE0", "0"},
        {"intel_HDD_OS0", "0"},
        {"intel_HDD_Disk0", "D"},
    };
    for (const auto& [name, value] : GetParam().expected) {
        // This marker text lets a case keep the header lines while removing each per-disk line.
        if (value == "(absent)") {
            expected.erase(name);
        } else {
            expected[name] = value;
        }
    }
    EXPECT_EQ(Elements(IrstSections()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, IrstSection,
    testing::Values(
        IrstCase{"ordinary", [](run::RunContext&, run::RstDiskRecord&) {}, {}},
        // " SSD" with its blank, case-sensitively; PCIe in any case.
        IrstCase{"SATA SSD",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.diskType = "SATA SSD"; },
                 {{"intel_HDD_SSD0", "1"}, {"intel_HDD_PCIE0", "0"}}},
        IrstCase{"PCIe SSD",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.diskType = "PCIe SSD"; },
                 {{"intel_HDD_SSD0", "1"}, {"intel_HDD_PCIE0", "1"}}},
        IrstCase{"SATASSD, no blank before SSD",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.diskType = "SATASSD"; },
                 {{"intel_HDD_SSD0", "0"}, {"intel_HDD_PCIE0", "0"}}},
        IrstCase{"Sata ssd",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.diskType = "Sata ssd"; },
                 {{"intel_HDD_SSD0", "0"}, {"intel_HDD_PCIE0", "0"}}},
        IrstCase{"pcie disk",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.diskType = "pcie disk"; },
                 {{"intel_HDD_SSD0", "0"}, {"intel_HDD_PCIE0", "1"}}},
        IrstCase{"system disk YES",
                 [](run::RunContext&, run::RstDiskRecord& r) { r.systemDiskText = "YES"; },
                 {{"intel_HDD_OS0", "1"}}},
        IrstCase{"IrstRelease 0",
                 [](run::RunContext& ctx, run::RstDiskRecord&) { ctx.irstRelease = 0; },
                 {{"intel_IRST", "0"}}},
        IrstCase{"full id, form 0",
                 [](run::RunContext&, run::RstDiskRecord& r) {
                     // Form 0 with port -1 names the disk by its full id: BusID -1, BusPOS 0 and
                     // RealID the id text.
                     r.portText = "-1";
                     r.portForm = 0;
                     r.idText = "0-1-0-0";
                 },
                 {{"intel_HDD_BusID0", "-1"},
                  {"intel_HDD_BusPOS0", "0"},
                  {"intel_HDD_RealID0", "0-1-0-0"}}},
        IrstCase{"capacity of more than fifteen digits",
                 [](run::RunContext&, run::RstDiskRecord& r) {
                     // Twenty digits are beyond a 64-bit count, yet the text is still written
                     // whole: the capacity as given in B and the size in comma groups.
                     r.sizeText = "99999999999999999999";
                     r.sizeUnit = 0;
                 },
                 {{"intel_HDD_Cap0", "99999999999999999999"},
                  {"intel_HDD_Uni0", "B"},
                  {"intel_HDD_Size0", "99,999,999,999,999,999,999"}}},
        IrstCase{"acceleration, migration and a volume",
                 [](run::RunContext& ctx, run::RstDiskRecord&) {
                     // A volume of 1000204886016 bytes shows as 1.0 TB, whereas the disk's
                     // 999653638144 bytes showed as 999 GB.
                     ctx.rst.AccelerationPresent = 1;
                     ctx.rst.MigrationText = "yes";
                     ctx.rst.RstVolumeCount = 1;
                     ctx.rst.RstVolumeTable[0].name = "VolumeWithData";
                     ctx.rst.RstVolumeTable[0].sizeText = "1000204886016";
                 },
                 {{"intel_IntelNvmRaid", "1"},
                  {"intel_HDD_Migration", "yes"},
                  {"intel_Array_Model0", "VolumeWithData"},
                  {"intel_Array_Cap0", "1.0"},
                  {"intel_Array_Uni0", "TB"},
                  {"intel_Array_Size0", "1,000,204,886,016"}}},
        IrstCase{"no IRST disk",
                 [](run::RunContext& ctx, run::RstDiskRecord&) { ctx.rst.RstDiskCount = 0; },
                 {{"intel_HDD_Count", "0"},
                  {"intel_HDD_Model0", "(absent)"},
                  {"intel_HDD_Serial0", "(absent)"},
                  {"intel_HDD_Array0", "(absent)"},
                  {"intel_HDD_BusID0", "(absent)"},
                  {"intel_HDD_RealID0", "(absent)"},
                  {"intel_HDD_BusPOS0", "(absent)"},
                  {"intel_HDD_Gen0", "(absent)"},
                  {"intel_Empty0", "(absent)"},
                  {"intel_HDD_Cap0", "(absent)"},
                  {"intel_HDD_Uni0", "(absent)"},
                  {"intel_HDD_Size0", "(absent)"},
                  {"intel_HDD_SSD0", "(absent)"},
                  {"intel_HDD_PCIE0", "(absent)"},
                  {"intel_HDD_OS0", "(absent)"},
                  {"intel_HDD_Disk0", "(absent)"}}}),
    [](const testing::TestParamInfo<IrstCase>& param) {
        // Named by index, because the IrstCase names hold blanks too.
        return "case" + std::to_string(param.index);
    });

}  // namespace
