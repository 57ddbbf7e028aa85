// Simulated benches: attaching instruments, resource strings, the FERRODESK_SIM syntax.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "instruments/bench.h"

using sim::Bench;
using sim::Model;

// The demo bench holds three meters in a fixed order: the first two attach by USB, so their
// resource names carry their serials, and the third by GPIB at address 22.
TEST(SimBench, DemoBench) {
    auto bench = Bench::demo();
    ASSERT_EQ(bench->size(), 3u);
    EXPECT_EQ(bench->meter(0)->model(), Model::T8110A);
    EXPECT_EQ(bench->meter(1)->model(), Model::T8100A);
    EXPECT_EQ(bench->meter(2)->model(), Model::T8111A);
    const auto& a = bench->attachments();
    EXPECT_EQ(a[0].resourceName(), "USB0::0x2F7A::0x0E5A::" + a[0].meter->serial() + "::INSTR");
    EXPECT_EQ(a[1].resourceName(), "USB0::0x2F7A::0x0E51::" + a[1].meter->serial() + "::INSTR");
    EXPECT_EQ(a[2].resourceName(), "GPIB0::22::INSTR");
    EXPECT_NE(a[0].meter->serial(), a[1].meter->serial());
    // Lookup by resource name ignores case and yields null for a name that no attachment has.
    EXPECT_EQ(bench->find("gpib0::22::instr"), a[2].meter);
    EXPECT_EQ(bench->find("GPIB0::23::INSTR"), nullptr);
    // Every instrument shares the bench's clock.
    EXPECT_EQ(a[0].meter->clock(), bench->clock());
    // The T8100A carries a 10-channel scanner card.
    EXPECT_EQ(a[0].meter->scannerCard().channels(), 0);
    EXPECT_EQ(a[1].meter->scannerCard().channels(), 10);
    EXPECT_EQ(a[2].meter->scannerCard().channels(), 0);
}

// Serials are generated over 2000 USB additions cycling through the first three Model values; an
// explicit serial holding a model number or the separator "::" throws invalid_argument.
TEST(SimBench, SerialsNeverHoldModelNumbers) {
    Bench bench;
    for (int i = 0; i < 2000; ++i) {
        auto m = bench.addUsb(static_cast<Model>(i % 3));
        for (const char* number : {"8100", "8110", "8111", "8120"})
            ASSERT_EQ(m->serial().find(number), std::string::npos) << m->serial();
    }
    EXPECT_THROW(bench.addUsb(Model::T8110A, "X8110"), std::invalid_argument);
    EXPECT_THROW(bench.addUsb(Model::T8110A, "A::B"), std::invalid_argument);
    EXPECT_FALSE(Bench::validSerial(""));
    EXPECT_TRUE(Bench::validSerial("TB30007"));
}

// Custom IDs are accepted for a T8120 but refused for a T8100A, and the T8120's default pair is
// refused for a T8110A.
TEST(SimBench, UsbIdsAndGpibAddresses) {
    Bench bench;
    EXPECT_THROW(bench.addUsb(Model::T8110A, "", 0x6D24, 0x8120), std::invalid_argument);
    EXPECT_THROW(bench.addUsb(Model::T8100A, "", 0xAABB, 0xCCDD), std::invalid_argument);
    auto t8120 = bench.addUsb(Model::T8120, "LAB7", 0xAABB, 0xCCDD);
    EXPECT_EQ(bench.attachments().back().resourceName(), "USB0::0xAABB::0xCCDD::LAB7::INSTR");
    bench.addUsb(Model::T8120, "LAB8");
    EXPECT_EQ(bench.attachments().back().resourceName(), "USB0::0x6D24::0x8120::LAB8::INSTR");
    bench.addUsb(Model::T8111A, "C1");
    EXPECT_EQ(bench.attachments().back().resourceName(), "USB0::0x2F7A::0x0E5B::C1::INSTR");
    bench.addGpib(Model::T8100A, 5);
    EXPECT_EQ(bench.attachments().back().resourceName(), "GPIB0::5::INSTR");
    // An address already taken on the same board is refused, as are 0 and 31; the same address on
    // board 1 is accepted and names GPIB1.
    EXPECT_THROW(bench.addGpib(Model::T8100A, 5), std::invalid_argument);
    EXPECT_THROW(bench.addGpib(Model::T8100A, 0), std::invalid_argument);
    EXPECT_THROW(bench.addGpib(Model::T8100A, 31), std::invalid_argument);
    bench.addGpib(Model::T8100A, 5, 1);
    EXPECT_EQ(bench.attachments().back().resourceName(), "GPIB1::5::INSTR");
    (void)t8120;
}

