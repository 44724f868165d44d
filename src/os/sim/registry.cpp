// The registry with its two views. VOLKIT is a 32-bit program: on a 64-bit machine its opens of
// HKLM\SOFTWARE\... land in HKLM\SOFTWARE\WOW6432Node\... unless it asks for KEY_WOW64_64KEY.
// Opening, creating and deleting keys, reading values and setting and deleting them can be made to
// fail ("faults": RegOpenKeyExA, RegCreateKeyExA, RegDeleteKeyA, RegQueryValueExA, RegSetValueExA,
// RegDeleteValueA); a failing call returns the fault's error and changes nothing.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

#include "os/sim/core.h"
#include "os/sim/parts.h"

namespace sim {

namespace {

// Handles live only in this object's handles_ map, as a logical path plus a view flag, while the
// keys and values live in core_.registry under upper-cased stored paths. HKLM and HKCU need no
// entry, because Lookup resolves them directly.
class SimRegistry : public os::Registry {
  public:
    explicit SimRegistry(Core& core) : core_(core) {}

    os::Status OpenKey(os::HKey parent, const std::string& path, std::uint32_t access,
                       os::HKey* out) override {
        Handle h;
        long result = os::kErrorSuccess;
        const bool child = Child(parent, path, access, &h);
        // A configured fault is checked before anything else, so it wins even over a bad parent
        // handle. It is selected by the full logical path, such as "HKLM\SOFTWARE\Intel", when the
        // parent resolves, and otherwise by the path as passed.
        if (const auto error = core_.Fault("RegOpenKeyExA", child ? h.logical : path)) {
            result = static_cast<long>(*error);
        } else if (!child) {
            result = os::kErrorInvalidHandle;
        } else if (core_.registry.find(UpperText(Stored(h))) == core_.registry.end()) {
            result = os::kErrorFileNotFound;
        } else {
            *out = Add(h);
        }
        // The journal line carries the access mask in hex (access 0x101 gives "0x101") and the
        // result code, and it is written whether the open succeeded or not.
        if (core_.JournalsCall("RegOpenKeyExA")) {
            char mask[16];
            std::snprintf(mask, sizeof mask, "0x%X", static_cast<unsigned>(access));
            core_.RecordCall("RegOpenKeyExA", (h.logical.empty() ? path : h.logical) + " access " +
                                                  mask + " = " + std::to_string(result));
        }
        return os::Status(result);
    }

    // Opening a key that already exists is not journalled; only a key that EnsureKey newly makes
    // is recorded, with its view. Each success returns a fresh handle, even for a key that is
    // already open.
    os::Status CreateKey(os::HKey parent, const std::string& path, std::uint32_t access,
                         os::HKey* out) override {
        Handle h;
        const bool child = Child(parent, path, access, &h);
        if (const auto error = core_.Fault("RegCreateKeyExA", child ? h.logical : path))
            return os::Status(static_cast<long>(*error));
        if (!child) return os::Status(os::kErrorInvalidHandle);
        const std::string stored = Stored(h);
        if (core_.registry.find(UpperText(stored)) == core_.registry.end()) {
            const RegKey& key = core_.EnsureKey(stored);
            core_.Record("registry.create-key", key.path + View(h));
        }
        *out = Add(h);
        return os::Status(os::kErrorSuccess);
    }

    os::Status DeleteKey(os::HKey parent, const std::string& path) override {
        Handle h;
        // An empty path would name the parent itself, so it is treated like a bad handle. Access 0
        // leaves the child in the parent's view.
        const bool child = !path.empty() && Child(parent, path, 0, &h);
        if (const auto error = core_.Fault("RegDeleteKeyA", child ? h.logical : path))
            return os::Status(static_cast<long>(*error));
        if (!child) return os::Status(os::kErrorInvalidHandle);
        const std::string upper = UpperText(Stored(h));
        auto it = core_.registry.find(upper);
        if (it == core_.registry.end()) return os::Status(os::kErrorFileNotFound);
        // A key with subkeys cannot be deleted this way.
        auto sub = core_.registry.lower_bound(upper + "\\");
        if (sub != core_.registry.end() && sub->first.rfind(upper + "\\", 0) == 0)
            return os::Status(os::kErrorAccessDenied);
        core_.Record("registry.delete-key", it->second.path + View(h));
        core_.registry.erase(it);
        return os::Status(os::kErrorSuccess);
    }

    // The two predefined roots are never erased, so they stay usable after a close. Unknown
    // handles give an invalid-handle error, and every close is journalled whatever its result.
    os::Status CloseKey(os::HKey key) override {
        Handle h;
        const bool open = Lookup(key, &h);
        if (open && key != os::kHkeyLocalMachine && key != os::kHkeyCurrentUser)
            handles_.erase(key);
        const long result = open ? os::kErrorSuccess : os::kErrorInvalidHandle;
        core_.RecordCall("RegCloseKey", (open ? h.logical : "key " + std::to_string(key)) + " = " +
                                            std::to_string(result));
        return os::Status(result);
    }

