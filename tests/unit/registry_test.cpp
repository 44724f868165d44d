// ctest labels: registry
// CRegistry against the registry of the test machine: the simulated PC on Linux, the real
// registry under Wine. How it handles its keys and views is tested on the simulated PC alone
// (tests/scenario/registry_handles_test.cpp).
#include "run/registry.h"

#include <gtest/gtest.h>

#include <memory>

#include "support/test_os.h"

namespace {

// The key lies below HKEY_LOCAL_MACHINE. TearDown deletes it after every test, so each test starts
// without it.
constexpr const char* kTestKey = "SOFTWARE\\VOLKIT unit test";

// A fresh test machine for each test.
class RegistrySemantics : public testing::Test {
  protected:
    // Builds a new machine for each test; registry_ points into testOs_ and is valid only while
    // testOs_ lives.
    void SetUp() override {
        testOs_ = MakeTestOs();
        registry_ = &testOs_->Os().registry;
    }
    void TearDown() override {
        // This runs after a failed test too. A DeleteKey that fails because the key was never made
        // is ignored.
        run::CRegistry cleanup(*registry_, os::kHkeyLocalMachine);
        cleanup.DeleteKey(os::kHkeyLocalMachine, kTestKey);
    }
    os::Registry& registry() { return *registry_; }

    // A fresh test key holding one value written raw (type and bytes as given).
    void MakeKeyWith(const std::string& name, std::uint32_t type, const std::string& bytes) {
        run::CRegistry setup(registry(), os::kHkeyLocalMachine);
        // An ASSERT here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(setup.CreateKey(os::kHkeyLocalMachine, kTestKey)) << setup.m_lStatus;
        // The value goes straight to os::Registry through the open handle, so its type and bytes
        // may disagree in ways that WriteString and WriteDword would not write, such as text
        // without a NUL or binary data.
        ASSERT_EQ(registry().SetValue(setup.m_hKey, name, type,
                                      reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      static_cast<std::uint32_t>(bytes.size())),
                  os::kErrorSuccess);
        // The key is closed so that the test's own CRegistry opens it fresh.
        setup.Close();
    }

