// ctest labels: irst
// The installed IRST release read from the registry of simulated 64-bit machines: which view each
// Windows release reads, and which value wins.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "irst/release.h"
#include "run/run_context.h"
#include "support/scenario.h"

namespace {

using Json = nlohmann::json;

// Where the two views of the key stand on a 64-bit machine.
constexpr const char* kKey32 = "HKLM\\SOFTWARE\\WOW6432Node\\Intel\\IRST";
constexpr const char* kKey64 = "HKLM\\SOFTWARE\\Intel\\IRST";

TEST(IrstRelease, DetectionReadsLastKitInstalledThenVersion) {
    struct Case {
        const char* name;
        std::uint8_t osCode;
        bool keyIn32, keyIn64;
        const char* lastKit32;  // in the 32-bit view (nullptr: absent)
        const char* lastKit64;  // in the native view
        const char* version32;
        bool result;
        int release;
    };
    const Case cases[] = {
        {"LastKit148", 20, true, false, "14.8.0.1042", nullptr, nullptr, true, 148},
        {"LastKitOld_Version157", 20, true, false, "9.6.0.1014", nullptr, "15.7.0.1002", true, 157},
        {"LastKit140", 20, true, false, "14.0.0.1095", nullptr, nullptr, true, 0},
        {"NothingRecognised", 20, true, false, "9.6.0.1014", nullptr, "9.5", false, 0},
        {"NoValues", 20, true, false, nullptr, nullptr, nullptr, false, 0},
        {"NoKey", 20, false, false, nullptr, nullptr, nullptr, false, 0},
        // 64-bit Windows 7 and 8.1 read LastKitInstalled from the native view, Version from
        // the 32-bit view.
        {"Win7x64Native", 21, false, true, nullptr, "13.6.0.1002", nullptr, true, 136},
        {"Win81x64Native", 23, false, true, nullptr, "15.5.0.1044", nullptr, true, 155},
        {"Win7x64VersionIn32", 21, true, true, nullptr, "9.6", "15.2.0.1008", true, 152},
        {"Win7x64No32BitKey", 21, false, true, nullptr, "9.6", nullptr, false, 0},
        // 64-bit Windows 10 reads through the 32-bit view only.
        {"Win10x64Reads32", 33, true, true, "14.6.0.1029", "15.7.0.1002", nullptr, true, 146},
        {"Win10x64Only64", 33, false, true, nullptr, "15.7.0.1002", nullptr, false, 0},
    };
    for (const Case& c : cases) {
        Json registry = Json::object();
        if (c.keyIn32) registry[kKey32] = Json::object();
        if (c.keyIn64) registry[kKey64] = Json::object();
        if (c.lastKit32) registry[kKey32]["LastKitInstalled"] = c.lastKit32;
        if (c.lastKit64) registry[kKey64]["LastKitInstalled"] = c.lastKit64;
        if (c.version32) registry[kKey32]["Version"] = c.version32;
        Scenario s = Scenario::Of("bare", Json{{"registry", registry}}.dump());
        run::RunContext ctx(s.Os());
        ctx.osCode = c.osCode;
        ctx.irstRelease = 77;
        EXPECT_EQ(irst::DetectIrstRelease(ctx), c.result) << c.name;
        EXPECT_EQ(ctx.irstRelease, c.release) << c.name;
    }
}

TEST(IrstRelease, ValueLongerThanTwoHundredBytesCountsAsAbsent) {
    const Json machine = {{"registry",
                           {{kKey32,
                             {{"LastKitInstalled", "15.7.0.1002" + std::string(195, ' ')},
                              {"Version", "14.5.0.1034"}}}}}};
    Scenario s = Scenario::Of("bare", machine.dump());
    run::RunContext ctx(s.Os());
    EXPECT_TRUE(irst::DetectIrstRelease(ctx));
    EXPECT_EQ(ctx.irstRelease, 145);
}

}  // namespace
