// ctest labels: disks
#include "disks/identify.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using disks::IdentifyWords;

// Puts text into words first.. in ATA order (high byte first), padding with padByte.
void PutAtaText(disks::IdentifyWords& words, int first, int last, const std::string& text,
                char padByte = ' ') {
    // The text is resized to exactly two bytes per word, so shorter text is padded with padByte
    // and longer text is cut off; words 10-19 take 20 bytes.
    std::string padded = text;
    padded.resize(2 * static_cast<std::size_t>(last - first + 1), padByte);
    for (int w = first; w <= last; ++w) {
        const std::size_t i = 2 * static_cast<std::size_t>(w - first);
        // The even byte becomes the high byte and the next byte the low byte, so "ST" gives
        // 0x5354, the order ExtractAtaString reads back.
        words[static_cast<std::size_t>(w)] =
            static_cast<std::uint16_t>((static_cast<unsigned char>(padded[i]) << 8) |
                                       static_cast<unsigned char>(padded[i + 1]));
    }
}

TEST(ExtractAtaString, StripsTrailingWhitespaceKeepsLeadingBlanksAndEndsAtHighBytes) {
    struct Case {
        const char* name;
        std::string field;  // 20 bytes for words 10-19 (shorter fields are padded with pad)
        char pad;
        std::string expected;
    };
    // With pad ' ' the padding blanks are trailing whitespace and are stripped. With pad '\0' the
    // first NUL ends the text, so "ABC   " keeps the blanks before it. A field that is all blanks
    // leaves one blank, while all NULs leave nothing. The first byte of 128 or more cuts the text
    // off there, even at position 0.
    const Case cases[] = {
        {"right-aligned serial keeps its leading blanks", "    WD-WCC4N12345678", ' ',
         "    WD-WCC4N12345678"},
        {"trailing blanks go", "S1ZZNEAD123456", ' ', "S1ZZNEAD123456"},
        {"blanks before NUL bytes stay", "ABC   ", '\0', "ABC   "},
        {"blank-only field leaves one blank", "", ' ', " "},
        {"trailing tab, CR and LF go as well", std::string("XY\t\r\n"), ' ', "XY"},
        {"byte of 128 or more ends the text", std::string("Sams\xC3ung 850"), ' ', "Sams"},
        {"high byte in the very first position gives empty text",
         std::string("\x80"
                     "ABC"),
         ' ', ""},
        {"all NUL bytes give empty text", "", '\0', ""},
    };
    for (const Case& c : cases) {
        // Zero-initialised, so every word outside 10-19 holds 0 and cannot add bytes to the
        // result.
        disks::IdentifyWords words{};
        PutAtaText(words, 10, 19, c.field, c.pad);
        EXPECT_EQ(disks::ExtractAtaString(words, 10, 19), c.expected) << c.name;
    }
}

TEST(ExtractAtaString, HighByteComesFirstWithinEachWord) {
    disks::IdentifyWords words{};
    words[27] = 0x5354;  // "ST"
    words[28] = 0x3130;  // "10"
    EXPECT_EQ(disks::ExtractAtaString(words, 27, 28), "ST10");
}

TEST(ExtractAtaString, ModelOfFortyBlanksBecomesOneBlank) {
    disks::IdentifyWords words{};
    PutAtaText(words, 27, 46, std::string(40, ' '));
    // Words 27-46 are 40 bytes, all blanks, and they expect a single blank, the same rule as the
    // blank-only serial case, not empty text.
    EXPECT_EQ(disks::ExtractAtaString(words, 27, 46), " ");
}

TEST(ExtractAtaString, WordRangeOutsideTheBlockReadsNothingBeyondIt) {
    disks::IdentifyWords words{};
    words[255] = 0x4142;
    // Word 255 is the last in the block, so the range 255-300 yields only its two bytes "AB". A
    // range whose first word comes after its last word yields nothing.
    EXPECT_EQ(disks::ExtractAtaString(words, 255, 300), "AB");
    EXPECT_EQ(disks::ExtractAtaString(words, 20, 10), "");
}

