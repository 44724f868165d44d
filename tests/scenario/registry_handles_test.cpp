// ctest labels: registry
// CRegistry's key handles: which view each open asks for, and which handles it closes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/registry.h"
#include "support/scenario.h"

namespace {

// The destructor's closes are read from the journal, which lists each RegCloseKey as the key path
// and its result; the list accumulates across both blocks below.
TEST(RegistryHandles, ViewsAccessAndClosing) {
    // A 64-bit machine whose IRST key stands in the native view only.
    Scenario s = Scenario::Of("bare", R"({"registry": {"HKLM\\SOFTWARE\\Intel\\IRST": {}},
                   "journalCalls": ["RegOpenKeyExA", "RegCloseKey"]})");
    os::Registry& registry = s.Os().registry;
    {
        run::CRegistry reg(registry, os::kHkeyLocalMachine);
        // Until something is opened, m_hKey is the root key passed to the constructor, which is
        // why the first destructor closes HKLM itself.
        EXPECT_EQ(reg.m_hKey, os::kHkeyLocalMachine);
    }
    EXPECT_EQ(s.Calls("RegCloseKey"), std::vector<std::string>{"HKLM = 0"})
        << "an object that opened nothing closes its root key";
    {
        run::CRegistry reg(registry, os::kHkeyLocalMachine);
        // Open64 asks for the native view; the journal records the access mask it passes as
        // 0xF013F.
        EXPECT_TRUE(reg.Open64(os::kHkeyLocalMachine, "SOFTWARE\\Intel\\IRST"));
        // Close releases the opened key here, so the destructor at the end of the block adds no
        // further close.
        reg.Close();
        EXPECT_TRUE(reg.CreateKey(os::kHkeyLocalMachine, "SOFTWARE\\MORVANTE\\IRST_VER"));
        reg.Close();
    }
    EXPECT_EQ(s.Calls("RegCloseKey"),
              (std::vector<std::string>{"HKLM = 0", "HKLM\\SOFTWARE\\Intel\\IRST = 0",
                                        "HKLM\\SOFTWARE\\MORVANTE\\IRST_VER = 0"}))
        << "after Close the destructor closes nothing";
    // Only Open64 goes through RegOpenKeyExA; CreateKey adds no entry to this list.
    EXPECT_EQ(s.Calls("RegOpenKeyExA"),
              std::vector<std::string>{"HKLM\\SOFTWARE\\Intel\\IRST access 0xF013F = 0"});
    // The created key appears under WOW6432Node, the 32-bit view, even though the IRST key was
    // opened in the native view.
    EXPECT_TRUE(s.Machine().RegistryKeyExists("HKLM\\SOFTWARE\\WOW6432Node\\MORVANTE\\IRST_VER"))
        << "CreateKey works in the process's own view";
    EXPECT_FALSE(s.Machine().RegistryKeyExists("HKLM\\SOFTWARE\\MORVANTE\\IRST_VER"));
}

}  // namespace
