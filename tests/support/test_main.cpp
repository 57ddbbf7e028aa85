// Test entry point: a headless application (offscreen, C locale, framework in test mode, a
// settings folder of the test program's own, so that no test reads or writes the user's files).
#include "tests/support/headless_app.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
