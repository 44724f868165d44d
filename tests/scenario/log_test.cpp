// ctest labels: shell
// volkit.log stays bounded: a log that has grown past its bound becomes volkit.log.old (replacing
// an older one) and a fresh log begins; a log at its bound is kept.
#include "run/log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scenario.h"
#include "volkit_version.h"

namespace {

std::string MachineWithLog(std::size_t bytes) {
    return R"({"libraries": {"qvx.dll": {"place": "program"}},
               "registry": {"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {}},
               "files": {"C:\\VOLKIT\\tidalpretray.exe": "MZ",
                         "C:\\VOLKIT\\volkit.log.old": "the oldest log\r\n",
                         "C:\\VOLKIT\\volkit.log": ")" +
           std::string(bytes, 'x') + R"("}})";
}

// Each entry looks at the log's size first: a log at its bound takes one more entry, a log past
// it moves to volkit.log.old whole before the entry is written.
TEST(Log, RotatesOnlyPastItsBound) {
    const std::size_t bound = static_cast<std::size_t>(run::Log::kMaxBytes);
    for (const std::size_t size : {bound, bound + 1}) {
        Scenario s = Scenario::Of("bare", MachineWithLog(size));
        EXPECT_EQ(s.Run("-func7"), 0);
        const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
        const std::string old = s.File("C:\\VOLKIT\\volkit.log.old").value_or("");
        ASSERT_GE(old.size(), size) << "the older log was replaced";
        EXPECT_EQ(old.substr(0, size), std::string(size, 'x'));
        const std::string firstEntry = "[start] VOLKIT ";
        if (size == bound) {
            EXPECT_NE(old.find(firstEntry, size), std::string::npos) << "one entry more";
            EXPECT_EQ(old.find("\r\n", old.find(firstEntry)) + 2, old.size()) << "and no other";
            EXPECT_EQ(log.find(firstEntry), std::string::npos) << log;
        } else {
            EXPECT_EQ(old.size(), size) << "moved whole before the first entry";
            EXPECT_NE(log.find(firstEntry), std::string::npos) << log;
        }
        EXPECT_EQ(log.find(std::string(20, 'x')), std::string::npos) << "a fresh log";
        EXPECT_NE(log.find("register the follow-up program"), std::string::npos) << log;
    }
}

// The first line of every run names VOLKIT and its version, from the one place that sets it.
TEST(Log, FirstLineOfARunNamesTheVersion) {
    for (const char* line : {"-func7", "", "-func16"}) {
        Scenario s = Scenario::Of("bare", MachineWithLog(0));
        s.Run(line);
        const std::string log = s.File("C:\\VOLKIT\\volkit.log").value_or("");
        const std::string first = log.substr(0, log.find("\r\n"));
        EXPECT_NE(first.find(std::string("[start] VOLKIT ") + VOLKIT_VERSION_TEXT + " starts"),
                  std::string::npos)
            << line << ": " << log;
    }
}

}  // namespace
