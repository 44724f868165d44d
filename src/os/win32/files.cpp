/*
 * Wraps the Windows file, folder and path calls behind the Files interface, turning each failure
 * into a Status from the last error. Whole-file reads and writes go through handles with their own
 * chunk loops. The calls that fill a character buffer share one grow-and-retry helper.
 */
#include <cstdio>

#include "os/win32/parts.h"
#include "os/win32/win32_api.h"

namespace os::win32 {

namespace {

// Writes all bytes to an open file handle.
Status WriteAll(HANDLE file, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t left = content.size() - done;
        // Writes go in pieces of at most 0x100000 bytes (1 MiB), so a 2.5 MiB content takes three
        // calls.
        const DWORD chunk = left > 0x100000 ? 0x100000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(file, content.data() + done, chunk, &written, nullptr)) {
            return LastErrorStatus();
        }
        // A write that succeeds yet moves nothing would loop for ever, so it is reported as a full
        // disk.
        if (written == 0) return Status(ERROR_DISK_FULL);
        done += written;
    }
    return Status();
}

// A text returned by a Win32 call that fills a character buffer and reports its length.
template <typename Call>
std::string BufferText(Call call) {
    // Starts at MAX_PATH + 1 characters. A length of 0 is the call's failure and gives an empty
    // text.
    std::string buffer(MAX_PATH + 1, '\0');
    for (;;) {
        const DWORD length = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        // A length below the buffer size is the text without its NUL, so it fits. Otherwise a
        // reported 300, for example, grows the buffer to 301 and the call is made again.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Too small: the call reported the size it needs (with its NUL).
        buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
}

}  // namespace

Status Win32Files::ReadFile(const std::string& path, std::string* content) {
    // Other handles may read, write or delete the file meanwhile. The whole file is read in 64 KiB
    // pieces until a read returns 0 bytes.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorStatus();
    std::string bytes;
    char chunk[65536];
    Status status;
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &read, nullptr)) {
            status = LastErrorStatus();
            break;
        }
        if (read == 0) break;
        bytes.append(chunk, read);
    }
    CloseHandle(file);
    // The caller's content is replaced only when every read succeeded, and content may be null to
    // test readability alone.
    if (status && content != nullptr) *content = std::move(bytes);
    return status;
}

Status Win32Files::WriteFile(const std::string& path, const std::string& content) {
    // CREATE_ALWAYS truncates an existing file, and no one else may share it while it is written.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorStatus();
    const Status written = WriteAll(file, content);
    const Status closed = StatusOf(CloseHandle(file));
    // A write error wins over a close error, because it is the earlier cause.
    return written ? closed : written;
}

Status Win32Files::AppendFile(const std::string& path, const std::string& content) {
    // OPEN_ALWAYS creates a missing file, and FILE_APPEND_DATA puts every write at its end.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return LastErrorStatus();
    const Status written = WriteAll(file, content);
    const Status closed = StatusOf(CloseHandle(file));
    return written ? closed : written;
}

Status Win32Files::CanOpenForRead(const std::string& path) {
    // The run-time library opens the file with CreateFileA, which leaves the reason.
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return LastErrorStatus();
    std::fclose(file);
    return Status();
}

Status Win32Files::DeleteFile(const std::string& path) {
    return StatusOf(DeleteFileA(path.c_str()));
}

Status Win32Files::ReplaceFile(const std::string& source, const std::string& target) {
    // Moves the source onto the target, replacing a target that exists.
    return StatusOf(MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING));
}

Status Win32Files::CopyFile(const std::string& source, const std::string& target,
                            bool failIfExists) {
    return StatusOf(CopyFileA(source.c_str(), target.c_str(), failIfExists ? TRUE : FALSE));
}

std::uint32_t Win32Files::GetAttributes(const std::string& path) {
    // Gives INVALID_FILE_ATTRIBUTES when the path cannot be queried.
    return GetFileAttributesA(path.c_str());
}

Status Win32Files::SetAttributes(const std::string& path, std::uint32_t attributes) {
    return StatusOf(SetFileAttributesA(path.c_str(), attributes));
}

std::int64_t Win32Files::FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Gives -1 when the path cannot be queried; the high and low halves make the 64-bit size.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                     data.nFileSizeLow);
}

bool Win32Files::AnyMatch(const std::string& pattern) {
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
    // True when at least one entry matches; only the first match is fetched.
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

std::string Win32Files::ModuleFileName() {
    std::string buffer(MAX_PATH + 1, '\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        // GetModuleFileNameA returns the buffer size when the path was cut short, so only a length
        // below it is complete.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        // Truncated: try again with a larger buffer.
        if (buffer.size() >= 32768) return std::string();
        // Sizes run 261, 522, 1044 and so on up to 33408; a name still cut short at that size is
        // returned empty.
        buffer.assign(buffer.size() * 2, '\0');
    }
}

Status Win32Files::SetCurrentDirectory(const std::string& path) {
    return StatusOf(SetCurrentDirectoryA(path.c_str()));
}

std::string Win32Files::CurrentDirectory() {
    return BufferText([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
}

std::string Win32Files::WindowsDirectory() {
    return BufferText([](char* buffer, DWORD size) { return GetWindowsDirectoryA(buffer, size); });
}

std::string Win32Files::SystemDirectory() {
    return BufferText([](char* buffer, DWORD size) { return GetSystemDirectoryA(buffer, size); });
}

Status Win32Files::SpecialFolder(int csidl, std::string* path) {
    char buffer[MAX_PATH + 1] = {};
    // SHGFP_TYPE_CURRENT asks for the folder's current location.
    const HRESULT result = SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
    if (result != S_OK) {
        // The HRESULT carries a Windows error code; S_FALSE and others say the folder is not there.
        return Status(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                 : ERROR_PATH_NOT_FOUND);
    }
    // path may be null to test only that the folder exists.
    if (path != nullptr) *path = buffer;
    return Status();
}

std::string Win32Files::TemporaryDirectory() {
    return BufferText([](char* buffer, DWORD size) { return GetTempPathA(size, buffer); });
}

Status Win32Files::CreateFolder(const std::string& path) {
    return StatusOf(CreateDirectoryA(path.c_str(), nullptr));
}

Status Win32Files::RemoveFolder(const std::string& path) {
    return StatusOf(RemoveDirectoryA(path.c_str()));
}

std::vector<FolderEntry> Win32Files::ListFolder(const std::string& pattern) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
    // A pattern that matches nothing, or fails, gives an empty list.
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        // The name field is a fixed array; it is read up to its NUL and never past its end.
        std::size_t length = 0;
        while (length < sizeof entry.cFileName && entry.cFileName[length] != '\0') ++length;
        entries.push_back(
            FolderEntry{std::string(entry.cFileName, length), entry.dwFileAttributes});
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return entries;
}

}  // namespace os::win32
