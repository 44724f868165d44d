// Files and folders: real files under the host root (drive C: is <root>/C), reached through
// case-insensitive Windows paths. Writing, appending, moving, copying and deleting files can be
// made to fail ("faults": WriteFile, MoveFileExA, CopyFileA, DeleteFileA). A failing write is what
// a full disk leaves: the file created or emptied (appended to) with the first half of the bytes;
// the other calls fail without any effect.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "common/text.h"
#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace fs = std::filesystem;

namespace sim {

// Presents the host folder tree as Windows files. Each path goes through the core's FullPath for
// its Windows form and Resolve for its host path, and host failures are mapped to Windows error
// codes. Changing calls check the core's faults first, then act on the host and journal the
// change. Attributes and torn marks live in core maps keyed by upper-cased full path and follow a
// file when it is moved, copied or deleted. A write to a configured path holds the file against
// reads until the core's clock passes the hold, and WildcardMatch filters folder listings.
bool WildcardMatch(const std::string& pattern, const std::string& name) {
    // "*.*" matches every name, with or without a dot, as FindFirstFile does.
    std::string p = pattern;
    // For example, "log*.*" becomes "log*", which matches both "log" and "log.txt".
    if (p.size() >= 3 && p.compare(p.size() - 3, 3, "*.*") == 0) p.resize(p.size() - 2);
    // Iterative matcher with one backtracking point: linear in practice, never recursive.
    std::size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    while (ni < name.size()) {
        // '?' takes exactly one character, and letters compare without regard to case.
        if (pi < p.size() && (p[pi] == '?' || same(p[pi], name[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == '*') {
            // The star's position and the name index where it began matching are kept as the
            // single backtracking point.
            star = pi++;
            mark = ni;
        } else if (star != std::string::npos) {
            // On a mismatch the last star absorbs one more character and matching resumes after
            // it. "*b" against "abb" first matches the middle b and fails at the last, then lets
            // the star take "ab" and succeeds.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Leftover stars match nothing, so "abc*" matches "abc".
    return pi == p.size();
}

namespace {

constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kArchive = 0x20;

class SimFiles : public os::Files {
  public:
    // Paths that FullPath rejects are skipped; hold times are keyed by the upper-cased full path.
    explicit SimFiles(Core& core) : core_(core) {
        // "heldAfterWrite": {"C:\\Windows\\cli.bat": 500}: a file that another program (a
        // virus scanner) holds for the given time after each write, so that it cannot be opened
        // for reading meanwhile.
        for (const auto& [path, ms] : core.Described().heldAfterWrite) {
            const auto full = core.FullPath(path);
            if (full) holdMs_[UpperText(*full)] = ms;
        }
    }

    os::Status ReadFile(const std::string& path, std::string* content) override {
        // A held file fails with a sharing violation before its existence is checked.
        if (Held(path)) return os::Status(os::kErrorSharingViolation);
        if (!core_.ReadFile(path, content)) return Missing(path);
        return os::Status();
    }

    os::Status WriteFile(const std::string& path, const std::string& content) override {
        // The fault is checked before any write; a faulted write may still leave half the content
        // behind.
        if (const auto error = FailedWrite(path, content, false)) return os::Status(*error);
        const os::Status written = Written(path, Write(path, content, false));
        // Only a full, successful write clears the torn mark; an append leaves it as it was.
        if (written) Torn(path, false);
        return written;
    }

    os::Status AppendFile(const std::string& path, const std::string& content) override {
        if (const auto error = FailedWrite(path, content, true)) return os::Status(*error);
        return Written(path, Write(path, content, true));
    }

    os::Status CanOpenForRead(const std::string& path) override {
        if (Held(path)) return os::Status(os::kErrorSharingViolation);
        return core_.FileExists(path) ? os::Status() : Missing(path);
    }

    os::Status DeleteFile(const std::string& path) override {
        const auto full = core_.FullPath(path);
        // The fault is consulted before the file is looked for, with the full path when it
        // resolves, so a faulted delete of a missing file reports the fault's error.
        if (const auto error = core_.Fault("DeleteFileA", full.value_or(path)))
            return os::Status(*error);
        if (!full || !core_.FileExists(path)) return Missing(path);
        // The read-only bit comes from the attributes kept in the core, not from the host file.
        if (Attributes(*full) & kReadOnly) return os::Status(os::kErrorAccessDenied);
        std::error_code ec;
        if (!fs::remove(*core_.Resolve(path), ec)) return os::Status(os::kErrorAccessDenied);
        // Attributes and torn mark go with the file, so a new file at the same path starts untorn
        // with the default archive attribute.
        core_.fileAttributes.erase(UpperText(*full));
        core_.tornFiles.erase(UpperText(*full));
        core_.Record("file.delete", *full);
        return os::Status();
    }

    os::Status ReplaceFile(const std::string& source, const std::string& target) override {
        const auto from = core_.FullPath(source);
        const auto to = core_.FullPath(target);
        // The fault's argument takes the form "FROM -> TO", with full paths where they resolve.
        if (const auto error =
                core_.Fault("MoveFileExA", from.value_or(source) + " -> " + to.value_or(target)))
            return os::Status(*error);
        std::error_code ec;
        if (!from || !core_.FileExists(source)) return Missing(source);
        if (!to) return os::Status(os::kErrorInvalidName);
        const fs::path hostTo = *core_.Resolve(target);
        // Checks run in order: a folder as target is refused, a missing target folder gives path
        // not found, and an existing read-only target is refused. Any other existing target is
        // replaced by the rename.
        if (fs::is_directory(hostTo, ec)) return os::Status(os::kErrorAccessDenied);
        if (!fs::is_directory(hostTo.parent_path(), ec)) return os::Status(os::kErrorPathNotFound);
        if (fs::exists(hostTo, ec) && (Attributes(*to) & kReadOnly))
            return os::Status(os::kErrorAccessDenied);
        fs::rename(*core_.Resolve(source), hostTo, ec);
        if (ec) return os::Status(os::kErrorAccessDenied);
        // The target's old attributes are dropped first, then the source's torn mark and
        // attributes move to the target's key.
        core_.fileAttributes.erase(UpperText(*to));
        const bool torn = core_.tornFiles.erase(UpperText(*from)) > 0;
        Torn(*to, torn);
        // Extracting the map node and changing its key moves the entry without copying its value.
        auto attr = core_.fileAttributes.extract(UpperText(*from));
        if (attr) {
            attr.key() = UpperText(*to);
            core_.fileAttributes.insert(std::move(attr));
        }
        core_.Record("file.move", *from + " -> " + *to);
        return os::Status();
    }

    os::Status CopyFile(const std::string& source, const std::string& target,
                        bool failIfExists) override {
        const auto to = core_.FullPath(target);
        if (const auto error = core_.Fault("CopyFileA", core_.FullPath(source).value_or(source) +
                                                            " -> " + to.value_or(target)))
            return os::Status(*error);
        std::string content;
        if (!core_.ReadFile(source, &content)) return Missing(source);
        if (!to) return os::Status(os::kErrorInvalidName);
        std::error_code ec;
        const fs::path hostTo = *core_.Resolve(target);
        // Without failIfExists an existing target is overwritten.
        if (fs::exists(hostTo, ec) && failIfExists) return os::Status(os::kErrorFileExists);
        const std::size_t before = core_.journal.size();
        const os::Status written = Write(target, content, false);
        if (!written) return written;
        // Whatever the inner write appended to the journal is cut off, so the copy shows up as one
        // file.copy entry.
        core_.journal.resize(before);
        // The copy inherits the source's torn mark.
        Torn(*to, core_.tornFiles.count(UpperText(*core_.FullPath(source))) > 0);
        core_.Record("file.copy", *core_.FullPath(source) + " -> " + *to);
        return os::Status();
    }

    std::uint32_t GetAttributes(const std::string& path) override {
        const auto full = core_.FullPath(path);
        const auto host = core_.Resolve(path);
        std::error_code ec;
        // A missing path or one that does not map gives INVALID_FILE_ATTRIBUTES; a folder reports
        // only the directory bit.
        if (!full || !host || !fs::exists(*host, ec)) return os::kInvalidFileAttributes;
        if (fs::is_directory(*host, ec)) return os::kFileAttributeDirectory;
        return Attributes(*full);
    }

    os::Status SetAttributes(const std::string& path, std::uint32_t attributes) override {
        const auto full = core_.FullPath(path);
        if (!full || !core_.FileExists(path)) return Missing(path);
        // Any value is stored as given and journaled in hex, so 1 shows as "0x1".
        core_.fileAttributes[UpperText(*full)] = attributes;
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%X", attributes);
        core_.Record("file.attributes", *full + " = " + hex);
        return os::Status();
    }

    std::int64_t FileSize(const std::string& path) override {
        const auto host = core_.Resolve(path);
        std::error_code ec;
        // Folders and missing paths give -1.
        if (!host || !fs::is_regular_file(*host, ec)) return -1;
        const auto size = fs::file_size(*host, ec);
        return ec ? -1 : static_cast<std::int64_t>(size);
    }

    bool AnyMatch(const std::string& pattern) override {
        // FindFirstFileA finds something when the folder lists an entry that matches.
        const bool found = !ListFolder(pattern).empty();
        core_.RecordCall("FindFirstFileA", pattern + (found ? " = found" : " = none"));
        return found;
    }

    std::string ModuleFileName() override { return core_.programPath; }

    os::Status SetCurrentDirectory(const std::string& path) override {
        const auto full = core_.FullPath(path);
        const auto host = core_.Resolve(path);
        std::error_code ec;
        if (!full || !host) return os::Status(os::kErrorInvalidName);
        if (!fs::exists(*host, ec)) return os::Status(os::kErrorFileNotFound);
        if (!fs::is_directory(*host, ec)) return os::Status(os::kErrorDirectory);
        // The current directory is kept in its full Windows form.
        core_.currentDirectory = *full;
        return os::Status();
    }

    std::string CurrentDirectory() override { return core_.currentDirectory; }
    std::string WindowsDirectory() override { return core_.windowsDirectory; }
    std::string SystemDirectory() override { return core_.systemDirectory; }

    os::Status SpecialFolder(int csidl, std::string* path) override {
        // Only the program-files and startup folders are known; any other CSIDL fails and leaves
        // *path untouched.
        if (csidl == os::kCsidlProgramFiles) {
            *path = core_.Described().paths.programFiles;
        } else if (csidl == os::kCsidlStartup) {
            *path = core_.Described().paths.startup;
        } else {
            return os::Status(os::kErrorPathNotFound);
        }
        return os::Status();
    }

    // A trailing backslash is added, as GetTempPath returns one.
    std::string TemporaryDirectory() override { return core_.TemporaryDirectory() + "\\"; }

    os::Status CreateFolder(const std::string& path) override {
        const auto full = core_.FullPath(path);
        const auto host = core_.Resolve(path);
        std::error_code ec;
        if (!full || !host) return os::Status(os::kErrorInvalidName);
        // An existing path is reported before a missing parent, and only one folder level is
        // created.
        if (fs::exists(*host, ec)) return os::Status(os::kErrorAlreadyExists);
        if (!fs::is_directory(host->parent_path(), ec)) return os::Status(os::kErrorPathNotFound);
        if (!fs::create_directory(*host, ec)) return os::Status(os::kErrorAccessDenied);
        core_.Record("folder.create", *full);
        return os::Status();
    }

    os::Status RemoveFolder(const std::string& path) override {
        const auto full = core_.FullPath(path);
        const auto host = core_.Resolve(path);
        std::error_code ec;
        if (!full || !host) return os::Status(os::kErrorInvalidName);
        if (!fs::exists(*host, ec)) return os::Status(os::kErrorFileNotFound);
        if (!fs::is_directory(*host, ec)) return os::Status(os::kErrorDirectory);
        // Only an empty folder can be removed.
        if (!fs::is_empty(*host, ec)) return os::Status(os::kErrorDirNotEmpty);
        if (!fs::remove(*host, ec)) return os::Status(os::kErrorAccessDenied);
        core_.Record("folder.remove", *full);
        return os::Status();
    }

    std::vector<os::FolderEntry> ListFolder(const std::string& pattern) override {
        std::vector<os::FolderEntry> entries;
        std::string p = pattern;
        // Forward slashes become backslashes so that the last separator splits the folder from the
        // name.
        for (char& c : p)
            if (c == '/') c = '\\';
        const std::size_t slash = p.find_last_of('\\');
        // Without a separator the folder is ".", resolved like any other relative path. The folder
        // keeps its trailing backslash so that dir + file forms a path.
        const std::string dir = slash == std::string::npos ? "." : p.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
        const auto host = core_.Resolve(dir);
        std::error_code ec;
        // A pattern ending in a separator has an empty name and lists nothing, as does a folder
        // that is missing or is not a folder.
        if (name.empty() || !host || !fs::is_directory(*host, ec)) return entries;
        // A folder's listing begins with "." and "..".
        for (const char* dots : {".", ".."})
            if (WildcardMatch(name, dots))
                entries.push_back(os::FolderEntry{dots, os::kFileAttributeDirectory});
        // Entries after the dots follow the host iterator's order, which the library leaves
        // unspecified.
        for (const auto& entry : fs::directory_iterator(*host, ec)) {
            const std::string file = entry.path().filename().string();
            if (!WildcardMatch(name, file)) continue;
            // Files take their attributes from the core through the Windows path dir + file, with
            // archive when none were set.
            entries.push_back(os::FolderEntry{file, entry.is_directory(ec)
                                                        ? os::kFileAttributeDirectory
                                                        : Attributes(*core_.FullPath(dir + file))});
        }
        return entries;
    }

  private:
    // A write that a fault makes fail: as on a full disk, the file is created or emptied (or
    // appended to) with the first half of the bytes, and the call reports the fault's error.
    std::optional<std::uint32_t> FailedWrite(const std::string& path, const std::string& content,
                                             bool append) {
        const auto full = core_.FullPath(path);
        // The fault is checked with the full path when it resolves.
        const auto error = core_.Fault("WriteFile", full.value_or(path));
        if (!error) return std::nullopt;
        // A 10-byte content leaves 5 bytes; the file is marked torn only when that partial write
        // went through.
        if (core_.WriteFile(path, content.substr(0, content.size() / 2), append)) Torn(path, true);
        return error;
    }

    // A write through the machine, with the reason when it cannot be made.
    os::Status Write(const std::string& path, const std::string& content, bool append) {
        // The causes are looked into only after the core's write fails.
        if (core_.WriteFile(path, content, append)) return os::Status();
        const auto full = core_.FullPath(path);
        const auto host = core_.Resolve(path);
        std::error_code ec;
        if (!full || !host) return os::Status(os::kErrorInvalidName);
        if (!fs::is_directory(host->parent_path(), ec)) return os::Status(os::kErrorPathNotFound);
        return os::Status(os::kErrorAccessDenied);  // a folder, or a read-only file
    }

    // Why a file cannot be opened: its folder or itself is not there.
    os::Status Missing(const std::string& path) const {
        // Causes are tried in order: a path that does not map, a missing parent folder, a path
        // that is a folder, and otherwise a missing file.
        const auto host = core_.Resolve(path);
        std::error_code ec;
        if (!host) return os::Status(os::kErrorInvalidName);
        if (!fs::is_directory(host->parent_path(), ec)) return os::Status(os::kErrorPathNotFound);
        if (fs::is_directory(*host, ec)) return os::Status(os::kErrorAccessDenied);
        return os::Status(os::kErrorFileNotFound);
    }

    // Marks or clears the torn state under the upper-cased full path; a path that does not map is
    // ignored.
    void Torn(const std::string& path, bool torn) {
        const auto full = core_.FullPath(path);
        if (!full) return;
        if (torn) {
            core_.tornFiles.insert(UpperText(*full));
        } else {
            core_.tornFiles.erase(UpperText(*full));
        }
    }

    // After a write of a held file, it stays held until its time has passed.
    os::Status Written(const std::string& path, os::Status written) {
        const auto full = core_.FullPath(path);
        if (!written || !full) return written;
        auto hold = holdMs_.find(UpperText(*full));
        // Each write restarts the hold from the current virtual time: a 500 ms hold written at
        // 1000 refuses reads until 1500.
        if (hold != holdMs_.end()) heldUntil_[hold->first] = core_.Now() + hold->second;
        return written;
    }
    bool Held(const std::string& path) const {
        const auto full = core_.FullPath(path);
        if (!full) return false;
        auto held = heldUntil_.find(UpperText(*full));
        // The comparison is strict, so at exactly 1500 the file can be read again.
        return held != heldUntil_.end() && core_.Now() < held->second;
    }

    std::uint32_t Attributes(const std::string& full) const {
        auto it = core_.fileAttributes.find(UpperText(full));
        // A file never given attributes reports the archive bit, 0x20.
        return it == core_.fileAttributes.end() ? kArchive : it->second;
    }

    Core& core_;
    std::map<std::string, std::uint64_t> holdMs_;     // by upper-cased full path
    std::map<std::string, std::uint64_t> heldUntil_;  // virtual time the hold ends
};

}  // namespace

std::unique_ptr<os::Files> MakeFiles(Core& core) {
    return std::make_unique<SimFiles>(core);
}

}  // namespace sim
