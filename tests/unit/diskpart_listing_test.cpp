// ctest labels: disks
#include "disks/diskpart_listing.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using run::PartitionStyleRecord;

// "list disk" outputs as diskpart prints them (CR LF line ends).
const std::string kBanner =
    "\r\nMicrosoft DiskPart version 6.1.7601\r\n"
    "Copyright (C) 1999-2008 Microsoft Corporation.\r\n"
    "On computer: WORKSTATION-7\r\n\r\n";
// The column header and its dashed underline; ListingRowsStart finds the rows by the underline, as
// LandsOnTheFirstDiskRow checks below, so in every case built with Listing the rows begin right
// after this text.
const std::string kHeader =
    "  Disk ###  Status         Size     Free     Dyn  Gpt\r\n"
    "  --------  -------------  -------  -------  ---  ---\r\n";

// Builds a full listing from the disk rows alone, so each case states only its rows; the rows are
// appended exactly as given, so a case can end mid-row or without a line end.
std::string Listing(const std::string& rows) {
    return kBanner + kHeader + rows;
}

// One listed disk as the parse should record it: index is both the disk number and the table
// position, style is 2 in these cases when the Gpt column holds a '*' and 1 when it does not, and
// each size is split into its number text and its unit text.
struct Row {
    int index;
    int style;
    std::string size, sizeUnit, free, freeUnit;
};

// stored and ignored are the parse's counts of kept and rejected rows; cutShort is expected true
// only when the text ends inside a row, as in the two truncated cases below.
struct ListingCase {
    const char* name;
    std::string listing;
    std::vector<Row> rows;  // every other record must stay unlisted
    int stored, ignored;
    bool cutShort;
};

// GoogleTest calls this to print a parameter in failure output, so a failing case shows its name
// instead of a byte dump of the struct.
void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseListing : public testing::TestWithParam<ListingCase> {};

TEST_P(ParseListing, FillsTheRecordsOfTheListedDisks) {
    const ListingCase& c = GetParam();
    // Value-initialised, so every record starts with style 0 and empty texts; the second loop
    // requires exactly that state of every disk the listing did not name.
    disks::PartitionStyleTableType table{};
    const disks::ListingParseResult result = disks::ParseDiskpartListing(c.listing, table);
    EXPECT_EQ(result.rowsStored, c.stored);
    EXPECT_EQ(result.rowsIgnored, c.ignored);
    EXPECT_EQ(result.cutShort, c.cutShort);
    // Marks the table positions a case lists; row.index is used unchecked as a position, so every
    // expected disk number must lie inside the table.
    std::vector<bool> expected(table.size(), false);
    for (const Row& row : c.rows) {
        const run::PartitionStyleRecord& r = table[static_cast<std::size_t>(row.index)];
        expected[static_cast<std::size_t>(row.index)] = true;
        EXPECT_EQ(r.style, row.style) << "disk " << row.index;
        EXPECT_EQ(r.listSizeText, row.size) << "disk " << row.index;
        EXPECT_EQ(r.listSizeUnit, row.sizeUnit) << "disk " << row.index;
        EXPECT_EQ(r.listFreeText, row.free) << "disk " << row.index;
        EXPECT_EQ(r.listFreeUnit, row.freeUnit) << "disk " << row.index;
    }
    // Every disk not listed must keep style 0 and empty size text, which catches a parse that
    // writes a row into the wrong record.
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (expected[i]) continue;
        EXPECT_EQ(table[i].style, 0) << "disk " << i << " was not listed";
        EXPECT_EQ(table[i].listSizeText, "") << "disk " << i << " was not listed";
    }
}