// A descriptor buffer with text at offset 40.
std::string DescriptorWith(const std::string& text) {
    // The 40 NUL bytes place the text at offset 40, and the appended NUL is where the decoded text
    // ends.
    std::string bytes(40, '\0');
    bytes += text;
    bytes += '\0';
    return bytes;
}

TEST(DecodeDescriptorString, ReadsHexadecimalThenPlainText) {
    struct Case {
        std::string source;
        std::string expected;
    };
    // Pairs of hexadecimal digits become bytes and an odd last digit is dropped. The text falls
    // back to plain reading when the decoded bytes are not printable, as with 0x12, or when a
    // non-hexadecimal character appears. A 0 byte ends the decoded text, so "0041" gives empty
    // text. Plain text that is not printable ASCII gives empty text.
    const Case cases[] = {
        {"XYZ SSD 500", "XYZ SSD 500"},  // not hexadecimal: plain text
        {"4142", "AB"},
        {"41A", "A"},           // pending half byte dropped
        {"12", "12"},           // 0x12 is not printable: plain reading
        {"  ST500 ", "ST500"},  // blank pair is a 0 byte, then S abandons hex
        {"4a4B", "JK"},         // either letter case
        {"4100", "A"},          // a 0 byte ends the text
        {"0041", ""},
        {"20414220", "AB"},  // decoded blanks are stripped
        {"", ""},
        {std::string("AB\x01"
                     "C"),
         ""},                          // not printable: empty
        {std::string("Caf\xE9"), ""},  // byte of 128 or more is not printable
        {"4142 SSD", "4142 SSD"},      // S abandons hex after the bytes were decoded
    };
    for (const Case& c : cases) {
        // Every case starts reading at offset 40, where DescriptorWith put the source.
        EXPECT_EQ(disks::DecodeDescriptorString(DescriptorWith(c.source), 40), c.expected)
            << "source \"" << c.source << "\"";
    }
}

TEST(DecodeDescriptorString, OffsetsOutsideTheReturnedBytesGiveEmptyText) {
    const std::string bytes = DescriptorWith("4142");
    // Offset 0 lands on the leading NUL padding, so the text there is empty.
    EXPECT_EQ(disks::DecodeDescriptorString(bytes, 0), "");
    EXPECT_EQ(disks::DecodeDescriptorString(bytes, -4), "");
    // An offset equal to the size points one past the last byte; it and the far offset 1 << 30
    // expect empty text.
    EXPECT_EQ(disks::DecodeDescriptorString(bytes, static_cast<std::int64_t>(bytes.size())), "");
    EXPECT_EQ(disks::DecodeDescriptorString(bytes, 1 << 30), "");
    // Text running to the end of the returned bytes without a NUL ends there.
    const std::string cut = std::string(40, '\0') + "WDC WD10";
    // The buffer has no NUL after "WDC WD10", so the end of the bytes ends the text.
    EXPECT_EQ(disks::DecodeDescriptorString(cut, 40), "WDC WD10");
}

TEST(CapacityNumber, WholeMebibytesUpTo1024ThenWholeGibibytes) {
    struct Case {
        std::int64_t bytes;
        std::string expected;  // CapacityText
    };
    // Up to 1024 MiB the text is whole MiB; above that it is whole GiB rounded down. For example
    // 976773168 × 512 = 500107862016 bytes is 465.76 GiB, so "465", and 1074790400 bytes is 1025
    // MiB, just over 1 GiB, so "1". Sizes of 1 MiB or less, including 0 and negative sizes, give
    // empty text; 1049600 is 1025 KiB.
    const Case cases[] = {
        {976773168LL * 512, "465"},
        {1073741824LL, "1024"},  // exactly 1 GiB is 1024 MiB
        {1074790400LL, "1"},     // 1025 MiB becomes 1 GiB
        {2000398934016LL, "1863"},
        {1049600LL, "1"},  // the smallest size that has a number
        {1049599LL, ""},
        {1024LL * 1024, ""},
        {0, ""},
        {-512, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disks::CapacityText(c.bytes), c.expected) << c.bytes;
    }
    // CapacityNumber is the value behind CapacityText: none where the text is empty, 1024 for
    // exactly 1 GiB.
    EXPECT_FALSE(disks::CapacityNumber(1049599).has_value());
    EXPECT_EQ(disks::CapacityNumber(1073741824LL), 1024);
}

