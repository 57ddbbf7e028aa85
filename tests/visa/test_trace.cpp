// The I/O trace: one line per event with the resource string, bytes escaped.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "instruments/bench.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"
#include "visa/trace.h"
#include "visa/visa.h"

namespace {

// The fixture installs one T8110A with serial AA1 and a sink that appends every trace line to
// lines.
class VisaTrace : public ::testing::Test {
protected:
    void SetUp() override {
        visa::resetForTests();
        bench = std::make_shared<sim::Bench>();
        bench->addUsb(sim::Model::T8110A, "AA1");
        InstallSimBench(bench);
        visa::setTraceSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { visa::resetForTests(); }

    // Substring search over all captured lines.
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::shared_ptr<sim::Bench> bench;
    std::vector<std::string> lines;
};

const char* const kResource = "USB0::0x2F7A::0x0E5A::AA1::INSTR";

} // namespace

// One pass covers each kind of event: open, time-out, write, successful read, timed-out read,
// clear and close.
TEST_F(VisaTrace, EveryEventIsOneLine) {
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kResource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 1500), VI_SUCCESS);
    ViUInt32 n = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &n), VI_SUCCESS);
    char buffer[1024];
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViBuf>(buffer), sizeof buffer, &n), VI_SUCCESS);
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViBuf>(buffer), sizeof buffer, &n), VI_ERROR_TMO);
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_EQ(viClose(vi), VI_SUCCESS);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);

    for (const auto& l : lines)
        EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    // Trace lines carry the session handle as "#<handle> ".
    const std::string session = "#" + std::to_string(vi) + " ";
    EXPECT_TRUE(has(session + "open " + kResource + " VI_SUCCESS"));
    EXPECT_TRUE(has(session + "timeout " + kResource + " 1500 ms"));
    EXPECT_TRUE(has(session + "write " + kResource + " \"*IDN?\\n\" 6 VI_SUCCESS"));
    // 24 is the reply's byte count: "Tessivo," is 8, "T8110A," 7, "AA1," 4, "2.04" 4, plus the
    // line feed.
    EXPECT_TRUE(has(session + "read " + kResource + " \"Tessivo,T8110A,AA1,2.04\\n\" 24 VI_SUCCESS"));
    EXPECT_TRUE(has(session + "read " + kResource + " \"\" 0 VI_ERROR_TMO"));
    EXPECT_TRUE(has(session + "clear " + kResource + " VI_SUCCESS"));
    EXPECT_TRUE(has(session + "close " + kResource));
    // Lines start with a date and time.
    ASSERT_FALSE(lines.empty());
    // Positions 4 and 13 must hold date and time separators, which checks the layout without
    // depending on the clock.
    EXPECT_EQ(lines[0].size() > 26 && lines[0][4] == '-' && lines[0][13] == ':', true) << lines[0];
}

TEST_F(VisaTrace, BytesAreEscaped) {
    // The ten input bytes come out quoted; quote, backslash, CR, LF and tab get backslash escapes,
    // and other bytes outside printable ASCII become \x with two uppercase hex digits.
    EXPECT_EQ(visa::trace::escape("a\"b\\c\r\n\t\x01\xFF", 10), "\"a\\\"b\\\\c\\r\\n\\t\\x01\\xFF\"");
    const std::string big(5000, 'x');
    const std::string shown = visa::trace::escape(big.data(), big.size());
    // Long data is cut: 5000 bytes less the 904 not shown leaves 4096 shown.
    EXPECT_NE(shown.find("(+904 bytes not shown)"), std::string::npos);
    EXPECT_EQ(visa::trace::statusName(VI_ERROR_TMO), "VI_ERROR_TMO");
    // A status without a name is printed as hex.
    EXPECT_EQ(visa::trace::statusName(0x12345678), "0x12345678");
}

TEST_F(VisaTrace, GarbageRepliesStayOnOneLine) {
    // With garbage replies, the statuses of the twenty cycles are ignored; only the trace lines
    // are checked.
    bench->meter(0)->setFault({sim::FaultKind::Garbage, 0});
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kResource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    for (int i = 0; i < 20; ++i) {
        ViUInt32 n = 0;
        viWrite(vi, reinterpret_cast<ViConstBuf>("read?\n"), 6, &n);
        char buffer[1024];
        viRead(vi, reinterpret_cast<ViBuf>(buffer), sizeof buffer, &n);
    }
    for (const auto& l : lines) {
        EXPECT_EQ(l.find('\n'), std::string::npos);
        // Every byte of every line must be printable ASCII, 0x20 to 0x7E.
        for (char c : l)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) << l;
    }
}

TEST_F(VisaTrace, TraceFile) {
    const std::string path = ::testing::TempDir() + "visa_trace_test.log";
    // A file left by an earlier run is removed so that the checks see only this run's lines.
    std::remove(path.c_str());
    visa::setTraceFile(path);
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kResource, VI_NULL, VI_NULL, &vi), VI_SUCCESS);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    // File tracing is switched off before the file is read back.
    visa::setTraceFile("");
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(std::string("open ") + kResource), std::string::npos);
    EXPECT_NE(text.find(std::string("close ") + kResource), std::string::npos);
    std::remove(path.c_str());
}