// The limits case traced: disk 0's size has 11 digits, disk 1's free has 10, disk 2's unit 'GBBBB'
// and disk 3's 'BKMGB' are too long, disk 16 is above 15 and disk 1234567890 has 10 digits, so six
// rows are ignored and only disk 4, with a 9-digit size, is stored. In the TB case the size number
// is kept while its unit text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Listings, ParseListing,
    testing::Values(
        ListingCase{"MBR and GPT",
                    Listing("  Disk 0    Online          476 GB      0 B        *\r\n"
                            "  Disk 1    Online         1863 GB  1863 GB\r\n"),
                    {{0, 2, "476", "GB", "0", "B"}, {1, 1, "1863", "GB", "1863", "GB"}},
                    2,
                    0,
                    false},
        ListingCase{"padded rows, dynamic star with a long tail, dynamic GPT disk",
                    Listing("  Disk 0    Online          465 GB      0 B                \r\n"
                            "  Disk 1    Online          931 GB   465 GB   *            \r\n"
                            "  Disk 2    Online          931 GB  1024 KB   *    *  \r\n"),
                    {{0, 1, "465", "GB", "0", "B"},
                     {1, 1, "931", "GB", "465", "GB"},
                     {2, 2, "931", "GB", "1024", "KB"}},
                    3,
                    0,
                    false},
        ListingCase{"TB size, KB free, No Media",
                    Listing("  Disk 0    Online            3 TB  1024 KB        *\r\n"
                            "  Disk 1    No Media           0 B      0 B\r\n"
                            "  Disk 2    Online          476 GB      0 B\r\n"),
                    {{0, 2, "3", "", "1024", "KB"},
                     {1, 1, "0", "B", "0", "B"},
                     {2, 1, "476", "GB", "0", "B"}},
                    3,
                    0,
                    false},
        ListingCase{"row cut short keeps the complete rows",
                    Listing("  Disk 0    Online          476 GB      0 B        *\r\n"
                            "  Disk 1    Online          931 G"),
                    {{0, 2, "476", "GB", "0", "B"}},
                    1,
                    0,
                    true},
        ListingCase{"last row without its line end is not stored",
                    Listing("  Disk 0    Online          476 GB      0 B\r\n"
                            "  Disk 1    Online         1863 GB  1863 GB"),
                    {{0, 1, "476", "GB", "0", "B"}},
                    1,
                    0,
                    true},
        ListingCase{"text after the rows without digits ends the parse",
                    Listing("  Disk 0    Online          476 GB      0 B\r\n\r\n"
                            "Leaving DiskPart...\r\n"),
                    {{0, 1, "476", "GB", "0", "B"}},
                    1,
                    0,
                    false},
        ListingCase{"numbers too long, unit runs too long and disks above 15 are ignored",
                    Listing("  Disk 0    Online    12345678901 GB      0 B\r\n"
                            "  Disk 1    Online          476 GB  1234567890 B\r\n"
                            "  Disk 2    Online          476 GBBBB   0 B\r\n"
                            "  Disk 3    Online          476 GB      0 BKMGB\r\n"
                            "  Disk 16   Online          476 GB      0 B\r\n"
                            "  Disk 1234567890  Online   476 GB      0 B\r\n"
                            "  Disk 4    Online          123456789 GB      0 B\r\n"),
                    {{4, 1, "123456789", "GB", "0", "B"}},
                    1,
                    6,
                    false},
        ListingCase{"no underline: the text is parsed from its start",
                    "  Disk 5    Online          238 GB      0 B\r\n",
                    {{5, 1, "238", "GB", "0", "B"}},
                    1,
                    0,
                    false},
        ListingCase{"empty listing", "", {}, 0, 0, false},
        ListingCase{"header only", Listing(""), {}, 0, 0, false}),
    [](const testing::TestParamInfo<ListingCase>& param) {
        // Test names may hold only letters, digits and underscores, so the descriptive names,
        // which contain spaces and commas, cannot serve; the index names each case and PrintTo
        // supplies the readable name.
        return "case" + std::to_string(param.index);
    });

// A '*' marks a GPT disk when the row's line feed is its second to fifth following character:
// in the Gpt column, with at most three characters (CR and trailing blanks) after it.
TEST(ParseListing, GptStarCountsOnlyCloseToTheEndOfItsRow) {
    // Worked positions: with after spaces the line feed is character after+1 past the star, so
    // after 1 to 4 puts it 2nd to 5th and gives style 2, while after 0 and after 5 or 6 give style
    // 1. These rows end in a bare LF, so no CR is needed to close a row.
    for (std::size_t after = 0; after <= 6; ++after) {
        const std::string row =
            "  Disk 0    Online          476 GB      0 B        *" + std::string(after, ' ') + "\n";
        disks::PartitionStyleTableType table{};
        const disks::ListingParseResult result = disks::ParseDiskpartListing(Listing(row), table);
        // ASSERT rather than EXPECT, because the style check on table[0] means nothing if the row
        // was not stored.
        ASSERT_EQ(result.rowsStored, 1) << after;
        EXPECT_EQ(table[0].style, after >= 1 && after <= 4 ? 2 : 1)
            << after << " characters between the star and the line feed";
    }
}

TEST(ListingRowsStart, LandsOnTheFirstDiskRow) {
    const std::string listing = Listing("  Disk 0    Online          476 GB      0 B\r\n");
    const std::size_t start = disks::ListingRowsStart(listing);
    // Past the header's "###" and the underline, before the first row's disk number.
    EXPECT_GT(start, listing.find("---  ---"));
    // The first digit at or after start must be the '0' of "Disk 0"; "Disk " is five characters,
    // hence the +5.
    EXPECT_EQ(listing.find_first_of("0123456789", start), listing.find("Disk 0") + 5);
    // Without an underline the rows are taken to begin at position 0, which the no-underline case
    // above relies on.
    EXPECT_EQ(disks::ListingRowsStart("no table here"), 0u);
    // An underline at the very end leaves nothing to parse and reads nothing beyond the text.
    EXPECT_GE(disks::ListingRowsStart("x --------"), 10u);
}

