// ctest labels: report
#include "report/report_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using report::GroupThousands;
using report::SplitCapacity;
using report::XmlValue;

TEST(ReportText, SplitCapacityByDigitCount) {
    struct Case {
        const char* text;
        const char* number;
        const char* unit;
    };
    const Case cases[] = {
        {"", ".0", "B"},
        {"5", "5.0", "B"},
        {"999", "999", "B"},
        {"1000", "1.0", "KB"},
        {"465760", "465", "KB"},
        {"1048576", "1.0", "MB"},
        {"500107862016", "500", "GB"},
        {"256060514304", "256", "GB"},
        {"1000204886016", "1.0", "TB"},
        {"999999999999999", "999", "TB"},
    };
    for (const Case& c : cases) {
        std::string unit = "unset";
        EXPECT_EQ(report::SplitCapacity(c.text, unit), c.number) << c.text;
        EXPECT_EQ(unit, c.unit) << c.text;
    }
}

TEST(ReportText, SplitCapacityKeepsLongNumbersWholeInBytes) {
    std::string unit = "GB";
    EXPECT_EQ(report::SplitCapacity("1234567890123456", unit), "1234567890123456");
    EXPECT_EQ(unit, "B");
}

TEST(ReportText, GroupThousandsFromTheRight) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"7", "7"},
        {"999", "999"},
        {"1000", "1,000"},
        {"465760", "465,760"},
        {"500107862016", "500,107,862,016"},
        {"1000204886016", "1,000,204,886,016"},
        // Two, five, eight, eleven and fourteen digits: the first group has two.
        {"15", "15"},
        {"68719476736", "68,719,476,736"},
        {"12345678901234", "12,345,678,901,234"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(report::GroupThousands(in), out) << in;
}

// Every length a byte count can have, and beyond: the digits of a text of n characters.
std::string Digits(std::size_t n) {
    std::string digits;
    for (std::size_t i = 0; i < n; ++i) digits += static_cast<char>('1' + i % 9);
    return digits;
}

TEST(ReportText, GroupThousandsGroupsEveryLengthInThreesFromTheRight) {
    for (std::size_t n = 0; n <= 20; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        const std::string in = Digits(n);
        const std::string out = report::GroupThousands(in);

        std::string withoutCommas = out;
        std::erase(withoutCommas, ',');
        EXPECT_EQ(withoutCommas, in);

        std::vector<std::size_t> groups;
        std::size_t start = 0;
        for (std::size_t comma; (comma = out.find(',', start)) != std::string::npos;) {
            groups.push_back(comma - start);
            start = comma + 1;
        }
        groups.push_back(out.size() - start);
        if (n == 0) {
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_GE(groups.front(), 1u) << out;
        EXPECT_LE(groups.front(), 3u) << out;
        for (std::size_t g = 1; g < groups.size(); ++g) EXPECT_EQ(groups[g], 3u) << out;
    }
}

TEST(ReportText, SplitCapacityShowsOneToThreeLeadingDigitsForEveryLength) {
    const std::vector<std::string> units = {"B", "KB", "MB", "GB", "TB"};
    for (std::size_t n = 0; n <= 20; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        const std::string in = Digits(n);
        std::string unit = "unset";
        const std::string number = report::SplitCapacity(in, unit);
        if (n > 15) {
            // Beyond terabytes: the number stays whole, a count of bytes.
            EXPECT_EQ(number, in);
            EXPECT_EQ(unit, "B");
            continue;
        }
        const auto u = std::find(units.begin(), units.end(), unit);
        ASSERT_NE(u, units.end()) << unit;
        // The unit accounts for the dropped digits, three per step; one to three digits remain
        // (none only for an empty text), and a single one gets ".0".
        const std::size_t shown = n - 3 * static_cast<std::size_t>(u - units.begin());
        EXPECT_LE(shown, 3u);
        EXPECT_TRUE(shown >= 1 || n == 0);
        EXPECT_EQ(number, in.substr(0, shown) + (shown < 2 ? ".0" : ""));
    }
}

TEST(ReportText, XmlValueEscapesAndDropsWhatWouldBreakTheDocument) {
    const std::pair<std::string, std::string> cases[] = {
        {"WDC WD5000AAKX-00ERMA0", "WDC WD5000AAKX-00ERMA0"},
        {"A&B <SSD>", "A&amp;B &lt;SSD&gt;"},
        {"    WD-WCC4N12345678", "    WD-WCC4N12345678"},
        // TAB and DEL are characters of XML and stay; the other control characters, CR and LF
        // are left out.
        {std::string("A\x01\tB\r\n\x7F"
                     "C\x1F\x0B\x0C\x00",
                     12),
         "A\tB\x7F"
         "C"},
        {"\x7F"
         "S1D5NSAF",
         "\x7F"
         "S1D5NSAF"},
        // Well-formed UTF-8 stays byte for byte; stray and overlong bytes are left out.
        {"\xE6\x96\xB0", "\xE6\x96\xB0"},
        {"X\xC3", "X"},
        {"\xC0\xAF"
         "Y",
         "Y"},
        {"\xED\xA0\x80Z", "Z"},
        {"\xEF\xBF\xBE!", "!"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(report::XmlValue(in), out);
}
