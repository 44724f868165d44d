// ctest labels: seam
// What every implementation of the seam must do alike, checked on the simulated PC (Linux build)
// and on the real Win32 seam under Wine (Windows build): registry views of a 32-bit process on
// 64-bit Windows, value reads into small buffers, files kept byte for byte, and for files,
// libraries, processes, services and devices the Windows error code each failure gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "outside/library_search.h"
#include "support/test_os.h"

namespace {

class SeamContractTest : public ::testing::Test {
  protected:
    std::unique_ptr<TestOs> testOs = MakeTestOs();
    os::Os& os = testOs->Os();

    std::string ProgramDirectory() {
        const std::string path = os.files.ModuleFileName();
        return path.substr(0, path.find_last_of('\\') + 1);
    }
    bool Is64BitWindows() {
        bool wow64 = false;
        return os.system.IsWow64Process(&wow64) && wow64;
    }
    // Every value of an open key by enumeration, name -> (type, data), and how many indexes gave
    // one before the enumeration said there were no more.
    using Values = std::map<std::string, std::pair<std::uint32_t, std::string>>;
    Values ListValues(os::HKey key, std::uint32_t* count) {
        Values values;
        std::uint32_t index = 0;
        for (; index < 10; ++index) {
            std::string name;
            std::uint8_t data[16] = {};
            std::uint32_t size = sizeof data;
            std::uint32_t type = 0;
            const os::Status status = os.registry.EnumValue(key, index, &name, &type, data, &size);
            if (status == os::kErrorNoMoreItems) break;
            EXPECT_EQ(status, os::kErrorSuccess);
            values[name] = {type, std::string(reinterpret_cast<char*>(data), size)};
        }
        *count = index;
        return values;
    }
};

// ---------------------------------------------------------------------------------------------
// Registry views.

struct ViewCase {
    const char* name;
    const char* path;         // under HKEY_LOCAL_MACHINE
    std::uint32_t writeView;  // 0 (the process's own, 32-bit view) or kKeyWow64_64Key
    std::uint32_t readView;
    bool visible;
};

class RegistryViewTest : public SeamContractTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(RegistryViewTest, KeyIsSeenOnlyWhereTheViewsShareIt) {
    const ViewCase& c = GetParam();
    if (!Is64BitWindows()) GTEST_SKIP() << "needs a 64-bit Windows (prefix)";
    const std::string path = std::string(c.path) + "\\VolkitSeamTest";
    const std::string parent = c.path;
    os::HKey key = 0;
    ASSERT_EQ(
        os.registry.CreateKey(os::kHkeyLocalMachine, path, os::kKeyAllAccess | c.writeView, &key),
        os::kErrorSuccess);
    const std::uint8_t data[] = {'v', 'i', 'e', 'w', 0};
    ASSERT_EQ(os.registry.SetValue(key, "probe", os::kRegSz, data, sizeof data), os::kErrorSuccess);
    os.registry.CloseKey(key);

    os::HKey seen = 0;
    const os::Status opened =
        os.registry.OpenKey(os::kHkeyLocalMachine, path, os::kKeyAllAccess | c.readView, &seen);
    EXPECT_EQ(opened == os::kErrorSuccess, c.visible);
    if (opened == os::kErrorSuccess) {
        std::uint8_t buffer[16] = {};
        std::uint32_t size = sizeof buffer;
        std::uint32_t type = 0;
        EXPECT_EQ(os.registry.QueryValue(seen, "probe", &type, buffer, &size), os::kErrorSuccess);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "view");
        os.registry.CloseKey(seen);
    } else {
        EXPECT_EQ(opened, os::kErrorFileNotFound);
    }