// Disk and descriptor tables for the pairing rules.
struct Disk {
    // A physical drive as the pairing sees it: capacity holds only a capacity number, which the
    // cases below compare with a row's size number.
    int driveNumber;
    std::string capacity;
    std::string model = "DISK";
};

// Fills DiskTable in order while counting DiskCount up, then parses the listing into
// PartitionStyleTable, so a test only has to call PairListingWithDisks.
run::DiskState StateWith(const std::vector<Disk>& disks, const std::string& listing) {
    run::DiskState state;
    for (const Disk& d : disks) {
        run::DiskRecord& r = state.DiskTable[static_cast<std::size_t>(state.DiskCount++)];
        r.driveNumber = d.driveNumber;
        r.capacityText = d.capacity;
        r.model = d.model;
        r.emptyFlag = 7;  // whatever an earlier run left
    }
    disks::ParseDiskpartListing(listing, state.PartitionStyleTable);
    return state;
}

// Rules these cases pin down: a row is wholly free when its free number and unit equal its size
// number and unit; once any disk's capacity equals its row's size number, every wholly free listed
// disk is flagged empty; freeText takes the row's free number only for a disk whose own capacity
// agreed, and is "0" otherwise; a disk meets the row of its driveNumber, not of its table
// position.
TEST(PairListingWithDisks, EmptyFlagAndFreeTextFollowTheRowOfTheDrivesNumber) {
    struct Case {
        const char* name;
        std::vector<Disk> disks;
        std::string rows;
        std::vector<int> empty;
        std::vector<std::string> free;
    };
    const Case cases[] = {
        {"sizes agree: the wholly free disk is empty",
         {{0, "476"}, {1, "1863"}},
         "  Disk 0    Online          476 GB      0 B        *\r\n"
         "  Disk 1    Online         1863 GB  1863 GB\r\n",
         {0, 1},
         {"0", "1863"}},
        {"no size agrees: nothing is empty and nothing free",
         {{0, "465"}, {1, "1862"}},
         "  Disk 0    Online          476 GB      0 B\r\n"
         "  Disk 1    Online         1863 GB  1863 GB\r\n",
         {0, 0},
         {"0", "0"}},
        {"one agreement flags every wholly free listed disk",
         {{0, "476"}, {1, "1862"}},
         "  Disk 0    Online          476 GB      0 B\r\n"
         "  Disk 1    Online         1863 GB  1863 GB\r\n",
         {0, 1},
         {"0", "0"}},
        {"free in KB: only the number is carried over",
         {{0, "476"}},
         "  Disk 0    Online          476 GB  1024 KB\r\n",
         {0},
         {"1024"}},
        {"same number, different unit is not wholly free",
         {{0, "512"}},
         "  Disk 0    Online          512 MB   512 KB\r\n",
         {0},
         {"512"}},
        // diskpart's disk number is the physical drive number: a drive that answers no
        // IDENTIFY (an NVMe boot drive) shifts no other disk onto its row.
        {"a drive refusing IDENTIFY shifts nothing: physical disk 2 meets diskpart's disk 2",
         {{0, "476"}, {2, "1863"}},
         "  Disk 0    Online          476 GB      0 B\r\n"
         "  Disk 1    Online          931 GB   931 GB\r\n"
         "  Disk 2    Online         1863 GB  1863 GB\r\n",
         {0, 1},
         {"0", "1863"}},
        {"an NVMe drive 0 without IDENTIFY: the SATA disks keep their own rows",
         {{1, "931"}, {2, "1863"}},
         "  Disk 0    Online          476 GB      0 B        *\r\n"
         "  Disk 1    Online          931 GB   931 GB\r\n"
         "  Disk 2    Online         1863 GB   500 GB\r\n",
         {1, 0},
         {"931", "500"}},
        {"a disk diskpart did not list is never empty",
         {{0, "476"}, {1, "1863"}, {2, "931"}},
         "  Disk 0    Online          476 GB      0 B\r\n"
         "  Disk 1    Online         1863 GB  1863 GB\r\n",
         {0, 1, 0},
         {"0", "1863", "0"}},
        {"a disk without a capacity number agrees with nothing",
         {{0, ""}},
         "  Disk 0    No Media          0 B      0 B\r\n",
         {0},
         {"0"}},
    };
    // Each case builds a fresh state; StateWith presets emptyFlag to 7, so every expected 0 or 1
    // shows that PairListingWithDisks rewrote the flag of every disk, listed or not.
    for (const Case& c : cases) {
        run::DiskState state = StateWith(c.disks, Listing(c.rows));
        disks::PairListingWithDisks(state);
        for (std::size_t i = 0; i < c.disks.size(); ++i) {
            EXPECT_EQ(state.DiskTable[i].emptyFlag, c.empty[i]) << c.name << ", disk index " << i;
            EXPECT_EQ(state.DiskTable[i].freeText, c.free[i]) << c.name << ", disk index " << i;
        }
    }
}

