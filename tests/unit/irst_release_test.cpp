// ctest labels: irst
// The IRST release tables; reading the installed release from the registry is tested on
// simulated machines (tests/scenario/irst_release_detection_test.cpp).
#include <gtest/gtest.h>

#include "irst/release.h"

namespace {

TEST(IrstRelease, RecognitionClassificationAndTool) {
    struct Case {
        const char* version;
        bool recognised;
        int release;
        unsigned resource;
    };
    const Case cases[] = {
        {"11.5.0.1207", true, 2, 133},
        {"11.6.0.1030", true, 1, 0},
        {"12.0.0.1083", true, 120, 0},
        {"12.6.0.1033", true, 126, 0},
        {"12.8.0.1016", true, 128, 0},
        {"13.0.0.1098", true, 130, 0},
        {"13.1.0.1058", true, 131, 0},
        {"13.6.0.1002", true, 136, 140},
        {"14.5.0.1034", true, 145, 142},
        {"14.6.0.1029", true, 146, 143},
        {"14.8.0.1042", true, 148, 145},
        {"15.2.0.1008", true, 152, 146},
        {"15.5.0.1044", true, 155, 147},
        {"15.7.0.1002", true, 157, 148},
        // Recognised releases without a row: code 0, no tool.
        {"10.5.0.1026", true, 0, 0},
        {"10.6.0.1002", true, 0, 0},
        {"11.0.0.1032", true, 0, 0},
        {"11.1.0.1006", true, 0, 0},
        {"14.0.0.1095", true, 0, 0},
        // Substring anywhere; the first row of the table wins.
        {"v15.7.0.1002", true, 157, 148},
        {"14.8.11.6.1", true, 1, 0},
        {"11.5.11.6.", true, 1, 0},
        // Not recognised.
        {"9.6.0.1014", false, 0, 0},
        {"15.7", false, 0, 0},
        {"15,7,0,1002", false, 0, 0},
        {"", false, 0, 0},
        {"16.0.0.1", false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(irst::IsRecognisedRelease(c.version), c.recognised) << c.version;
        EXPECT_EQ(irst::ClassifyRelease(c.version), c.release) << c.version;
        EXPECT_EQ(irst::RstcliResourceId(irst::ClassifyRelease(c.version)), c.resource)
            << c.version;
    }
}

}  // namespace
