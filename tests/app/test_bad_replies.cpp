// Replies that are not readings never become readings: a "read?" reply that does not begin with a
// number, or that does not fit the reply buffer, stops reading like a failed read, and nothing of
// it is shown, drawn or stored. At Start Reading every function reply is checked before any
// record is opened, created or written; side by side, no record of any slot is touched until
// every slot has passed its checks.
#include "app/window_ids.h"
#include "database/record_database.h"
#include "database/record_files.h"
#include "framework/numbers.h"
#include "instruments/sim_backend.h"
#include "tests/app/app_fixture.h"
#include "tests/support/simulated_bench.h"
#include "visa/sim_control.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using recorddb::DateTime;
using recorddb::FunctionNames;
using sim::FaultKind;
using sim::Model;
namespace rs = readingsettings;

const DateTime kRecordDate{2015, 3, 27, 14, 5, 9};
const QString kCheckConnection = "Check Device Connection";

// A T8110A that answers "read?" and "func?" with the texts a test gives it, each as given, and
// keeps every message written to it.
class ScriptedMeter : public sim::SimInstrument {
public:
    std::deque<std::string> readings;
    std::string function = "\"VOLT\"\n";
    std::vector<std::string> writes;

    bool write(std::string_view message) override {
        writes.emplace_back(message);
        m_output.clear();
        m_offset = 0;
        std::string m(message);
        while (!m.empty() && (m.back() == '\n' || m.back() == ' '))
            m.pop_back();
        for (char& c : m)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (m == "*idn?")
            m_output = "Tessivo,T8110A,TS00001,2.04\n";
        else if (m == "func?")
            m_output = function;
        else if (m == "func2?")
            m_output = "\"NONE\"\n";
        else if (m == "read?" && !readings.empty()) {
            m_output = readings.front();
            readings.pop_front();
        } else if (!m.empty() && m.back() == '?')
            m_output = "0\n";
        return true;
    }
    ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end) override {
        if (m_offset >= m_output.size())
            return ReadOutcome::Nothing;
        out = m_output.substr(m_offset, maxBytes);
        m_offset += out.size();
        end = m_offset >= m_output.size();
        return ReadOutcome::Data;
    }
    void waitedOut(std::uint32_t) override {}
    bool clear() override {
        m_output.clear();
        m_offset = 0;
        return true;
    }
    bool lost() const override { return false; }

private:
    std::string m_output;
    std::size_t m_offset = 0;
};

class ScriptedBench : public sim::SimBench {
public:
    ScriptedBench() : meter(std::make_shared<ScriptedMeter>()) {}
    std::vector<sim::SimResource> simResources() const override {
        return {{"USB0::0x2F7A::0x0E5A::TS00001::INSTR", true, 0, meter}};
    }
    std::size_t size() const override { return 1; }
    void setRealTime(bool) override {}

    std::shared_ptr<ScriptedMeter> meter;
};

class BadRepliesTest : public AppTest {
protected:
    BadRepliesTest() : m_db(QString::fromStdString(recorddb::workingFolderFor(m_work.Path().toStdString()))) {
        QDir().mkpath(m_db);
    }