// Items are comma-separated: a model in any case, or its bare number as with 8111, an optional
// @usb or @gpib part and /-separated options; " Demo " gives a three-meter bench.
TEST(SimBench, DescriptionSyntax) {
    auto demo = Bench::fromDescription(" Demo ");
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->size(), 3u);

    std::string error;
    auto bench = Bench::fromDescription("T8120@usb:0xAABB:0xCCDD/sn=LAB7, t8110a@gpib:9/silent=3, "
                                        "8111@gpib1:30/lost=5/seed=42, T8100A/fw=9.99/overlong,"
                                        "T8110A@usb/garbage/capext",
                                        &error);
    ASSERT_TRUE(bench) << error;
    ASSERT_EQ(bench->size(), 5u);
    const auto& a = bench->attachments();
    EXPECT_EQ(a[0].resourceName(), "USB0::0xAABB::0xCCDD::LAB7::INSTR");
    EXPECT_EQ(a[1].resourceName(), "GPIB0::9::INSTR");
    // silent=3 sets both the fault kind and its afterExchanges count.
    EXPECT_EQ(a[1].meter->fault().kind, sim::FaultKind::Silent);
    EXPECT_EQ(a[1].meter->fault().afterExchanges, 3);
    EXPECT_EQ(a[2].resourceName(), "GPIB1::30::INSTR");
    EXPECT_EQ(a[2].meter->model(), Model::T8111A);
    EXPECT_EQ(a[2].meter->fault().kind, sim::FaultKind::Lost);
    // fw= replaces the firmware, and the identification still starts with the maker and model; a
    // bare option such as overlong selects a fault.
    EXPECT_EQ(a[3].meter->identification().substr(0, 15), "Tessivo,T8100A,");
    EXPECT_EQ(a[3].meter->firmware(), "9.99");
    EXPECT_EQ(a[3].meter->fault().kind, sim::FaultKind::Overlong);
    EXPECT_EQ(a[4].meter->fault().kind, sim::FaultKind::Garbage);
    // capext makes the largest capacitance range 0.01.
    EXPECT_EQ(a[4].meter->ranges(sim::Quantity::Capacitance).back(), 0.01);

    // Each must fail with a non-empty error: an unknown model, the T8120's IDs on a T8110A, a
    // missing or out-of-range GPIB address, an unknown bus, a model number in the serial, an
    // unknown option, lost without a count, a duplicate address and a non-hex ID.
    for (const char* bad : {"T9000", "T8110A@usb:0x6D24:0x8120", "T8110A@gpib", "T8110A@gpib:31",
                            "T8110A@gpib:0", "T8110A@serial", "T8110A/sn=AB8120", "T8110A/bogus",
                            "T8110A/lost", "T8110A@gpib:5,T8100A@gpib:5", "T8110A@usb:0xZZ:0x1"}) {
        error.clear();
        EXPECT_FALSE(Bench::fromDescription(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Empty items are skipped; an empty text is an empty bench.
    auto empty = Bench::fromDescription(",,");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 0u);
}

TEST(SimBench, ScannerCardOption) {
    std::string error;
    // The option name is matched in any case and combines with @gpib and seed; a bare 8100 gets no
    // card.
    auto bench = Bench::fromDescription("T8100A/scan=20, t8100a@gpib:3/Scan=10/seed=5, 8100", &error);
    ASSERT_TRUE(bench) << error;
    ASSERT_EQ(bench->size(), 3u);
    EXPECT_EQ(bench->meter(0)->scannerCard().channels(), 20);
    EXPECT_EQ(bench->meter(1)->scannerCard().channels(), 10);
    EXPECT_EQ(bench->meter(2)->scannerCard().channels(), 0);
    // The card's inputs follow the seed option like the meter's own.
    auto again = Bench::fromDescription("T8100A@gpib:3/seed=5/scan=10");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->meter(0)->scannerCard().input(4, sim::ScanFunction::Resistance2W),
              bench->meter(1)->scannerCard().input(4, sim::ScanFunction::Resistance2W));

    // Cards are refused on the other models, and on a T8100A for 12, 0 or a missing value.
    for (const char* bad : {"T8110A/scan=10", "T8120/scan=20", "T8111A/scan=10", "T8100A/scan=12",
                            "T8100A/scan", "T8100A/scan=", "T8100A/scan=0"}) {
        error.clear();
        EXPECT_FALSE(Bench::fromDescription(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}