disks::IdentifyWords DriveWords(std::uint16_t word83, std::uint32_t sectors28,
                                std::uint64_t sectors48, std::uint16_t word217) {
    disks::IdentifyWords words{};
    // The serial has six leading blanks, so the record tests show they survive into
    // DiskRecord::serial.
    PutAtaText(words, 10, 19, "      Z1D2ABCD");
    PutAtaText(words, 27, 46, "ST1000DM003-1CH162");
    // The 28-bit count is split across words: the low half in word 60, the high half in word 61.
    words[60] = static_cast<std::uint16_t>(sectors28 & 0xFFFF);
    words[61] = static_cast<std::uint16_t>(sectors28 >> 16);
    words[83] = word83;
    // The 48-bit count fills words 100-103, least significant word first, each shifted by a
    // further 16 bits.
    for (int i = 0; i < 4; ++i) words[100 + i] = static_cast<std::uint16_t>(sectors48 >> (16 * i));
    words[217] = word217;
    return words;
}

TEST(DiskRecordFromIdentify, SectorCountAndRotationRate) {
    struct Case {
        const char* name;
        std::uint16_t word83;
        std::uint32_t sectors28;
        std::uint64_t sectors48;
        std::uint16_t word217;
        std::string sizeBytes, capacity, ssd;
    };
    // 500107862016 = 976773168 × 512. The second case clears bit 10 of word 83, so the 3907029168
    // in words 100-103 is ignored. 7814037168 × 512 = 4000787030016 bytes gives 3726 GiB. Word 217
    // values 0x0001 and 0x1501 give ssdText "1", while 0x1C20 and 0x0000 give "0".
    const Case cases[] = {
        {"48-bit count when word 83 bit 10 is set", 0x7400, 0x0FFFFFFF, 976773168, 0x1C20,
         "500107862016", "465", "0"},
        {"28-bit count when bit 10 is clear, whatever words 100-103 hold", 0x7000, 976773168,
         3907029168ULL, 0x0001, "500107862016", "465", "1"},
        {"48-bit count above 32 bits", 0x0400, 0, 7814037168ULL, 0x0000, "4000787030016", "3726",
         "0"},
        {"rotation rate 0x1501: low byte 1 counts as non-rotating", 0x0400, 0, 250069680, 0x1501,
         "128035676160", "119", "1"},
        {"no sectors: zero bytes, no capacity number", 0x0000, 0, 0, 0x0001, "0", "", "1"},
    };
    for (const Case& c : cases) {
        const run::DiskRecord r = disks::DiskRecordFromIdentify(
            DriveWords(c.word83, c.sectors28, c.sectors48, c.word217), 3);
        EXPECT_EQ(r.driveNumber, 3) << c.name;
        EXPECT_EQ(r.sizeBytesText, c.sizeBytes) << c.name;
        EXPECT_EQ(r.capacityText, c.capacity) << c.name;
        EXPECT_EQ(r.ssdText, c.ssd) << c.name;
        EXPECT_EQ(r.serial, "      Z1D2ABCD") << c.name;
        EXPECT_EQ(r.model, "ST1000DM003-1CH162") << c.name;
        // The Identify words alone never fill the free-space text, so it stays empty in every
        // case.
        EXPECT_EQ(r.freeText, "") << c.name;
    }
}

