// ctest labels: shell
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "common/refusal.h"

namespace {

struct Decoded {
    const char* line;
    int operation;
    int p1, p2, p3;
    const char* text;
    int p4, p5;
};

void PrintTo(const Decoded& c, std::ostream* out) {
    *out << '"' << c.line << '"';
}

class DecodesCommandLine : public testing::TestWithParam<Decoded> {};

TEST_P(DecodesCommandLine, GivesOperationAndFields) {
    const Decoded& c = GetParam();
    const auto request = app::ParseCommandLine(c.line);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->operation, c.operation);
    EXPECT_EQ(request->nParam1, c.p1);
    EXPECT_EQ(request->nParam2, c.p2);
    EXPECT_EQ(request->nParam3, c.p3);
    EXPECT_EQ(request->pszText, c.text);
    EXPECT_EQ(request->nParam4, c.p4);
    EXPECT_EQ(request->nParam5, c.p5);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DecodesCommandLine,
    testing::Values(
        // Switches without fields; extra text after them is ignored.
        Decoded{"-func0", 0, 0, 0, 0, "0", 0, 0}, Decoded{"-func7 extra", 7, 0, 0, 0, "0", 0, 0},
        Decoded{"-func8", 8, 0, 0, 0, "0", 0, 0},
        // Test order, not position, decides between two switches.
        Decoded{"-func8 -func2", 2, 0, 0, 0, "0", 0, 0},
        // "-func1" followed by anything but a digit is the IDE switch.
        Decoded{"-func1", 1, 0, 0, 0, "0", 0, 0}, Decoded{"-func1x", 1, 0, 0, 0, "0", 0, 0},
        // "-func9 ": two numbers; any non-digit separates; two blanks make an empty second one.
        Decoded{"-func9 1 2", 9, 1, 2, 0, "0", 0, 0},
        Decoded{"-func9 12x34", 9, 12, 34, 0, "0", 0, 0},
        Decoded{"-func9 12  34", 9, 12, 0, 0, "0", 0, 0},
        Decoded{"-func9 5 ", 9, 5, 0, 0, "0", 0, 0},
        Decoded{"-func9 007 2147483647", 9, 7, 2147483647, 0, "0", 0, 0},
        // "-func10 ": F1..F5 go to nParam1, nParam4, nParam2, nParam5, nParam3.
        Decoded{"-func10 1 2 3 4 5", 10, 1, 3, 5, "0", 2, 4},
        Decoded{"-func10 2 1 1 1 3", 10, 2, 1, 3, "0", 1, 1},
        // The forms may be empty (0); the ports and the diskpart number may not.
        Decoded{"-func10 2  1  0", 10, 2, 1, 0, "0", 0, 0},
        // Text switches take everything from position 8.
        Decoded{"-func11 1,1,2,1", 11, 0, 0, 0, "1,1,2,1", 0, 0},
        Decoded{"-func11 ", 11, 0, 0, 0, "", 0, 0},
        Decoded{"-func12 1,1,2", 12, 0, 0, 0, "1,1,2", 0, 0},
        Decoded{"-func14 Volume_0000", 14, 0, 0, 0, "Volume_0000", 0, 0},
        Decoded{"-func15 1,1,2,1", 15, 0, 0, 0, "1,1,2,1", 0, 0},
        Decoded{"-func11 1234567890123456789", 11, 0, 0, 0, "1234567890123456789", 0, 0},
        // "-func13": the number at position 8 and the word after the last blank.
        Decoded{"-func13 7 5", 13, 7, 0, 0, "5", 0, 0},
        Decoded{"-func13 7", 13, 7, 0, 0, "7", 0, 0},
        Decoded{"-func13 2 Volume_0000", 13, 2, 0, 0, "Volume_0000", 0, 0},
        Decoded{"-func13 2 Volume_0000 ", 13, 2, 0, 0, "", 0, 0},
        Decoded{"-func13x4", 13, 4, 0, 0, "", 0, 0}));

TEST(CommandLine, NoSwitchRunsNothing) {
    for (const char* line : {"", "-func4", "func7", "-FUNC7", "- func0", "-func", "-func90"}) {
        EXPECT_FALSE(app::ParseCommandLine(line).has_value()) << '"' << line << '"';
    }
}

TEST(CommandLine, MalformedLinesAreRefused) {
    const char* const lines[] = {
        // Too short for the switch's fields; a switch with fields written without them (a
        // forgotten port), also beside another switch.
        "-func9",
        "-func7 -func9",
        "-func9 ",
        "-func9 12",
        "-func10 1",
        "-func10 1 2",
        "-func10 1 2 3",
        "-func13",
        // A field of 20 or more characters.
        "-func9 12345678901234567890 1",
        "-func10 1 2 3 4 12345678901234567890",
        "-func11 12345678901234567890",
        "-func14 a_volume_name_too_long",
        "-func13 1 a_volume_name_too_long",
        // A number that does not fit the program's integers.
        "-func9 2147483648 1",
        "-func10 1 2 3 4 9999999999999999999",
        // A port or a disk number without a digit: it would read as port or disk 0.
        "-func9  1 1",
        "-func9 x",
        "-func10 2 1 1 1",
        "-func10 2 1 1 1 ",
        "-func10  1 1 1 1",
        "-func10 1 1  1 1",
        "-func13 Volume_0000",
        "-func13  2 Volume_0000",
        // A switch with fields that does not stand first: its fields would be read from the
        // fixed positions of someone else's text.
        "x-func9 5 6",
        "xx -func9 1 1",
        " -func11 1,1,2,1",
    };
    for (const char* line : lines) {
        EXPECT_THROW(app::ParseCommandLine(line), Refusal) << '"' << line << '"';
    }
}

