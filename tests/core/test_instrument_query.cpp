// The one query routine: what is written, how much of a reply is read, what the text keeps.
#include "core/instrument_query.h"
#include "instruments/bench.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <gtest/gtest.h>

namespace {

class CoreQueryTest : public ::testing::Test {
protected:
    // The bench is installed before the resource manager is opened. The session is then opened by
    // the resource name of the bench's first attachment, which is the meter added just before.
    CoreQueryTest() {
        m_bench = std::make_shared<sim::Bench>();
        m_meter = m_bench->addUsb(sim::Model::T8110A);
        InstallSimBench(m_bench);
        viOpenDefaultRM(&m_rm);
        viOpen(m_rm, m_bench->attachments()[0].resourceName().c_str(), VI_NO_LOCK, 0, &m_vi);
    }
    // Each test undoes the bench installation here. The standalone test at the end has no fixture,
    // so it makes the same call by hand.
    ~CoreQueryTest() override { visa::resetForTests(); }

    std::shared_ptr<sim::Bench> m_bench;
    std::shared_ptr<sim::Multimeter> m_meter;
    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
};

// Traced from the table: with OneRead, a 1500-byte reply yields 1024 bytes and VI_SUCCESS_MAX_CNT,
// and 476 (1500 - 1024) bytes wait for a further read. OneReadDropRest discards those 476 bytes. A
// reply of exactly 1024 bytes still reports VI_SUCCESS. WholeReply keeps all 1500 or 5000 bytes.
TEST_F(CoreQueryTest, ReadModesTakeOneBufferDropTheRestOrTheWholeReply) {
    const struct {
        core::ReadMode mode;
        std::size_t length; // of the overlong reply
        ViStatus status;    // of the query
        std::size_t kept;   // bytes of the reply kept
        std::size_t left;   // bytes of the reply a further read still finds
    } cases[] = {
        {core::ReadMode::OneRead, 1500, VI_SUCCESS_MAX_CNT, 1024, 476},
        {core::ReadMode::OneReadDropRest, 1500, VI_SUCCESS_MAX_CNT, 1024, 0},
        {core::ReadMode::OneReadDropRest, 1024, VI_SUCCESS, 1024, 0},
        {core::ReadMode::WholeReply, 1500, VI_SUCCESS, 1500, 0},
        {core::ReadMode::WholeReply, 5000, VI_SUCCESS, 5000, 0},
    };
    for (const auto& c : cases) {
        m_meter->clear();
        core::QueryRules rules;
        rules.mode = c.mode;
        // Trimming is off so that the text keeps every byte, and its length can be compared with
        // the count of bytes kept.
        rules.trimRight = false;
        // Sets up an overlong reply of c.length bytes.
        m_meter->setFault({sim::FaultKind::Overlong, 0, c.length});
        const core::Reply r = core::QueryInstrument(m_vi, "func?\n", rules);
        EXPECT_TRUE(r.sent && r.read);
        EXPECT_EQ(r.status, c.status) << c.length;
        EXPECT_EQ(r.bytes.size(), c.kept) << c.length;
        EXPECT_EQ(r.text.size(), static_cast<qsizetype>(c.kept)) << c.length;
        // A second read with default rules shows what the query left behind. When nothing is left,
        // it ends with a timeout.
        const core::Reply rest = core::ReadReply(m_vi, core::ReplyRules{});
        EXPECT_EQ(rest.bytes.size(), c.left) << c.length;
        EXPECT_EQ(rest.status, c.left ? VI_SUCCESS : VI_ERROR_TMO) << c.length;
    }
}

// longestReply caps even WholeReply. The 20000-byte reply is cut to 4096 bytes with
// VI_SUCCESS_MAX_CNT, and the other 15904 bytes are dropped, so the next read times out.
TEST_F(CoreQueryTest, ALongestReplyIsCutAndTheRestDropped) {
    core::QueryRules rules;
    rules.mode = core::ReadMode::WholeReply;
    rules.longestReply = 4096;
    m_meter->setFault({sim::FaultKind::Overlong, 0, 20000});
    const core::Reply r = core::QueryInstrument(m_vi, "func?\n", rules);
    EXPECT_EQ(r.bytes.size(), 4096u);
    EXPECT_EQ(r.status, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(core::ReadReply(m_vi, core::ReplyRules{}).status, VI_ERROR_TMO);
}

TEST_F(CoreQueryTest, CommandsRefusedCutOrNotQueries) {
    core::QueryRules rules;
    rules.refused = "*IDN?";
    // A refused command is not written.
    core::Reply r = core::QueryInstrument(m_vi, "*IDN?\n", rules);
    // Besides sent being false, the empty transcript shows that nothing reached the meter.
    EXPECT_FALSE(r.sent);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_TRUE(m_meter->transcript().empty());
    // The test is case-sensitive.
    r = core::QueryInstrument(m_vi, "*idn?\n", rules);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.text.toStdString(), m_meter->identification());

    // Only a '?' after the first character makes a query: nothing is read for the others.
    for (const char* command : {"?", "?x\n", "CONF:VOLT:AC\n"}) {
        m_meter->clearTranscript();
        r = core::QueryInstrument(m_vi, command, rules);
        EXPECT_TRUE(r.sent && !r.read) << command;
        EXPECT_EQ(m_meter->writes(), std::vector<std::string>{command}) << command;
    }

    // A long command is cut to the buffer, never inside a character.
    m_meter->clearTranscript();
    // The é takes two bytes in UTF-8. The written command stops after the 98 A's, so neither half
    // of the é is sent, and the "?\n" after it is not sent either.
    core::QueryInstrument(m_vi, QString(98, 'A') + QChar(0x00E9) + "?\n", rules);
    EXPECT_EQ(m_meter->writes().at(0), std::string(98, 'A'));
    m_meter->clearTranscript();
    // With commandBytes set to 0, the 301-byte command is written whole, so zero puts no cut on
    // it.
    rules.commandBytes = 0;
    core::QueryInstrument(m_vi, QString(300, 'B') + "\n", rules);
    EXPECT_EQ(m_meter->writes().at(0), std::string(300, 'B') + "\n");
}

// The second case removes every line feed, even inside the text, and keeps the trailing space and
// tab when trimming is off. The fourth case drops the quotes and the inner line feed, and the trim
// takes off the trailing " \r", leaving "ab".
TEST(CoreReplyText, StrippingFollowsTheRules) {
    const struct {
        bool quotes, lineFeeds, trim;
        const char* bytes;
        const char* text;
    } cases[] = {
        {false, false, true, "\"VOLT\"\n", "\"VOLT\""}, {true, false, true, "\"VOLT\"\n", "VOLT"},
        {false, true, false, "1,\n2\n \t", "1,2 \t"},   {true, true, true, "\"a\nb\" \r\n", "ab"},
        {false, false, false, " x \n", " x \n"},
    };
    for (const auto& c : cases) {
        core::ReplyRules rules;
        rules.removeQuotes = c.quotes;
        rules.removeLineFeeds = c.lineFeeds;
        rules.trimRight = c.trim;
        EXPECT_EQ(core::ReplyText(c.bytes, rules), c.text) << c.bytes;
    }
}

// A GPIB meter at address 9 that never answers. The query reports VI_ERROR_TMO with no bytes and
// no text.
TEST(CoreQuery, AnUnansweredQueryGivesItsStatusAndNoText) {
    auto bench = std::make_shared<sim::Bench>();
    auto meter = bench->addGpib(sim::Model::T8100A, 9);
    InstallSimBench(bench);
    ViSession rm = VI_NULL, vi = VI_NULL;
    viOpenDefaultRM(&rm);
    viOpen(rm, "GPIB0::9::INSTR", VI_NO_LOCK, 0, &vi);
    meter->setFault({sim::FaultKind::Silent, 0});
    const core::Reply r = core::QueryInstrument(vi, "read?\n", core::QueryRules{});
    EXPECT_EQ(r.status, VI_ERROR_TMO);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(r.text.isEmpty());
    visa::resetForTests();
}

} // namespace
