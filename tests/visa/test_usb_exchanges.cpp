// The table of USB exchanges (tests/support/usb_exchanges.h) over the stand-in of the kernel
// driver. The USB test guest runs the same table over the kernel's own driver.
#include <gtest/gtest.h>

#include "tests/support/usb_exchanges.h"
#include "visa/sim_control.h"

namespace {

class UsbExchangesOverTheStandIn : public ::testing::TestWithParam<std::size_t> {
protected:
    ~UsbExchangesOverTheStandIn() override { visa::resetForTests(); }
};

TEST_P(UsbExchangesOverTheStandIn, Case) {
    const usbexchanges::ExchangeCase& c = usbexchanges::exchangeCases().at(GetParam());
    SCOPED_TRACE(c.name);
    auto bench = usbexchanges::makeStandInBench();
    usbexchanges::runExchangeCase(c, *bench);
}

INSTANTIATE_TEST_SUITE_P(Table, UsbExchangesOverTheStandIn,
                         ::testing::Range<std::size_t>(0, usbexchanges::exchangeCases().size()));

} // namespace
