// ctest labels: text
#include "common/text.h"

#include <gtest/gtest.h>

// Each case starts from a non-empty field "old", so a passing case also shows that the old
// contents are replaced, even when the result is empty.
TEST(Text, CopyToFieldCutsToWidthAndStopsAtNul) {
    struct Case {
        std::string value;
        std::size_t width;
        std::string expected;
    };
    // Width keeps one slot for the end. "ABCDEF" at width 4 keeps "ABC". "X" at width 1 keeps
    // nothing. The three-byte "A\0B" stops at its NUL and gives "A".
    const Case cases[] = {
        {"ABCDEF", 4, "ABC"}, {"AB", 4, "AB"}, {std::string("A\0B", 3), 4, "A"},
        {"X", 1, ""},         {"", 10, ""},
    };
    for (const Case& c : cases) {
        std::string field = "old";
        text::CopyToField(field, c.value, c.width);
        EXPECT_EQ(field, c.expected) << c.value << " width " << c.width;
    }
}

TEST(Text, QuotePathQuotesEveryPath) {
    EXPECT_EQ(text::QuotePath("C:\\Tools\\a.exe"), "\"C:\\Tools\\a.exe\"");
    EXPECT_EQ(text::QuotePath("C:\\R&D\\VOLKIT\\clr_ssd.bat"), "\"C:\\R&D\\VOLKIT\\clr_ssd.bat\"");
    EXPECT_EQ(text::QuotePath("C:\\My Tools\\a.exe"), "\"C:\\My Tools\\a.exe\"");
}

TEST(Text, QuoteIfBlankQuotesOnlyPathsWithBlanks) {
    EXPECT_EQ(text::QuoteIfBlank("C:\\Tools\\a.exe"), "C:\\Tools\\a.exe");
    EXPECT_EQ(text::QuoteIfBlank("C:\\My Tools\\a.exe"), "\"C:\\My Tools\\a.exe\"");
}