  private:
    std::unique_ptr<TestOs> testOs_;
    os::Registry* registry_ = nullptr;
};

TEST_F(RegistrySemantics, OpenOfMissingKeyFailsAndRecordsPath) {
    run::CRegistry reg(registry(), os::kHkeyLocalMachine);
    // Type and size are set nonzero before Open to show that a failed Open clears both to 0.
    reg.m_dwType = 7;
    reg.m_dwSize = 7;
    EXPECT_FALSE(reg.Open(os::kHkeyLocalMachine, kTestKey));
    EXPECT_EQ(reg.m_lStatus, os::kErrorFileNotFound);
    // The path is kept even though the open failed.
    EXPECT_EQ(reg.m_strPath, kTestKey);
    EXPECT_EQ(reg.m_dwType, 0u);
    EXPECT_EQ(reg.m_dwSize, 0u);
    EXPECT_FALSE(reg.Open64(os::kHkeyLocalMachine, kTestKey));
    EXPECT_EQ(reg.m_lStatus, os::kErrorFileNotFound);
}

TEST_F(RegistrySemantics, WritesRecordTypeAndSizeAndReadBack) {
    run::CRegistry reg(registry(), os::kHkeyLocalMachine);
    ASSERT_TRUE(reg.CreateKey(os::kHkeyLocalMachine, kTestKey));
    EXPECT_TRUE(reg.m_strPath.empty()) << "CreateKey does not set the path";
    struct Text {
        const char* name;
        std::string value;
    };
    for (const Text& t : {Text{"empty", ""}, Text{"path", "C:\\VOLKIT\\tidalpretray.exe"}}) {
        EXPECT_TRUE(reg.WriteString(t.name, t.value));
        EXPECT_EQ(reg.m_lStatus, os::kErrorSuccess);
        EXPECT_EQ(reg.m_dwType, os::kRegSz);
        // The size counts the terminating NUL: "" gives 1 and the 26-character path gives 27.
        EXPECT_EQ(reg.m_dwSize, t.value.size() + 1);
    }
    EXPECT_TRUE(reg.WriteDword("start", 0x01020304u));
    EXPECT_EQ(reg.m_dwType, os::kRegDword);
    EXPECT_EQ(reg.m_dwSize, 4u);
    reg.Close();
    // Close zeroes the handle, so the key must be opened again to read the values back.
    EXPECT_EQ(reg.m_hKey, 0u);

    ASSERT_TRUE(reg.Open(os::kHkeyLocalMachine, kTestKey));
    // The text starts non-empty to show that an empty value really replaces it.
    std::string text = "old";
    EXPECT_TRUE(reg.ReadString("empty", &text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(reg.m_dwSize, 1u);
    EXPECT_TRUE(reg.ReadString("path", &text));
    EXPECT_EQ(text, "C:\\VOLKIT\\tidalpretray.exe");
    EXPECT_EQ(reg.m_dwType, os::kRegSz);
    std::uint32_t number = 0;
    EXPECT_TRUE(reg.ReadDword("start", &number));
    EXPECT_EQ(number, 0x01020304u);
    EXPECT_EQ(reg.m_dwType, os::kRegDword);
    EXPECT_EQ(reg.m_dwSize, 4u);

    // A missing value fails and leaves the text; Close stores no status.
    EXPECT_FALSE(reg.ReadString("absent", &text));
    EXPECT_EQ(reg.m_lStatus, os::kErrorFileNotFound);
    EXPECT_EQ(text, "C:\\VOLKIT\\tidalpretray.exe");
    // m_lStatus still holds the failed read's status after Close.
    reg.Close();
    EXPECT_EQ(reg.m_lStatus, os::kErrorFileNotFound);
}

TEST_F(RegistrySemantics, StringReadsAreLimitedToTwoHundredBytes) {
    struct Case {
        std::size_t characters;  // the value holds these and a NUL
        bool read;
    };
    // The limit is 200 bytes with the NUL included. 199 characters plus NUL make 200 bytes and are
    // read. 200 plus NUL make 201 and fail with kErrorMoreData. 0 characters plus NUL make 1 byte
    // and are read.
    for (const Case& c : {Case{199, true}, Case{200, false}, Case{0, true}}) {
        // Each pass writes "v" again into the same key, replacing the value of the previous
        // length.
        MakeKeyWith("v", os::kRegSz, std::string(c.characters, 'x') + std::string(1, '\0'));
        run::CRegistry reg(registry(), os::kHkeyLocalMachine);
        ASSERT_TRUE(reg.Open(os::kHkeyLocalMachine, kTestKey));
        std::string text = "unchanged";
        EXPECT_EQ(reg.ReadString("v", &text), c.read) << c.characters;
        EXPECT_EQ(reg.m_dwType, os::kRegSz);
        if (c.read) {
            EXPECT_EQ(reg.m_dwSize, c.characters + 1) << c.characters;
            EXPECT_EQ(text, std::string(c.characters, 'x'));
        } else {
            // The size needed (Windows may count a text's stored form, which can be larger).
            EXPECT_GE(reg.m_dwSize, c.characters + 1) << c.characters;
            EXPECT_EQ(reg.m_lStatus, os::kErrorMoreData);
            // A refused read leaves the text as it was.
            EXPECT_EQ(text, "unchanged");
        }
    }
}

TEST_F(RegistrySemantics, StringReadStopsAtNulAndAcceptsAnyTypeWithoutNul) {
    // Ten bytes: "14.8", NUL, "junk", NUL. The read keeps what comes before the first NUL.
    MakeKeyWith("two", os::kRegSz, std::string("14.8\0junk", 10));
    // Six bytes of binary data with no NUL; the read still returns them as text and reports the
    // binary type.
    MakeKeyWith("raw", os::kRegBinary, "15.7.0");
    run::CRegistry reg(registry(), os::kHkeyLocalMachine);
    ASSERT_TRUE(reg.Open(os::kHkeyLocalMachine, kTestKey));
    std::string text;
    EXPECT_TRUE(reg.ReadString("two", &text));
    EXPECT_EQ(text, "14.8");
    EXPECT_TRUE(reg.ReadString("raw", &text));
    EXPECT_EQ(text, "15.7.0");
    EXPECT_EQ(reg.m_dwType, os::kRegBinary);
}

TEST_F(RegistrySemantics, DwordReadsTakeRawBytesOfAnyTypeUpToFour) {
    MakeKeyWith("abc", os::kRegSz, std::string("abc\0", 4));
    MakeKeyWith("abcd", os::kRegSz, std::string("abcd\0", 5));
    run::CRegistry reg(registry(), os::kHkeyLocalMachine);
    ASSERT_TRUE(reg.Open(os::kHkeyLocalMachine, kTestKey));
    std::uint32_t number = 5;
    EXPECT_TRUE(reg.ReadDword("abc", &number));
    // The four bytes 61 62 63 00 of "abc" and its NUL are taken little-endian, giving 0x00636261.
    EXPECT_EQ(number, 0x00636261u);
    EXPECT_EQ(reg.m_dwType, os::kRegSz);
    EXPECT_EQ(reg.m_dwSize, 4u);
    number = 5;
    // Five bytes do not fit in four, so the read fails and leaves number at 5.
    EXPECT_FALSE(reg.ReadDword("abcd", &number));
    EXPECT_EQ(reg.m_lStatus, os::kErrorMoreData);
    EXPECT_GE(reg.m_dwSize, 5u);
    EXPECT_EQ(number, 5u);
}

TEST_F(RegistrySemantics, DeleteKeyLeavesTheOpenKeyAlone) {
    run::CRegistry reg(registry(), os::kHkeyLocalMachine);
    ASSERT_TRUE(reg.CreateKey(os::kHkeyLocalMachine, kTestKey));
    reg.Close();
    reg.m_dwType = 1;
    reg.m_dwSize = 9;
    // DeleteKey clears type and size and leaves m_hKey at the 0 that Close gave it. A second
    // delete fails because the key is gone.
    EXPECT_TRUE(reg.DeleteKey(os::kHkeyLocalMachine, kTestKey));
    EXPECT_EQ(reg.m_dwType, 0u);
    EXPECT_EQ(reg.m_dwSize, 0u);
    EXPECT_EQ(reg.m_hKey, 0u);
    EXPECT_FALSE(reg.DeleteKey(os::kHkeyLocalMachine, kTestKey));
    EXPECT_EQ(reg.m_lStatus, os::kErrorFileNotFound);
    EXPECT_FALSE(reg.Open(os::kHkeyLocalMachine, kTestKey));
}

}  // namespace