// A "-func" and digit run that holds a switch's text but is not that switch as written names no
// operation: without the rule the line would run the switch it holds, and "-func16" would switch
// the controller to IDE.
TEST(CommandLine, NearMissesAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        // The two-digit switches without the blank before their fields.
        {"-func10", "\"-func10\" names no operation"},
        {"-func11", "\"-func11\" names no operation"},
        {"-func121,1,2", "\"-func121\" names no operation"},
        {"-func14Volume_0000", "\"-func14\" names no operation"},
        {"-func15", "\"-func15\" names no operation"},
        // Switches that do not exist.
        {"-func16", "\"-func16\" names no operation"},
        {"-func19 3", "\"-func19\" names no operation"},
        {"-func21", "\"-func21\" names no operation"},
        {"-func00", "\"-func00\" names no operation"},
        // Wherever the near miss stands, and whatever else the line holds.
        {"x-func17", "\"-func17\" names no operation"},
        {"-func1 -func18", "\"-func18\" names no operation"},
        {"-func8 -func25", "\"-func25\" names no operation"},
        // Beside a real switch, before it or after it.
        {"-func16 -func3", "\"-func16\" names no operation"},
        {"-func3 -func16", "\"-func16\" names no operation"},
        {"-func132 Volume_0000", "\"-func132\" names no operation"},
        {"-func13 2 V -func100", "\"-func100\" names no operation"},
        {"-func9 1 1 -func30", "\"-func30\" names no operation"},
    };
    for (const auto& [line, why] : cases) {
        try {
            app::ParseCommandLine(line);
            ADD_FAILURE() << "no refusal for " << line;
        } catch (const Refusal& refusal) {
            EXPECT_NE(std::string(refusal.what()).find(why), std::string::npos)
                << line << ": " << refusal.what();
        }
    }
}

TEST(CommandLine, RefusalSaysWhichLineWhatTheSwitchTakesAndWhy) {
    struct Case {
        const char* line;
        const char* takes;
        const char* why;
    };
    const Case cases[] = {
        {"-func9 12", "-func9 takes two numbers: PORT FORM", "the line ends after number 1"},
        {"-func10 2 1 1", "-func10 takes five numbers: SSDPORT SSDFORM DISKPORT DISKFORM WIPEDISK",
         "the line ends after number 3"},
        {"-func11 12345678901234567890", "-func11 takes the disks of the new RAID 0 volume",
         "has 20 characters"},
        {"-func12 12345678901234567890", "-func12 takes the disks of the new RAID 1 volume",
         "has 20 characters"},
        {"-func13", "-func13 takes a number and a word: PORT VOLUME", "ends before the number"},
        {"-func14 a_volume_name_too_long", "-func14 takes a word of at most 19 characters: VOLUME",
         "has 22 characters"},
        {"-func9 2147483648 1", "-func9 takes two numbers", "larger than 2147483647"},
    };
    for (const Case& c : cases) {
        try {
            app::ParseCommandLine(c.line);
            ADD_FAILURE() << "no refusal for " << c.line;
        } catch (const Refusal& refusal) {
            const std::string why = refusal.what();
            EXPECT_NE(why.find(std::string("\"") + c.line + "\""), std::string::npos) << why;
            EXPECT_NE(why.find(c.takes), std::string::npos) << why;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
}

TEST(CommandLine, RequestIsDescribedWithItsFieldsNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"-func0", "scan the machine and write Diskmode.xml"},
        {"-func1", "switch the controller to IDE mode"},
        {"-func2", "switch the controller to AHCI mode"},
        {"-func3", "switch the controller to RAID mode"},
        {"-func5", "remove IRST"},
        {"-func6", "install IRST"},
        {"-func7", "register the follow-up program for the next logon"},
        {"-func8", "withdraw the follow-up program"},
        {"-func9 3 2", "end the acceleration of the disk on port 3 (form 2)"},
        {"-func10 2 1 1 1 3",
         "cache SSD port 2 (form 1), disk port 1 (form 1), wipe diskpart disk 3"},
        {"-func11 1,1,2,1", "create a RAID 0 volume from the disks \"1,1,2,1\""},
        {"-func12 1,1,2", "create a RAID 1 volume from the disks \"1,1,2\""},
        {"-func13 2 Volume_0000",
         "accelerate the volume \"Volume_0000\" with the cache SSD on port 2"},
        {"-func14 Volume_0000", "end the acceleration of the volume \"Volume_0000\""},
        {"-func15 1,1,2,1", "create a RAID 0 volume from the disks \"1,1,2,1\""},
    };
    for (const auto& [line, described] : cases) {
        const auto request = app::ParseCommandLine(line);
        ASSERT_TRUE(request.has_value()) << line;
        EXPECT_EQ(app::DescribeRequest(*request), described) << line;
    }
}

}  // namespace