    // Follows the Win32 size protocol. A null data pointer only reports the needed size, and a
    // buffer that is too small gets kErrorMoreData with the needed size. For a 6-byte value with
    // *size 4, *size becomes 6 and nothing is copied, but *type is still filled in.
    os::Status QueryValue(os::HKey key, const std::string& name, std::uint32_t* type,
                          std::uint8_t* data, std::uint32_t* size) override {
        Handle h;
        const bool open = Lookup(key, &h);
        if (const auto error = core_.Fault("RegQueryValueExA", ValueName(open, h, key, name)))
            return os::Status(static_cast<long>(*error));
        if (!open) return os::Status(os::kErrorInvalidHandle);
        auto k = core_.registry.find(UpperText(Stored(h)));
        // A handle can outlive its key when the key is deleted through another handle.
        if (k == core_.registry.end())
            return os::Status(os::kErrorInvalidHandle);  // deleted meanwhile
        auto v = k->second.values.find(UpperText(name));
        if (v == k->second.values.end()) return os::Status(os::kErrorFileNotFound);
        const std::string& bytes = v->second.bytes;
        if (type) *type = v->second.type;
        const auto needed = static_cast<std::uint32_t>(bytes.size());
        if (data == nullptr) {
            if (size) *size = needed;
            return os::Status(os::kErrorSuccess);
        }
        if (size == nullptr) return os::Status(os::kErrorInvalidParameter);
        if (*size < needed) {
            *size = needed;
            return os::Status(os::kErrorMoreData);
        }
        std::memcpy(data, bytes.data(), bytes.size());
        *size = needed;
        return os::Status(os::kErrorSuccess);
    }

    os::Status SetValue(os::HKey key, const std::string& name, std::uint32_t type,
                        const std::uint8_t* data, std::uint32_t size) override {
        Handle h;
        const bool open = Lookup(key, &h);
        if (const auto error = core_.Fault("RegSetValueExA", ValueName(open, h, key, name)))
            return os::Status(static_cast<long>(*error));
        if (!open) return os::Status(os::kErrorInvalidHandle);
        const std::string stored = Stored(h);
        if (core_.registry.find(UpperText(stored)) == core_.registry.end())
            return os::Status(os::kErrorInvalidHandle);
        // A null data pointer with size 0 is allowed and stores an empty value.
        if (data == nullptr && size != 0) return os::Status(os::kErrorInvalidParameter);
        RegValue value;
        value.name = name;
        value.type = type;
        if (size) value.bytes.assign(reinterpret_cast<const char*>(data), size);
        core_.PutValue(stored, value);
        // Tags the newest journal entry, the one left after PutValue's write, with the view the
        // value went through.
        if (!core_.journal.empty()) core_.journal.back().detail += View(h);
        return os::Status(os::kErrorSuccess);
    }

    // Counts only direct subkeys: entries under the prefix that have another backslash after it
    // are skipped. With A\X, A\X\Y and A\Z present, index 0 gives X, 1 gives Z and 2 gives
    // kErrorNoMoreItems. The name is taken from the stored path, so its case is kept. Each call
    // scans from the start again.
    os::Status EnumKey(os::HKey key, std::uint32_t index, std::string* name) override {
        Handle h;
        if (!Lookup(key, &h)) return os::Status(os::kErrorInvalidHandle);
        const std::string prefix = UpperText(Stored(h)) + "\\";
        if (core_.registry.find(prefix.substr(0, prefix.size() - 1)) == core_.registry.end())
            return os::Status(os::kErrorInvalidHandle);  // deleted meanwhile
        // The direct sub-keys, in the order of their upper-cased names.
        std::uint32_t seen = 0;
        for (auto it = core_.registry.lower_bound(prefix);
             it != core_.registry.end() && it->first.rfind(prefix, 0) == 0; ++it) {
            if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
            if (seen++ == index) {
                if (name) *name = it->second.path.substr(it->second.path.find_last_of('\\') + 1);
                return os::Status(os::kErrorSuccess);
            }
        }
        return os::Status(os::kErrorNoMoreItems);
    }