    std::string Path(int record) const { return recorddb::recordFilePath(m_db.toStdString(), record); }
    QByteArray Bytes(int record) const {
        QFile f(QString::fromStdString(Path(record)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void MakeRecord(int record, const FunctionNames& functions) {
        auto db = recorddb::RecordDatabase::create(Path(record), recorddb::RecordLayout::Logging);
        ASSERT_TRUE(db) << db.message();
        ASSERT_TRUE(db->writeDate(kRecordDate));
        ASSERT_TRUE(db->writeFunctions(functions));
        ASSERT_TRUE(db->close());
    }
    std::vector<recorddb::Reading> Rows(int record) const {
        auto db = recorddb::RecordDatabase::open(Path(record));
        EXPECT_TRUE(db) << db.message();
        if (!db)
            return {};
        auto rows = db->readReadings(0, 1000);
        EXPECT_TRUE(rows);
        return rows ? *rows : std::vector<recorddb::Reading>{};
    }
    std::vector<double> Values(int record) const {
        std::vector<double> values;
        for (const recorddb::Reading& r : Rows(record))
            values.push_back(r.value);
        return values;
    }

    void ExpectCheckConnection(const CT8100A_APDlg& w) {
        EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
        EXPECT_TRUE(w.IsToolBarButtonEnabled(0));
        ASSERT_EQ(m_ui.messages.size(), 1u) << m_ui.Texts().join(" | ").toStdString();
        EXPECT_EQ(m_ui.Last().text, kCheckConnection);
        EXPECT_EQ(m_ui.Last().caption, "ERROR");
        EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Error);
        EXPECT_EQ(m_ui.Last().buttons, fw::MsgButtons::Ok);
    }

    QString m_db;
};

// True when the C library would find a number at the start of `text`.
bool BeginsWithNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\r\n\v\f");
    if (i == std::string::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '.')
        ++i;
    return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

} // namespace

TEST_F(BadRepliesTest, AReadReplyIsAReadingOnlyWhenItBeginsWithANumberAndFitsTheBuffer) {
    const struct {
        const char* name;
        std::string reply;
        std::optional<std::pair<double, double>> reading; // none: not a reading
    } cases[] = {
        {"a number", "+1.5E+00\n", std::pair{1.5, recorddb::NoSecondReading}},
        {"blanks and a sign first", " \t-2.5E-03\n", std::pair{-2.5e-3, recorddb::NoSecondReading}},
        {"two values", "+1.0E+00,+2.0E+00\n", std::pair{1.0, 2.0}},
        {"a number, then text", "1.5 V\n", std::pair{1.5, recorddb::NoSecondReading}},
        {"just within the buffer", "4.0" + std::string(1019, ' ') + "\n",
         std::pair{4.0, recorddb::NoSecondReading}},
        {"text", "abc\n", std::nullopt},
        {"a line feed only", "\n", std::nullopt},
        {"a sign only", "-\n", std::nullopt},
        {"nothing before the comma", ",1.0\n", std::nullopt},
        {"text after the comma", "1.0,xyz\n", std::nullopt},
        {"as long as the buffer", "4.0" + std::string(1020, ' ') + "\n", std::nullopt},
        {"longer than the buffer", "4.0" + std::string(1500, ' ') + "\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartWithEmptyBench();
        QFile::remove(QString::fromStdString(Path(1)));
        auto bench = std::make_shared<ScriptedBench>();
        InstallSimBench(bench);
        bench->meter->readings = {"+3.0E+00\n", c.reply};
        CT8100A_APDlg& w = StartWindow();
        ChooseSingleRecord(w, 1);
        m_ui.Clear();
        ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
        w.FireTimer(ids::kReadingTimer);
        ASSERT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), "3.000000000000");
        const auto series = w.m_dSeries[0];

        w.FireTimer(ids::kReadingTimer);
        if (c.reading) {
            EXPECT_TRUE(w.HasTimer(ids::kReadingTimer));
            EXPECT_TRUE(m_ui.messages.empty());
            EXPECT_EQ(fw::AtoF(w.GetDlgItemText(ids::kSlotValue[0])), c.reading->first);
            EXPECT_EQ(w.m_dSeries[0][1], c.reading->first);
            ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
            const auto rows = Rows(1);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1].value, c.reading->first);
            EXPECT_EQ(rows[1].second, c.reading->second);
        } else {
            ExpectCheckConnection(w);
            // Nothing of the reply is shown, drawn or stored.
            EXPECT_EQ(w.GetDlgItemText(ids::kSlotValue[0]), "3.000000000000");
            EXPECT_EQ(w.m_dSeries[0], series);
            EXPECT_EQ(Values(1), std::vector<double>{3.0});
        }
    }
}

