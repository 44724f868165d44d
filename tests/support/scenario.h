// Scenario tests: a simulated PC built from inline JSON or an examples/ folder, VOLKIT run on it
// once, and what it did read back from the journal, the registry and the files.
//
//     Scenario s(R"({"registry": {...}})");
//     EXPECT_EQ(s.Run("-func7"), 0);
//     EXPECT_EQ(s.RegistryText("HKLM\\SOFTWARE\\WOW6432Node\\...\\RunOnce", "TIDAL"), "...");
//
// Tests of single routines build a RunContext on s.Os() and call the routine directly.
#pragma once

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/volkit_app.h"
#include "os/sim/machine.h"

class Scenario {
  public:
    // A machine from inline JSON; named text files are looked up in machineDir (default:
    // examples/default).
    explicit Scenario(const std::string& json, const std::string& machineDir = DefaultDir())
        : root_(sim::MakeTemporaryRoot()),
          machine_(sim::Machine::FromJsonText(json, machineDir, root_)) {}

    // A machine from a folder under examples/.
    static Scenario FromExample(const std::string& name) {
        return Scenario(ExampleTag{}, ExampleDir(name));
    }
    // A machine from a folder under examples/ with a JSON merge patch (RFC 7386) applied to its
    // description: an object member replaces or adds, null removes.
    static Scenario FromExample(const std::string& name, const nlohmann::json& patch) {
        std::ifstream in(ExampleDir(name) + "/machine.json", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        nlohmann::json description = nlohmann::json::parse(text.str(), nullptr, true, true);
        description.merge_patch(patch);
        return Scenario(description.dump(), ExampleDir(name));
    }
    static std::string ExampleDir(const std::string& name) {
        return std::string(VOLKIT_SOURCE_DIR) + "/examples/" + name;
    }

    Scenario(Scenario&&) = default;
    ~Scenario() {
        machine_.reset();
        sim::RemoveTree(root_);
    }

    static std::string DefaultDir() { return std::string(VOLKIT_SOURCE_DIR) + "/examples/default"; }

    int Run(const std::string& commandLine) {
        return sim::RunProgram(*machine_, commandLine, VolkitMain);
    }

    sim::Machine& Machine() { return *machine_; }
    os::Os& Os() { return machine_->Os(); }

    // The details of the journal entries of one kind, in order.
    std::vector<std::string> Journal(const std::string& kind) const {
        std::vector<std::string> out;
        for (const sim::JournalEntry& e : machine_->JournalOf(kind)) out.push_back(e.detail);
        return out;
    }
    std::string JournalText() const { return machine_->JournalText(); }
    // The calls of one Win32 function that the machine journals ("journalCalls"), in order,
    // without the function's name: Calls("RegCloseKey") gives {"HKLM = 0", ...}.
    std::vector<std::string> Calls(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& call : Journal("call")) {
            if (call.rfind(function + " ", 0) == 0) out.push_back(call.substr(function.size() + 1));
        }
        return out;
    }

    std::optional<std::string> RegistryText(const std::string& key, const std::string& name) const {
        auto v = machine_->RegistryValue(key, name);
        if (!v) return std::nullopt;
        return v->Text();
    }
    std::optional<std::uint32_t> RegistryDword(const std::string& key,
                                               const std::string& name) const {
        auto v = machine_->RegistryValue(key, name);
        if (!v) return std::nullopt;
        return v->Dword();
    }
    std::optional<std::string> File(const std::string& windowsPath) const {
        return machine_->ReadFile(windowsPath);
    }

  private:
    struct ExampleTag {};
    Scenario(ExampleTag, const std::string& dir)
        : root_(sim::MakeTemporaryRoot()), machine_(sim::Machine::Load(dir, root_)) {}

    std::string root_;
    std::unique_ptr<sim::Machine> machine_;
};
