// ctest labels: sim
// The machine description refuses mistakes: a misspelt key, a value of the wrong type or one that
// does not fit its field is refused with its JSON path before any machine is built.
#include <gtest/gtest.h>

#include <string>

#include "os/sim/description_schema.h"
#include "os/sim/machine.h"

namespace {

// One description the checker must refuse: its JSON text, the exact path of the offending value,
// and a piece of the error message.
struct Refused {
    // Raw JSON, so backslashes inside keys are JSON escapes: "HKXX\\Foo" is the key HKXX\Foo.
    const char* json;
    // The path joins keys and array indexes with '/'. Keys appear as decoded, with no escaping, so
    // "/registry/HKXX\\Foo" keeps the backslash. "/drives/1/serial" points at the second drive
    // because the empty first drive passes.
    const char* path;
    // Only a fragment, looked for with find, so wording around it may change without breaking the
    // test.
    const char* why;
};

TEST(Description, MistakesAreRefusedWithTheirPath) {
    // Each entry carries one mistake, so the path shows which check fired. The serial case is 21
    // characters against a 20-character field.
    const Refused cases[] = {
        {R"({"drivez": []})", "/drivez", "unknown key \"drivez\""},
        {R"({"drives": [{"serial": "S1", "rotationrate": 1}]})", "/drives/0/rotationrate",
         "unknown key"},
        {R"({"drives": [{}, {"serial": "123456789012345678901"}]})", "/drives/1/serial",
         "21 characters; its field holds 20"},
        {R"({"drives": [{"model": 840}]})", "/drives/0/model", "expected a text"},
        {R"({"drives": [{"rotationRate": 65536}]})", "/drives/0/rotationRate", "does not fit"},
        {R"({"drives": [{"words": {"256": 1}}]})", "/drives/0/words/256", "from 0 to 255"},
        {R"({"windows": {"major": "six"}})", "/windows/major", "expected a whole number"},
        {R"({"windows": {"is64bit": false}})", "/windows/is64bit", "unknown key"},
        {R"({"pci": [{"device": 32}]})", "/pci/0/device", "between 0 and 31"},
        {R"({"cpuid": {"0": [1, 2, 3]}})", "/cpuid/0", "takes 4"},
        {R"({"registry": {"HKXX\\Foo": {}}})", "/registry/HKXX\\Foo", "HKLM or HKCU"},
        {R"({"registry": {"HKLM\\X": {"v": {"type": "REG_DWORD", "data": "abc"}}}})",
         "/registry/HKLM\\X/v/data", "whole number"},
        {R"({"registry": {"HKLM\\X": {"v": {"type": "REG_TEXT", "data": "a"}}}})",
         "/registry/HKLM\\X/v/type", "one of"},
        {R"({"logicalDrives": ["CD"]})", "/logicalDrives/0", "its field holds 1"},
        {R"({"volumes": {"C:": {"disk": 0}}})", "/volumes/C:", "one drive letter"},
        {R"({"programs": {"rstcli": {"reprot": "r.txt"}}})", "/programs/rstcli/reprot",
         "unknown key"},
        {R"({"programs": {"helper.exe": {"durationMs": "soon"}}})",
         "/programs/helper.exe/durationMs", "\"never\""},
        {R"({"processes": [{"pid": 4}]})", "/processes/0", "\"name\" is missing"},
        {R"({"services": {"S": {"state": "paused"}}})", "/services/S/state", "\"running\""},
        {R"({"libraries": {"zorm.dll": {"place": "windows"}}})", "/libraries/zorm.dll/place",
         "\"program\", \"system\""},
        {R"({"faults": [{"argument": "x"}]})", "/faults/0", "\"call\" is missing"},
        {R"({"files": {"C:\\a.txt": {"txt": "x"}}})", "/files/C:\\a.txt/txt", "unknown key"},
    };
    for (const Refused& c : cases) {
        try {
            // Parsing must succeed; only CheckDescription may throw here.
            sim::CheckDescription(nlohmann::json::parse(c.json));
            // Reached only when nothing was thrown. The loop then moves on to the next case.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const sim::DescriptionError& e) {
            // The path must match exactly, while the reason is only searched for in the message.
            EXPECT_EQ(e.Path(), c.path) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

TEST(Description, WhatTheFormatAllowsIsAccepted) {
    // Each entry shows where the format is lenient. Numbers may be given as text ("0x3", "2"),
    // durations may be "never", and a serial of exactly 20 characters fits. Empty and null values
    // pass, the full hive name HKEY_LOCAL_MACHINE is allowed, and a registry value may be given
    // directly instead of as a type/data object.
    const char* accepted[] = {
        R"({})",
        R"({"pci": [{"bus": "0x3", "device": 31, "function": "2", "id": "0x8C028086"}]})",
        R"({"services": {"S": {"state": 4, "stopMs": "never"}}, "pch": {"initial": -1}})",
        R"({"drives": [{"serial": "12345678901234567890", "model": "", "descriptorSerial": null}]})",
        R"({"registry": {"HKEY_LOCAL_MACHINE\\X": {"": "default", "n": 3,
                          "b": {"type": "REG_BINARY", "data": "00ff"},
                          "m": {"type": "REG_MULTI_SZ", "data": ["a", "b"]}}}})",
        R"({"programs": {"rstcli.exe": {"report": "r.txt"}, "x.exe": {"durationMs": "never"}}})",
    };
    for (const char* json : accepted) {
        EXPECT_NO_THROW(sim::CheckDescription(nlohmann::json::parse(json))) << json;
    }
}

// A machine is never built from a refused description.
TEST(Description, LoadingARefusedDescriptionBuildsNoMachine) {
    const std::string root = sim::MakeTemporaryRoot();
    // EXPECT rather than ASSERT, so RemoveTree still runs and the temporary root is removed even
    // when the throw is missing.
    EXPECT_THROW(sim::Machine::FromJsonText(R"({"drivez": []})", root, root),
                 sim::DescriptionError);
    sim::RemoveTree(root);
}

}  // namespace