// The simulated instruments' faults, one and two instruments read with logging: reading stops,
// and each record holds exactly the readings its slot showed.
TEST_F(BadRepliesTest, GarbageAndOverlongReadingsStopReadingAndWhatWasShownIsWhatWasStored) {
    for (FaultKind fault : {FaultKind::Garbage, FaultKind::Overlong}) {
        for (int instruments : {1, 2}) {
            SCOPED_TRACE((fault == FaultKind::Garbage ? "garbage, " : "overlong, ") +
                         std::to_string(instruments));
            RestartWithEmptyBench();
            QFile::remove(QString::fromStdString(Path(1)));
            QFile::remove(QString::fromStdString(Path(2)));
            for (int i = 0; i < instruments; ++i)
                m_sim->addUsb(Model::T8110A);
            CT8100A_APDlg& w = StartWindow();
            if (instruments == 1)
                ChooseSingleRecord(w, 1);
            else
                ChooseMultiRecords(w, {1, 2});
            m_ui.Clear();
            ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
            std::vector<std::vector<double>> shown(instruments);
            for (int tick = 0; tick < 3; ++tick) {
                w.FireTimer(ids::kReadingTimer);
                for (int k = 0; k < instruments; ++k)
                    shown[k].push_back(fw::AtoF(w.GetDlgItemText(ids::kSlotValue[k])));
            }
            // The last instrument goes bad.
            auto bad = m_sim->meter(instruments - 1);
            bad->setFault({fault, bad->exchanges()});
            bad->clearTranscript();
            w.FireTimer(ids::kReadingTimer);
            ExpectCheckConnection(w);
            // The reply it sent was no reading.
            std::string reply;
            for (const sim::TranscriptEntry& e : bad->transcript())
                if (e.kind == sim::TranscriptEntry::Read && reply.empty())
                    reply = e.bytes;
            ASSERT_TRUE(fault == FaultKind::Overlong || !BeginsWithNumber(reply)) << reply;
            for (int k = 0; k < instruments; ++k) {
                EXPECT_EQ(fw::AtoF(w.GetDlgItemText(ids::kSlotValue[k])), shown[k].back()) << k;
                EXPECT_EQ(Values(k + 1), shown[k]) << k;
            }
        }
    }
}

// Start Reading asks every slot's function first: an instrument that does not answer, or whose
// answer is no function of the table, stops Start before any record is opened, created or
// written, whichever slot it is.
TEST_F(BadRepliesTest, BadFunctionRepliesStopStartBeforeAnyRecordIsTouched) {
    const struct {
        const char* name;
        FaultKind fault;
        int goodExchanges; // of Start's: func?, *idn?, func2?
    } cases[] = {
        {"silent", FaultKind::Silent, 0},
        {"garbage function", FaultKind::Garbage, 0},
        {"overlong function", FaultKind::Overlong, 0},
        {"garbage second function", FaultKind::Garbage, 2},
        {"overlong identification", FaultKind::Overlong, 1},
    };
    for (const auto& c : cases) {
        for (int instruments : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(instruments));
            RestartWithEmptyBench();
            QDir::setCurrent(m_work.Path());
            QDir(m_db).removeRecursively();
            QDir().mkpath(m_db);
            // The bad instrument logs into a record of the same functions, the good one into a
            // new record.
            MakeRecord(1, {"DCV", "NONE"});
            const QByteArray before = Bytes(1);
            for (int i = 0; i < instruments; ++i)
                m_sim->addUsb(Model::T8110A);
            CT8100A_APDlg& w = StartWindow();
            if (instruments == 1)
                ChooseSingleRecord(w, 1);
            else
                ChooseMultiRecords(w, {2, 1});
            auto bad = m_sim->meter(instruments - 1);
            bad->setFault({c.fault, bad->exchanges() + c.goodExchanges});
            m_ui.Clear();
            m_ui.answers = {fw::IdYes}; // a continue question would be answered Yes
            ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
            ExpectCheckConnection(w);
            EXPECT_EQ(Bytes(1), before);
            EXPECT_FALSE(recorddb::fileExists(Path(2)));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(w.m_dbRecord[k], nullptr) << k;
        }
    }
}