    os::Status EnumValue(os::HKey key, std::uint32_t index, std::string* name, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* size) override {
        Handle h;
        if (!Lookup(key, &h)) return os::Status(os::kErrorInvalidHandle);
        auto k = core_.registry.find(UpperText(Stored(h)));
        if (k == core_.registry.end())
            return os::Status(os::kErrorInvalidHandle);  // deleted meanwhile
        // In the order of the values' upper-cased names.
        if (index >= k->second.values.size()) return os::Status(os::kErrorNoMoreItems);
        // Values are keyed by upper-cased name, so index N is the Nth value in that order. The
        // data then comes through QueryValue, which means its fault and size protocol apply, and
        // *name is already set even if that call fails.
        const RegValue& value = std::next(k->second.values.begin(), index)->second;
        if (name) *name = value.name;
        return QueryValue(key, value.name, type, data, size);
    }

    os::Status DeleteValue(os::HKey key, const std::string& name) override {
        Handle h;
        const bool open = Lookup(key, &h);
        if (const auto error = core_.Fault("RegDeleteValueA", ValueName(open, h, key, name)))
            return os::Status(static_cast<long>(*error));
        if (!open) return os::Status(os::kErrorInvalidHandle);
        auto k = core_.registry.find(UpperText(Stored(h)));
        if (k == core_.registry.end()) return os::Status(os::kErrorInvalidHandle);
        auto v = k->second.values.find(UpperText(name));
        if (v == k->second.values.end()) return os::Status(os::kErrorFileNotFound);
        // The record uses the stored key path and the value's name as it was stored, with
        // "(default)" for the unnamed value.
        core_.Record(
            "registry.delete-value",
            k->second.path + " " + (name.empty() ? "(default)" : v->second.name) + View(h));
        k->second.values.erase(v);
        return os::Status(os::kErrorSuccess);
    }

  private:
    // The path as the program addresses it, root plus normalised subpath, together with the view
    // the handle was opened through. A child inherits its parent's view unless the access flags
    // choose one.
    struct Handle {
        std::string logical;  // "HKLM\\SOFTWARE\\Intel"
        bool view64 = false;
    };

    bool Lookup(os::HKey key, Handle* h) const {
        // The roots start in the 32-bit view, the view of a 32-bit program.
        if (key == os::kHkeyLocalMachine || key == os::kHkeyCurrentUser) {
            h->logical = key == os::kHkeyLocalMachine ? "HKLM" : "HKCU";
            h->view64 = false;
            return true;
        }
        auto it = handles_.find(key);
        if (it == handles_.end()) return false;
        *h = it->second;
        return true;
    }

    // Normalises the subpath by dropping leading, doubled and trailing backslashes, so
    // "\SOFTWARE\\Intel\" becomes "SOFTWARE\Intel". An empty subpath leaves the parent's path.
    // When both view flags are set, the 32-bit flag wins because it is tested last.
    bool Child(os::HKey parent, const std::string& path, std::uint32_t access, Handle* h) const {
        if (!Lookup(parent, h)) return false;
        std::string sub;
        for (char c : path) {
            if (c == '\\' && (sub.empty() || sub.back() == '\\')) continue;
            sub += c;
        }
        while (!sub.empty() && sub.back() == '\\') sub.pop_back();
        if (!sub.empty()) h->logical += "\\" + sub;
        if (access & os::kKeyWow64_64Key) h->view64 = true;
        if (access & os::kKeyWow64_32Key) h->view64 = false;
        return true;
    }

    std::string Stored(const Handle& h) const { return core_.StoredKeyPath(h.logical, h.view64); }

    // A value as a fault may select it: "HKLM\SYSTEM\...\atapi Start".
    static std::string ValueName(bool open, const Handle& h, os::HKey key,
                                 const std::string& name) {
        // For a handle that does not resolve, this gives text such as "key 4104 (default)".
        return (open ? h.logical : "key " + std::to_string(key)) + " " +
               (name.empty() ? "(default)" : name);
    }

    // Compares the stored path under both views. The suffix is empty wherever they map to the same
    // place.
    std::string View(const Handle& h) const {
        // Only where the two views differ (HKLM\SOFTWARE on a 64-bit machine) is the view told.
        if (core_.StoredKeyPath(h.logical, true) == core_.StoredKeyPath(h.logical, false))
            return "";
        return h.view64 ? " [64-bit view]" : " [32-bit view]";
    }

    // Handle numbers start at 0x1004 and step by 4 (0x1004, 0x1008, ...). They are never reused,
    // even after a close.
    os::HKey Add(const Handle& h) {
        next_ += 4;
        handles_[next_] = h;
        return next_;
    }

    Core& core_;
    // Handles opened by the program, keyed by the number returned to it; closing a handle removes
    // its entry.
    std::map<os::HKey, Handle> handles_;
    os::HKey next_ = 0x1000;
};

}  // namespace

// The registry holds a reference to core, so core must outlive it.
std::unique_ptr<os::Registry> MakeRegistry(Core& core) {
    return std::make_unique<SimRegistry>(core);
}

}  // namespace sim
