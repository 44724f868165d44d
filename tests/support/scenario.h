// Scenario tests: a simulated PC built from an examples/ folder (or a bare PC) and a patch, VOLKIT
// run on it, and what it did read back from the journal, the registry and the files.
//
//     Scenario s = Scenario::Of("bare", R"({"registry": {...}})");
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
    // The one way a test builds a simulated PC: a base machine with a JSON merge patch (RFC 7386)
    // applied to its description: an object member replaces or adds, null removes. The base is a
    // folder of examples/ ("default", "raid1_volume", ...), or "bare": a 64-bit Windows 7 SP1 PC
    // with nothing on it. Text files the description names are looked up in the base's folder
    // (examples/default for "bare").
    static Scenario Of(const std::string& base,
                       const nlohmann::json& patch = nlohmann::json::object()) {
        nlohmann::json description = nlohmann::json::object();
        if (base != kBare) {
            std::ifstream in(ExampleDir(base) + "/machine.json", std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            description = nlohmann::json::parse(text.str(), nullptr, true, true);
        }
        description.merge_patch(patch);
        return Scenario(description.dump(), ExampleDir(base == kBare ? "default" : base));
    }
    // The same with the patch as JSON text (comments allowed).
    static Scenario Of(const std::string& base, const std::string& patchText) {
        return Of(base, nlohmann::json::parse(patchText, nullptr, true, true));
    }
    static Scenario Of(const std::string& base, const char* patchText) {
        return Of(base, std::string(patchText));
    }
    static std::string ExampleDir(const std::string& name) {
        return std::string(VOLKIT_SOURCE_DIR) + "/examples/" + name;
    }
    static constexpr const char* kBare = "bare";

    Scenario(Scenario&&) = default;
    ~Scenario() {
        machine_.reset();
        sim::RemoveTree(root_);
    }

    int Run(const std::string& commandLine) {
        return sim::RunProgram(*machine_, commandLine, app::VolkitMain);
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

    // The journal entries of the given kinds, in order, as "kind detail"; a kind that ends in "."
    // stands for every kind that begins with it ("file.").
    std::vector<std::string> Effects(const std::vector<std::string>& kinds) const {
        std::vector<std::string> out;
        for (const sim::JournalEntry& e : machine_->Journal()) {
            for (const std::string& k : kinds) {
                const bool matches =
                    !k.empty() && k.back() == '.' ? e.kind.rfind(k, 0) == 0 : e.kind == k;
                if (matches) {
                    out.push_back(e.kind + " " + e.detail);
                    break;
                }
            }
        }
        return out;
    }
    // VOLKIT's log as the run left it ("" when there is none).
    std::string Log(const std::string& programDirectory = "C:\\VOLKIT") const {
        return File(programDirectory + "\\volkit.log").value_or("");
    }

  private:
    Scenario(const std::string& json, const std::string& machineDir)
        : root_(sim::MakeTemporaryRoot()),
          machine_(sim::Machine::FromJsonText(json, machineDir, root_)) {}

    std::string root_;
    std::unique_ptr<sim::Machine> machine_;
};