    // Deleting through a parent opened in the writing view removes the key from that view.
    os::HKey parentKey = 0;
    ASSERT_EQ(os.registry.OpenKey(os::kHkeyLocalMachine, parent, os::kKeyAllAccess | c.writeView,
                                  &parentKey),
              os::kErrorSuccess);
    EXPECT_EQ(os.registry.DeleteKey(parentKey, "VolkitSeamTest"), os::kErrorSuccess);
    os.registry.CloseKey(parentKey);
    EXPECT_EQ(
        os.registry.OpenKey(os::kHkeyLocalMachine, path, os::kKeyAllAccess | c.writeView, &seen),
        os::kErrorFileNotFound);
}

INSTANTIATE_TEST_SUITE_P(
    Views, RegistryViewTest,
    ::testing::Values(ViewCase{"Software64NotIn32", "SOFTWARE", os::kKeyWow64_64Key, 0, false},
                      ViewCase{"Software32NotIn64", "SOFTWARE", 0, os::kKeyWow64_64Key, false},
                      ViewCase{"Software64In64", "SOFTWARE", os::kKeyWow64_64Key,
                               os::kKeyWow64_64Key, true},
                      ViewCase{"SystemShared", "SYSTEM\\CurrentControlSet\\Services", 0,
                               os::kKeyWow64_64Key, true}),
    [](const ::testing::TestParamInfo<ViewCase>& param) { return std::string(param.param.name); });

// A value read into a buffer too small for it reports ERROR_MORE_DATA with its real type and
// size; asking without a buffer reports type and size only.
TEST_F(SeamContractTest, ValueReadReportsTypeAndSizeForEveryBuffer) {
    const std::string path = "SOFTWARE\\VolkitSeamTest";
    os::HKey key = 0;
    ASSERT_EQ(os.registry.CreateKey(os::kHkeyCurrentUser, path, os::kKeyAllAccess, &key),
              os::kErrorSuccess);
    const std::string text = "0123456789";  // 11 bytes with its NUL
    ASSERT_EQ(os.registry.SetValue(key, "text", os::kRegSz,
                                   reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                   static_cast<std::uint32_t>(text.size() + 1)),
              os::kErrorSuccess);

    struct {
        std::uint32_t bufferSize;
        bool withBuffer;
        long status;
    } cases[] = {{4, true, os::kErrorMoreData},
                 {11, true, os::kErrorSuccess},
                 {200, true, os::kErrorSuccess},
                 {0, false, os::kErrorSuccess}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buffer(200, 0xEE);
        std::uint32_t size = c.bufferSize;
        std::uint32_t type = 0;
        EXPECT_EQ(os.registry.QueryValue(key, "text", &type, c.withBuffer ? buffer.data() : nullptr,
                                         &size),
                  c.status)
            << "buffer " << c.bufferSize;
        EXPECT_EQ(type, os::kRegSz) << "buffer " << c.bufferSize;
        EXPECT_EQ(size, 11u) << "buffer " << c.bufferSize;
    }
    std::uint32_t size = 4;
    EXPECT_EQ(os.registry.QueryValue(key, "absent", nullptr, nullptr, &size),
              os::kErrorFileNotFound);
    os.registry.CloseKey(key);
    EXPECT_EQ(os.registry.DeleteKey(os::kHkeyCurrentUser, path), os::kErrorSuccess);
}