// The descriptor's blankFlag is set for the wholly free row whatever its product text, but disk
// index 1 is flagged only when that text equals the disk's model ignoring letter case; its
// freeText stays "0" because its own capacity 1862 agreed with no row.
TEST(PairListingWithDisks, DescriptorBlankFlagCarriesOverToTheDiskWithTheSameModel) {
    // The IDENTIFY sizes agree with no listed size (465 and 1862), the geometry sizes do (476 and
    // 1863): the disk table alone flags nothing, the descriptor cross-check flags disk index 1.
    const std::string listing = Listing(
        "  Disk 0    Online          476 GB      0 B\r\n"
        "  Disk 1    Online         1863 GB  1863 GB\r\n");
    struct Case {
        const char* name;
        std::string productId1;
        int empty1;
    };
    const Case cases[] = {
        {"same model, other letter case", "wdc wd20ezrx", 1},
        {"another product text", "WDC WD20EARS", 0},
    };
    for (const Case& c : cases) {
        run::DiskState state =
            StateWith({{0, "465", "ST500DM002"}, {1, "1862", "WDC WD20EZRX"}}, listing);
        // DescriptorCount bounds the descriptor pass, so it must cover both records written below.
        state.DescriptorCount = 2;
        state.DescriptorTable[0] = {0, "ST500DM002", 5, "476"};
        state.DescriptorTable[1] = {1, c.productId1, 5, "1863"};
        disks::PairListingWithDisks(state);
        EXPECT_EQ(state.DescriptorTable[0].blankFlag, 0) << c.name;
        EXPECT_EQ(state.DescriptorTable[1].blankFlag, 1) << c.name;
        EXPECT_EQ(state.DiskTable[0].emptyFlag, 0) << c.name;
        EXPECT_EQ(state.DiskTable[1].emptyFlag, c.empty1) << c.name;
        EXPECT_EQ(state.DiskTable[1].freeText, "0") << c.name;
    }
}

// The descriptor record and the disk record meet by drive number, not by their places in their
// tables: here the descriptor pass kept drive 1 only.
TEST(PairListingWithDisks, DescriptorAndDiskMeetByDriveNumber) {
    const std::string listing = Listing(
        "  Disk 0    Online          476 GB      0 B\r\n"
        "  Disk 1    Online         1863 GB  1863 GB\r\n");
    run::DiskState state =
        StateWith({{0, "465", "ST500DM002"}, {1, "1862", "WDC WD20EZRX"}}, listing);
    // The one descriptor, for drive 1, sits at table position 0; a pairing by position would flag
    // disk index 0 instead of disk index 1.
    state.DescriptorCount = 1;
    state.DescriptorTable[0] = {1, "WDC WD20EZRX", 5, "1863"};
    disks::PairListingWithDisks(state);
    EXPECT_EQ(state.DescriptorTable[0].blankFlag, 1);
    EXPECT_EQ(state.DiskTable[0].emptyFlag, 0);
    EXPECT_EQ(state.DiskTable[1].emptyFlag, 1);
}

// Eighteen drives but only sixteen rows (disks 0 to 15), each 100 GB and wholly free, with every
// capacity 100: drives 16 and 17 find no row, so they stay unflagged with freeText "0".
TEST(PairListingWithDisks, DisksBeyondTheSixteenListedPairWithNothing) {
    std::vector<Disk> many;
    for (int i = 0; i < 18; ++i) many.push_back({i, "100"});
    std::string rows;
    for (int i = 0; i < 16; ++i) {
        rows += "  Disk " + std::to_string(i) + "    Online          100 GB   100 GB\r\n";
    }
    run::DiskState state = StateWith(many, Listing(rows));
    disks::PairListingWithDisks(state);
    for (std::size_t i = 0; i < 18; ++i) {
        EXPECT_EQ(state.DiskTable[i].emptyFlag, i < 16 ? 1 : 0) << i;
        EXPECT_EQ(state.DiskTable[i].freeText, i < 16 ? "100" : "0") << i;
    }
}

}  // namespace
