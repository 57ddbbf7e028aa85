// Test entry point: a headless application (offscreen, C locale, framework in test mode, a
// settings folder of the test program's own, so that no test reads or writes the user's files),
// and an empty simulated bench in place of USB and GPIB, so that no test reaches hardware.
#include "instruments/bench.h"
#include "tests/support/case_process.h"
#include "tests/support/headless_app.h"
#include "visa/backend.h"

#include <gtest/gtest.h>
#include <sstream>

int main(int argc, char** argv) {
    HeadlessApp app(argc, argv);
    // A test without a bench of its own (tests/support/simulated_bench.h) finds no instrument.
    visa::setBackends(sim::benchBackends(std::make_shared<sim::Bench>()));
    ::testing::InitGoogleTest(&argc, argv);
    // A modal script that never ran checked nothing: the test that queued it fails.
    fw::ModalDriver::SetUnrunReport([](const fw::ModalDriver& driver) {
        std::ostringstream opened;
        for (int id : driver.opened)
            opened << ' ' << id;
        ADD_FAILURE() << driver.Pending() << " modal script(s) never ran; dialogs run under the driver:"
                      << (driver.opened.empty() ? std::string(" none") : opened.str());
    });
    return testsupport::TestProgramExitStatus(RUN_ALL_TESTS());
}