// Enumeration lists a key's direct sub-keys and its values (in no promised order), then says
// there are no more; a value's data is read like QueryValue, with ERROR_MORE_DATA and the size
// it needs for a small buffer.
TEST_F(SeamContractTest, EnumerationListsDirectSubKeysAndValues) {
    const std::string path = "SOFTWARE\\VolkitSeamEnum";
    os::HKey key = 0;
    ASSERT_EQ(os.registry.CreateKey(os::kHkeyCurrentUser, path, os::kKeyAllAccess, &key),
              os::kErrorSuccess);
    for (const char* sub : {"First", "Second\\Deeper"}) {
        os::HKey child = 0;
        ASSERT_EQ(os.registry.CreateKey(key, sub, os::kKeyAllAccess, &child), os::kErrorSuccess);
        os.registry.CloseKey(child);
    }
    const std::uint8_t text[] = {'a', 'b', 'c', 0};
    const std::uint8_t number[] = {3, 0, 0, 0};
    ASSERT_EQ(os.registry.SetValue(key, "Text", os::kRegSz, text, sizeof text), os::kErrorSuccess);
    ASSERT_EQ(os.registry.SetValue(key, "Start", os::kRegDword, number, sizeof number),
              os::kErrorSuccess);

    std::set<std::string> keys;
    std::string name;
    std::uint32_t index = 0;
    while (os.registry.EnumKey(key, index, &name) == os::kErrorSuccess && index < 10) {
        keys.insert(name);
        ++index;
    }
    EXPECT_EQ(keys, (std::set<std::string>{"First", "Second"}));
    EXPECT_EQ(os.registry.EnumKey(key, index, &name), os::kErrorNoMoreItems);

    Values values = ListValues(key, &index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(values["Text"], std::make_pair(os::kRegSz, std::string("abc\0", 4)));
    EXPECT_EQ(values["Start"], std::make_pair(os::kRegDword, std::string("\3\0\0\0", 4)));

    std::uint8_t small[2] = {};
    std::uint32_t size = sizeof small;
    std::uint32_t type = 0;
    std::uint32_t textIndex = 0;
    while (os.registry.EnumValue(key, textIndex, &name, nullptr, nullptr, nullptr) ==
               os::kErrorSuccess &&
           name != "Text")
        ++textIndex;
    // Only the size is promised with ERROR_MORE_DATA (Windows need not give the name then).
    EXPECT_EQ(os.registry.EnumValue(key, textIndex, &name, &type, small, &size),
              os::kErrorMoreData);
    EXPECT_EQ(size, 4u);

    os.registry.CloseKey(key);
    for (const char* sub : {"\\Second\\Deeper", "\\Second", "\\First", ""})
        EXPECT_EQ(os.registry.DeleteKey(os::kHkeyCurrentUser, path + sub), os::kErrorSuccess);
}

// A key's values are listed one index after the other, each with its type and data, until there
// are no more; a value deleted from an open key is gone, and deleting it again finds nothing.
TEST_F(SeamContractTest, ValuesAreListedAndDeleted) {
    const std::string path = "SOFTWARE\\VolkitSeamValues";
    os::HKey key = 0;
    ASSERT_EQ(os.registry.CreateKey(os::kHkeyCurrentUser, path, os::kKeyAllAccess, &key),
              os::kErrorSuccess);
    const std::uint8_t text[] = {'a', 'b', 'c', 0};
    const std::uint8_t number[] = {3, 0, 0, 0};
    ASSERT_EQ(os.registry.SetValue(key, "Text", os::kRegSz, text, sizeof text), os::kErrorSuccess);
    ASSERT_EQ(os.registry.SetValue(key, "0", os::kRegDword, number, sizeof number),
              os::kErrorSuccess);

    std::uint32_t index = 0;
    Values values = ListValues(key, &index);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(values["Text"], std::make_pair(os::kRegSz, std::string("abc\0", 4)));
    EXPECT_EQ(values["0"], std::make_pair(os::kRegDword, std::string("\3\0\0\0", 4)));

    EXPECT_EQ(os.registry.DeleteValue(key, "Text"), os::kErrorSuccess);
    EXPECT_EQ(os.registry.DeleteValue(key, "Text"), os::kErrorFileNotFound);
    std::uint32_t size = 0;
    EXPECT_EQ(os.registry.QueryValue(key, "Text", nullptr, nullptr, &size), os::kErrorFileNotFound);
    std::string name;
    std::uint32_t type = 0;
    EXPECT_EQ(os.registry.EnumValue(key, 0, &name, &type, nullptr, &size), os::kErrorSuccess);
    EXPECT_EQ(name, "0");
    EXPECT_EQ(os.registry.EnumValue(key, 1, &name, &type, nullptr, &size), os::kErrorNoMoreItems);
    os.registry.CloseKey(key);
    EXPECT_EQ(os.registry.DeleteKey(os::kHkeyCurrentUser, path), os::kErrorSuccess);
}

// ---------------------------------------------------------------------------------------------
// Folders: the temporary folder exists; a folder is made once, lists its entries with "." and
// "..", and is removed only when empty.

TEST_F(SeamContractTest, FoldersAreMadeListedAndRemovedWhenEmpty) {
    const std::string temporary = os.files.TemporaryDirectory();
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(temporary.back(), '\\');
    EXPECT_EQ(os.files.GetAttributes(temporary) & os::kFileAttributeDirectory,
              os::kFileAttributeDirectory);

    const std::string folder = temporary + "volkit-seam-folder";
    ASSERT_TRUE(os.files.CreateFolder(folder));
    EXPECT_FALSE(os.files.CreateFolder(folder));
    ASSERT_TRUE(os.files.CreateFolder(folder + "\\inner"));
    ASSERT_TRUE(os.files.WriteFile(folder + "\\file.txt", "x"));

    std::map<std::string, bool> listed;  // name -> is a folder
    for (const os::FolderEntry& entry : os.files.ListFolder(folder + "\\*"))
        listed[entry.name] = (entry.attributes & os::kFileAttributeDirectory) != 0;
    EXPECT_EQ(listed, (std::map<std::string, bool>{
                          {".", true}, {"..", true}, {"file.txt", false}, {"inner", true}}));
    EXPECT_TRUE(os.files.ListFolder(folder + "\\absent\\*").empty());

    EXPECT_FALSE(os.files.RemoveFolder(folder));  // not empty
    ASSERT_TRUE(os.files.DeleteFile(folder + "\\file.txt"));
    ASSERT_TRUE(os.files.RemoveFolder(folder + "\\inner"));
    EXPECT_TRUE(os.files.RemoveFolder(folder));
    EXPECT_EQ(os.files.GetAttributes(folder), os::kInvalidFileAttributes);
}

// ---------------------------------------------------------------------------------------------
// Files are written and read as bytes: no line-end translation, no end at a NUL or ^Z.

TEST_F(SeamContractTest, FilesKeepEveryByte) {
    const std::string path = ProgramDirectory() + "volkit-seam-bytes.bin";
    const std::string bytes("line\r\nnext\n\0\x1a tail\r", 19);
    ASSERT_TRUE(os.files.WriteFile(path, bytes));
    ASSERT_TRUE(os.files.AppendFile(path, "+more"));
    std::string read;
    ASSERT_TRUE(os.files.ReadFile(path, &read));
    EXPECT_EQ(read, bytes + "+more");
    EXPECT_EQ(os.files.FileSize(path), static_cast<std::int64_t>(bytes.size() + 5));

    const std::string other = path + ".new";
    ASSERT_TRUE(os.files.WriteFile(other, "replacement"));
    ASSERT_TRUE(os.files.ReplaceFile(other, path));
    ASSERT_TRUE(os.files.ReadFile(path, &read));
    EXPECT_EQ(read, "replacement");
    EXPECT_EQ(os.files.GetAttributes(other), os::kInvalidFileAttributes);
    EXPECT_TRUE(os.files.DeleteFile(path));
    EXPECT_FALSE(os.files.ReadFile(path, &read));
    EXPECT_EQ(os.files.FileSize(path), -1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Every failure says why, with the same Windows error code on both sides.

TEST_F(SeamContractTest, FileFailuresGiveTheirWindowsErrorCodes) {
    const std::string folder = os.files.TemporaryDirectory() + "volkit-seam-errors";
    ASSERT_TRUE(os.files.CreateFolder(folder));
    std::string read;
    const struct {
        const char* what;
        os::Status status;
        long code;
    } cases[] = {
        {"a file that is not there", os.files.ReadFile(folder + "\\absent.txt", &read),
         os::kErrorFileNotFound},
        {"a file in a folder that is not there",
         os.files.ReadFile(folder + "\\absent\\file.txt", &read), os::kErrorPathNotFound},
        {"a write into a folder that is not there",
         os.files.WriteFile(folder + "\\absent\\file.txt", "x"), os::kErrorPathNotFound},
        {"a folder made twice", os.files.CreateFolder(folder), os::kErrorAlreadyExists},
        {"a deletion of nothing", os.files.DeleteFile(folder + "\\absent.txt"),
         os::kErrorFileNotFound},
        {"a current folder that is not there", os.files.SetCurrentDirectory(folder + "\\absent"),
         os::kErrorFileNotFound},
    };
    for (const auto& c : cases) EXPECT_EQ(c.status.Code(), c.code) << c.what;

    ASSERT_TRUE(os.files.WriteFile(folder + "\\file.txt", "x"));
    EXPECT_EQ(os.files.CopyFile(folder + "\\file.txt", folder + "\\file.txt", true).Code(),
              os::kErrorFileExists);
    EXPECT_EQ(os.files.RemoveFolder(folder).Code(), os::kErrorDirNotEmpty);
    ASSERT_TRUE(os.files.DeleteFile(folder + "\\file.txt"));
    ASSERT_TRUE(os.files.RemoveFolder(folder));
    EXPECT_EQ(os.files.RemoveFolder(folder).Code(), os::kErrorFileNotFound);
}

// Libraries load only from the folders they are asked for; the search rule above the seam takes
// plain file names only.
TEST_F(SeamContractTest, LibrariesLoadOnlyFromTheFoldersGiven) {
    os::LibraryHandle library = 0;
    EXPECT_EQ(os.libraries.Load("volkit-no-such.dll", {ProgramDirectory() + "."}, &library).Code(),
              os::kErrorModNotFound);
    EXPECT_EQ(os.libraries.Load("qvx.dll", {}, &library).Code(), os::kErrorModNotFound);
    for (const char* name : {"", "..\\qvx.dll", "C:\\qvx.dll", "sub/qvx.dll"}) {
        EXPECT_EQ(outside::LoadTrustedLibrary(os, name, &library).Code(), os::kErrorInvalidName)
            << name;
    }
}

// A program that is not there is not started; one that is ends with its exit code, and a wait
// ends when it does.
TEST_F(SeamContractTest, ProcessesStartEndAndSayWhyNot) {
    os::ProcessHandle process = 0;
    EXPECT_EQ(os.processes.StartHidden("volkit-no-such-program.exe /x", &process).Code(),
              os::kErrorFileNotFound);
    ASSERT_TRUE(os.processes.StartHidden("cmd.exe /c exit 3", &process));
    bool ended = false;
    ASSERT_TRUE(os.processes.Wait(process, 60000, &ended));
    EXPECT_TRUE(ended);
    std::uint32_t code = 0;
    ASSERT_TRUE(os.processes.ExitCode(process, &code));
    EXPECT_EQ(code, 3u);
    os.processes.CloseProcess(process);
    // A process id that names no process.
    EXPECT_EQ(os.processes.OpenProcess(0xFFFFFFF0u, &process).Code(), os::kErrorInvalidParameter);
}

// A service that does not exist can be neither asked nor stopped.
TEST_F(SeamContractTest, AMissingServiceIsNamedSo) {
    std::uint32_t state = 0;
    EXPECT_EQ(os.services.ServiceState("VolkitNoSuchService", &state).Code(),
              os::kErrorServiceDoesNotExist);
    EXPECT_EQ(os.services.StopService("VolkitNoSuchService").Code(), os::kErrorServiceDoesNotExist);
}

// A physical drive that is not there does not open.
TEST_F(SeamContractTest, ADriveThatIsNotThereDoesNotOpen) {
    os::DeviceHandle device = 0;
    EXPECT_EQ(os.devices
                  .OpenDevice("\\\\.\\PhysicalDrive49", os::kGenericRead,
                              os::kFileShareRead | os::kFileShareWrite, &device)
                  .Code(),
              os::kErrorFileNotFound);
}
