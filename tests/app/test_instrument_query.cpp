// The window's query routine and the display names of the instruments.
#include "app/window_ids.h"
#include "core/instrument_naming.h"
#include "tests/app/app_fixture.h"

#include <gtest/gtest.h>

namespace {

using sim::Model;

TEST(DescribeInstrumentTest, NamesAnInstrumentFromItsIdentificationAndResource) {
    const struct {
        const char* idn;
        const char* resource;
        const char* name;
    } cases[] = {
        {"Tessivo,T8100A,AB123,1.02", "USB0::0x2F7A::0x0E51::AB123::INSTR", "T8100A-USBTMC-AB123"},
        {"Tessivo,T8100A,AB123,1.02", "GPIB0::22::INSTR", "T8100A-GPIB-22"},
        {"Tessivo,T8100A,AB123,1.02", "GPIB0::5::INSTR", "T8100A-GPIB-5"},
        // The model is upper-cased, and so is the serial taken from the resource.
        {"tessivo,t8110a,x,1", "USB0::0x2F7A::0x0E5A::ab12c::INSTR", "T8110A-USBTMC-AB12C"},
        // Maker and model only: no second ',' leaves the model empty.
        {"Tessivo,T8100A", "USB0::0x2F7A::0x0E51::AB123::INSTR", "-USBTMC-AB123"},
        {"Tessivo,T8100A", "GPIB0::22::INSTR", "-GPIB-22"},
        {"", "USB0::0x2F7A::0x0E51::AB123::INSTR", "Unknow Manufacture-USBTMC-AB123"},
        // Neither USB nor GPIB: the model alone, without its colons.
        {"Tessivo,T8100A:X,1,1", "TCPIP0::1.2.3.4::INSTR", "T8100AX"},
        // No "::" after the serial: an empty serial.
        {"Tessivo,T8100A,1,1", "USB0::0x2F7A::0x0E51::AB123", "T8100A-USBTMC-"},
        // Too short for the serial's place.
        {"Tessivo,T8100A,1,1", "USB0::1::INSTR", "T8100A-USBTMC-"},
        // A GPIB resource without "::" takes the two characters from index 1.
        {"Tessivo,T8100A,1,1", "GPIB", "T8100A-GPIB-PI"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DescribeInstrument(c.idn, c.resource), c.name) << c.idn << " " << c.resource;
}

using QueryTest = AppTest;

// Sends `command` to `device` and tells which instrument of the bench received it.
int Receiver(CT8100A_APDlg& w, const sim::Bench& bench, int device, const QString& command,
             QString* reply = nullptr) {
    for (std::size_t i = 0; i < bench.size(); ++i)
        bench.meter(i)->clearTranscript();
    const QString text = w.QueryInstrument(device, command);
    if (reply)
        *reply = text;
    for (std::size_t i = 0; i < bench.size(); ++i)
        if (bench.meter(i)->writes() == std::vector<std::string>{command.toStdString()})
            return static_cast<int>(i);
    return -1;
}

TEST_F(QueryTest, IdentificationsGoToAResourceIndexEverythingElseThroughTheInstrumentMap) {
    for (Model m : {Model::T8100A, Model::T8110A, Model::T8111A})
        m_sim->addUsb(m);
    CT8100A_APDlg& w = StartWindow();
    ASSERT_EQ(w.m_nDevice, 3);
    // Instrument 2 now stands for resource 0.
    w.m_nRawIndex[2] = 0;

    QString reply;
    EXPECT_EQ(Receiver(w, *m_sim, 2, "*IDN?\n", &reply), 2);
    EXPECT_EQ(reply, QString::fromStdString(m_sim->meter(2)->identification()));
    EXPECT_EQ(Receiver(w, *m_sim, 2, "func?\n", &reply), 0);
    EXPECT_EQ(reply, "VOLT"); // the quotes and the line feed are gone
    // "*idn?" is not an identification command to the query routine: it goes through the map.
    EXPECT_EQ(Receiver(w, *m_sim, 2, "*idn?\n"), 0);
}

TEST_F(QueryTest, OnlyACommandWithAQuestionMarkAfterItsStartIsRead) {
    m_sim->addUsb(Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    auto meter = m_sim->meter(0);
    for (const char* command : {"?", "?x\n", "CONF:VOLT:AC\n"}) {
        meter->clearTranscript();
        w.m_viStatus = 12345;
        w.m_bReadOk = 7;
        EXPECT_EQ(w.QueryInstrument(0, command), "") << command;
        ASSERT_EQ(meter->transcript().size(), 1u) << command; // one write, no read
        EXPECT_EQ(meter->transcript()[0].bytes, command);
        EXPECT_EQ(w.m_viStatus, 12345) << command;
        EXPECT_EQ(w.m_bReadOk, 7) << command;
    }
    EXPECT_EQ(meter->function(), sim::Quantity::AcVoltage);
}

TEST_F(QueryTest, AFailedReadGivesAnEmptyTextAndALongReplyStaysWithinTheBuffer) {
    auto silent = m_sim->addUsb(Model::T8110A);
    auto chatty = m_sim->addUsb(Model::T8100A);
    CT8100A_APDlg& w = StartWindow();

    silent->setFault({sim::FaultKind::Silent, 0});
    EXPECT_EQ(w.QueryInstrument(0, "func?\n"), "");
    EXPECT_EQ(w.m_viStatus, VI_ERROR_TMO);
    EXPECT_EQ(w.m_bReadOk, 0);

    chatty->setFault({sim::FaultKind::Overlong, 0, 1500});
    const QString reply = w.QueryInstrument(1, "read?\n");
    EXPECT_EQ(w.m_nRetCount, 1024u);
    EXPECT_EQ(w.m_szReply.size(), 1024u);
    EXPECT_LE(reply.size(), 1024);
    EXPECT_EQ(w.m_viStatus, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(w.m_bReadOk, 0);

    // The command buffer keeps 99 bytes: a longer command goes out cut.
    chatty->setFault({});
    chatty->clearTranscript();
    w.QueryInstrument(1, QString(150, 'A'));
    EXPECT_EQ(chatty->writes().at(0), std::string(99, 'A'));
}

} // namespace