// Bytes are sectors times the logical sector's length: 4096 on a 4Kn drive, when word 106 is
// valid (bits 15:14 01b) and its bit 12 says so; otherwise 512.
TEST(DiskRecordFromIdentify, LogicalSectorLength) {
    struct Case {
        const char* name;
        std::uint16_t word106;
        std::uint32_t lengthWords;  // words 117-118
        std::string sizeBytes;
    };
    // Words 117-118 hold the logical sector length in 16-bit words, so 2048 words are 4096 bytes:
    // 976754646 × 4096 = 4000787030016, against 976754646 × 512 = 500098378752. A length of
    // 0x10000 words needs word 118 = 1 and gives 131072-byte sectors.
    const Case cases[] = {
        {"4Kn: 976754646 sectors of 4096 bytes", 0x5000, 2048, "4000787030016"},
        {"bit 12 clear: 512", 0x4000, 2048, "500098378752"},
        {"word 106 not valid (bits 15:14 not 01b): 512", 0xD000, 2048, "500098378752"},
        {"word 106 zero: 512", 0x0000, 2048, "500098378752"},
        {"a length of 256 words or less is none: 512", 0x5000, 256, "500098378752"},
        {"words 117-118 both used", 0x5000, 0x10000, "128025184960512"},
    };
    for (const Case& c : cases) {
        // The base drive reports 976754646 sectors through the 48-bit count (bit 10 of word 83
        // set); only words 106 and 117-118 change per case.
        disks::IdentifyWords words = DriveWords(0x7400, 0x0FFFFFFF, 976754646, 0x0001);
        words[106] = c.word106;
        words[117] = static_cast<std::uint16_t>(c.lengthWords & 0xFFFF);
        words[118] = static_cast<std::uint16_t>(c.lengthWords >> 16);
        EXPECT_EQ(disks::DiskRecordFromIdentify(words, 0).sizeBytesText, c.sizeBytes) << c.name;
    }
}

TEST(IdentifyBytes, RequestBlockAndAnswerLayout) {
    const std::vector<std::uint8_t> request = disks::BuildIdentifyRequest(1);
    ASSERT_EQ(request.size(), 33u);
    EXPECT_EQ(request[10], 0xEC);  // command register
    EXPECT_EQ(request[12], 1);     // drive number

    // The IDENTIFY data starts at byte 16, two bytes per word, low byte first. Bytes 0x01, 0x15 at
    // word 217 give 0x1501, and 0xA5 in the high byte of word 255 gives 0xA500.
    std::vector<std::uint8_t> answer(545, 0);
    answer[16 + 2 * 217] = 0x01;
    answer[16 + 2 * 217 + 1] = 0x15;
    answer[16 + 2 * 255 + 1] = 0xA5;
    answer[15] = 0xFF;  // driver status: not IDENTIFY data
    // The words are decoded even though the status byte is 0xFF.
    const disks::IdentifyWords words = disks::IdentifyWordsFromAnswer(answer);
    EXPECT_EQ(words[217], 0x1501);
    EXPECT_EQ(words[255], 0xA500);
    EXPECT_EQ(words[0], 0);
    // A short answer reads as zeros where it holds nothing.
    const disks::IdentifyWords shortWords = disks::IdentifyWordsFromAnswer({0, 0, 0});
    EXPECT_EQ(shortWords[0], 0);
}

TEST(KeepDescriptor, ByProcessorVendor) {
    struct Case {
        int vendor;
        bool lacksSerial;
        bool kept;
    };
    const Case cases[] = {
        {1, false, true},  {1, true, false},  // Intel: only drives with a serial number
        {2, false, true},  {2, true, true},   // AMD: every drive
        {0, false, false}, {0, true, false},  // other: none
    };
    for (const Case& c : cases) {
        EXPECT_EQ(disks::KeepDescriptor(c.vendor, c.lacksSerial), c.kept)
            << "vendor " << c.vendor << " lacks serial " << c.lacksSerial;
    }
}

}  // namespace