// Side by side, a record refused for the second slot leaves the first slot's record as it was,
// although the user agreed to continue it.
TEST_F(BadRepliesTest, NoRecordOfAnySlotChangesUntilEverySlotPassedItsCheck) {
    MakeRecord(1, {"DCV", "NONE"});
    MakeRecord(3, {"ACV", "NONE"});
    const QByteArray first = Bytes(1);
    const QByteArray second = Bytes(3);
    m_sim->addUsb(Model::T8110A);
    m_sim->addUsb(Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    ChooseMultiRecords(w, {1, 3});
    m_ui.Clear();
    m_ui.answers = {fw::IdYes};
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    EXPECT_EQ(m_ui.Texts(), (QStringList{"Record 1 will continue saving the readings.  Continue?",
                                         "Function has changed from ACV to DCV. Please select a different "
                                         "record."}));
    EXPECT_EQ(Bytes(1), first);
    EXPECT_EQ(Bytes(3), second);

    // With the second record fitting too, both are prepared and logged into.
    QFile::remove(QString::fromStdString(Path(3)));
    m_ui.Clear();
    m_ui.answers = {fw::IdYes};
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    ASSERT_TRUE(w.HasTimer(ids::kReadingTimer));
    w.FireTimer(ids::kReadingTimer);
    ASSERT_TRUE(w.UserCommand(ids::kCmdStop));
    EXPECT_EQ(Rows(1).size(), 1u);
    EXPECT_EQ(Rows(3).size(), 1u);
}

// A name from a record file or an instrument shown inside a message is cut to a readable length.
TEST_F(BadRepliesTest, ALongNameInAMessageIsCutWithAnEllipsis) {
    const std::string longName(300, 'X');
    MakeRecord(1, {longName, "NONE"});
    m_sim->addUsb(Model::T8110A);
    CT8100A_APDlg& w = StartWindow();
    ChooseSingleRecord(w, 1);
    m_ui.Clear();
    ASSERT_TRUE(w.UserCommand(ids::kCmdStart));
    EXPECT_FALSE(w.HasTimer(ids::kReadingTimer));
    ASSERT_EQ(m_ui.messages.size(), 1u);
    EXPECT_EQ(m_ui.Last().text, "Function has changed from " + QString(40, 'X') + QChar(0x2026) +
                                    " to DCV. Please select a different record.");
}

// The readout builds its queries from the "func?" reply: only a reply that arrived whole and names
// a function of the table is taken. Any other changes nothing on screen and nothing built from it,
// nor anything else, is sent.
TEST_F(BadRepliesTest, TheReadoutSendsNothingFurtherForAReplyThatIsNoFunction) {
    const std::string padded = "VOLT" + std::string(1019, ' ') + "\n"; // fills the 1024-byte buffer
    std::string overlong;
    while (overlong.size() < 1500)
        overlong += "VOLT ";
    const struct {
        const char* name;
        std::string reply;
        // What the instrument receives, up to the second readings' own "func?" when it is taken.
        std::vector<std::string> sent;
        const char* function;
        const char* range;
    } cases[] = {
        {"DC volts",
         "\"VOLT\"\n",
         {"func?\n", "VOLT:DC:RANGe:AUTO?\n", "VOLT:DC:range?\n"},
         "Function : DCV",
         "Range : 0m  VDC"},
        {"four-wire ohms",
         "\"FRES\"\n",
         {"func?\n", "FRES:RANGe:AUTO?\n", "FRES:range?\n"},
         "Function : 4W",
         "Range : 0m  Ohm"},
        {"a command", "*RST;VOLT\n", {"func?\n"}, "Function : CAP", "Range : 0 nF"},
        {"garbage around a name", "#\x01VOLT\xff\n", {"func?\n"}, "Function : CAP", "Range : 0 nF"},
        {"garbage", "\x93\xfe\x10\n", {"func?\n"}, "Function : CAP", "Range : 0 nF"},
        {"a name filling the buffer", padded, {"func?\n"}, "Function : CAP", "Range : 0 nF"},
        {"longer than the buffer", overlong, {"func?\n"}, "Function : CAP", "Range : 0 nF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartWithEmptyBench();
        auto bench = std::make_shared<ScriptedBench>();
        InstallSimBench(bench);
        bench->meter->function = "\"CAP\"\n";
        CT8100A_APDlg& w = StartWindow();
        ASSERT_EQ(w.GetDlgItemText(ids::kFunctionText), "Function : CAP");
        ASSERT_EQ(w.GetDlgItemText(ids::kRangeText), "Range : 0 nF");

        bench->meter->function = c.reply;
        bench->meter->writes.clear();
        ASSERT_TRUE(w.UserSelect(ids::kDeviceList, 0));
        std::vector<std::string> sent = bench->meter->writes;
        const auto second =
            std::find(sent.begin() + std::min<std::size_t>(1, sent.size()), sent.end(), "func?\n");
        if (c.sent.size() > 1)
            sent.erase(second, sent.end());
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(w.GetDlgItemText(ids::kFunctionText), c.function);
        EXPECT_EQ(w.GetDlgItemText(ids::kRangeText), c.range);
    }
}
