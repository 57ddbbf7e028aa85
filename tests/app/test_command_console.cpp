// The command console against a simulated instrument: queries, writes and reads of any length,
// the history of strings sent, and the time-out setting of the shared session.
#include <gtest/gtest.h>

#include "app/command_console_dlg.h"
#include "core/tables.h"
#include "instruments/bench.h"
#include "tests/app/app_fixture.h"
#include "tests/support/layout_check.h"

#include <QComboBox>
#include <cctype>
#include <string>
#include <vector>

namespace {

// Control identifiers of the console dialog. The helpers and tests pass them to UserType,
// UserClick, ItemCount and GetDlgItemText, so each one has to match the dialog's own control.
constexpr int kDeviceCombo = 1033, kSendEdit = 1088, kQuery = 1094, kWrite = 1095, kRead = 1096;
constexpr int kReceived = 1097, kHistory = 1149, kExit = 1150, kTimeoutEdit = 1230, kSet = 1159;

// The received field shows this text when a read brings back nothing. Two tests check it: a Read
// with nothing pending and a Query that gets no answer.
const QString kNoValue = "Couldn't return a value.";

// The console is tested on its own, not through the main window: the fixture opens one session
// itself and writes it into the console's device arrays before any test calls Open.
class ConsoleTest : public AppTest {
protected:
    // A T8110A on a simulated bench, opened the way discovery opens it, and the console with its
    // session and name.
    ConsoleTest() {
        // The meter handle is kept so tests can set faults and look at its transcript and writes.
        // It is the bench's only attachment, so attachments()[0] below is its resource.
        m_meter = m_sim->addUsb(sim::Model::T8110A);
        viOpenDefaultRM(&m_rm);
        const std::string resource = m_sim->attachments()[0].resourceName();
        viOpen(m_rm, resource.c_str(), VI_NO_LOCK, 0, &m_vi);
        // The session starts with a 20000 ms time-out. The Set test resets it to this value before
        // each case and expects a refused text to leave it there.
        viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 20000);
        // Entry 0 and a count of 1 are what the console reads when it is created. A test that
        // wants no instruments must change m_nDeviceCount before it calls Open.
        m_console.m_vi[0] = m_vi;
        m_console.m_strDevice[0] = "T8110A-USBTMC-TEST";
        m_console.m_nDeviceCount = 1;
    }
    // Closing here also covers a test that stops at a failed ASSERT. Tests that reopen the console
    // call DestroyWindow themselves before each new Open.
    ~ConsoleTest() override { m_console.DestroyWindow(); }

    void Open() { ASSERT_TRUE(m_console.Create()); }
    // Types into the send field, then clicks Query, Write or Read. An ASSERT inside this void
    // helper ends only the helper, not the test that called it.
    void Send(int button, const QString& text) {
        ASSERT_TRUE(m_console.UserType(kSendEdit, text));
        ASSERT_TRUE(m_console.UserClick(button));
    }
    QString Received() const { return m_console.GetDlgItemText(kReceived); }
    // Reads the time-out from the session itself, not from the dialog, so it shows what Set really
    // applied. It stays 0 if viGetAttribute fails.
    ViUInt32 Timeout() const {
        ViUInt32 tmo = 0;
        viGetAttribute(m_vi, VI_ATTR_TMO_VALUE, &tmo);
        return tmo;
    }
    // Keeps the Read and ReadTimeout entries of the meter's transcript, so a test can count the
    // read calls of one Query and see that none timed out.
    std::vector<sim::TranscriptEntry> Reads() const {
        std::vector<sim::TranscriptEntry> out;
        for (const auto& e : m_meter->transcript())
            if (e.kind == sim::TranscriptEntry::Read || e.kind == sim::TranscriptEntry::ReadTimeout)
                out.push_back(e);
        return out;
    }
    // Entries top to bottom; index 0 is the newest, as the history test shows.
    QStringList History() const {
        QStringList items;
        for (int i = 0; i < m_console.ItemCount(kHistory); ++i)
            items << m_console.GetItemString(kHistory, i);
        return items;
    }

    std::shared_ptr<sim::Multimeter> m_meter;
    ViSession m_rm = VI_NULL;
    ViSession m_vi = VI_NULL;
    CAssistantDlg m_console;
};

// On opening, the one instrument is selected, *IDN? is ready in the send field and the history is
// hidden. The history appears after the first query.
TEST_F(ConsoleTest, OpensWithTheInstrumentAndTheIdentificationQuery) {
    Open();
    EXPECT_EQ(m_console.GetWindowText(), "Command Control");
    EXPECT_EQ(m_console.ItemCount(kDeviceCombo), 1);
    EXPECT_EQ(m_console.GetItemCurSel(kDeviceCombo), 0);
    EXPECT_EQ(m_console.GetDlgItemText(kSendEdit), "*IDN?");
    EXPECT_EQ(Received(), "");
    EXPECT_FALSE(m_console.IsItemVisible(kHistory));
    for (int id : {kSendEdit, kReceived, kQuery, kWrite, kRead, kTimeoutEdit, kSet, kExit})
        EXPECT_TRUE(m_console.IsItemEnabled(id)) << id;
    EXPECT_EQ(m_console.GetDlgItemText(kWrite), "Write");
    EXPECT_EQ(m_console.GetDlgItemText(kRead), "Read");

    // Query sends the preset text with a line feed added and shows the instrument's reply in the
    // received field.
    ASSERT_TRUE(m_console.UserClick(kQuery));
    EXPECT_EQ(Received(), QString::fromStdString(m_meter->identification()));
    EXPECT_EQ(m_meter->writes().back(), "*IDN?\n");
    EXPECT_TRUE(m_console.IsItemVisible(kHistory));
    EXPECT_EQ(History(), QStringList{"*IDN?"});

    ASSERT_TRUE(m_console.UserClick(kExit));
    EXPECT_FALSE(m_console.IsCreated());
}

TEST_F(ConsoleTest, RepliesOfAnyLengthAreReadWhole) {
    // Replies padded to a length (line feed included) by the instrument; 1024 bytes fill one read
    // exactly and end there, longer ones take several reads.
    const struct {
        std::size_t length;
        // The expected number of read entries. For 3000 bytes the reads are 1024 + 1024 + 952, so
        // 3. For exactly 1024 it is 1, since the reply ends within that read.
        std::size_t reads;
    } cases[] = {{200, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {1500, 2}, {2048, 2}, {3000, 3}};
    Open();
    for (const auto& c : cases) {
        // Clearing the transcript makes Reads count only this case. The Overlong fault pads the
        // next reply to c.length bytes.
        m_meter->clearTranscript();
        m_meter->setFault({sim::FaultKind::Overlong, 0, c.length});
        Send(kQuery, "*IDN?");
        const auto reads = Reads();
        ASSERT_EQ(reads.size(), c.reads) << c.length;
        std::string whole;
        for (const auto& r : reads) {
            EXPECT_EQ(r.kind, sim::TranscriptEntry::Read) << c.length;
            // The reads joined together must rebuild the whole reply, and each must be a plain
            // Read. A timed-out read would mean the console asked again after the end.
            whole += r.bytes;
        }
        ASSERT_EQ(whole.size(), c.length);
        // Trailing whitespace, the line feed included, is stripped before comparing, because the
        // received field holds the reply without it.
        while (!whole.empty() && std::isspace(static_cast<unsigned char>(whole.back())))
            whole.pop_back();
        EXPECT_EQ(Received(), QString::fromStdString(whole)) << c.length;
        // Makes sure a reply of exactly one read's length is not mistaken for a failed read.
        EXPECT_NE(Received(), kNoValue) << c.length;
    }
}

// Write sends without reading, so the field stays empty until Read fetches the pending reply.
TEST_F(ConsoleTest, WriteThenReadAndReadWithNothingPending) {
    Open();
    Send(kWrite, "*IDN?");
    EXPECT_EQ(Received(), "");
    ASSERT_TRUE(m_console.UserClick(kRead));
    EXPECT_EQ(Received(), QString::fromStdString(m_meter->identification()));

    // Nothing is pending now: the read times out.
    ASSERT_TRUE(m_console.UserClick(kRead));
    EXPECT_EQ(Received(), kNoValue);
    // A query that gets no answer.
    Send(kQuery, "*CLS");
    EXPECT_EQ(Received(), kNoValue);
    // Read changes neither the history nor anything sent.
    EXPECT_EQ(History(), (QStringList{"*CLS", "*IDN?"}));
}

// Printf-style conversions, a doubled percent sign, 300 repeated letters and quotes all reach the
// meter byte for byte with only a line feed added. The typed text is never treated as a format.
TEST_F(ConsoleTest, TheTypedTextIsSentExactlyWhateverItHolds) {
    Open();
    const QString texts[] = {
        "%d%s%n",
        "SYST:ERR? %x %%",
        QString("MEAS:VOLT? ") + QString(300, 'A'),
        "\"quoted\" text",
    };
    for (const QString& text : texts) {
        Send(kWrite, text);
        EXPECT_EQ(m_meter->writes().back(), text.toStdString() + "\n");
        EXPECT_EQ(Received(), "") << text.toStdString();
    }
}

// Sending a text that is already in the history moves it to the top instead of adding it again: A,
// B, A leaves A above B, with the top entry selected.
TEST_F(ConsoleTest, HistoryKeepsTheNewestTwentyWithoutDuplicates) {
    Open();
    Send(kWrite, "A");
    Send(kWrite, "B");
    Send(kWrite, "A");
    EXPECT_EQ(History(), (QStringList{"A", "B"}));
    EXPECT_EQ(m_console.GetItemCurSel(kHistory), 0);

    // The comparison is exact: a text that differs in case is another entry.
    Send(kWrite, "a");
    EXPECT_EQ(History(), (QStringList{"a", "A", "B"}));

    // After a, A and B, the 21 commands push everything older out. The newest 20 are CMD21 down to
    // CMD2, so CMD1 and the three earlier texts are gone.
    for (int i = 1; i <= 21; ++i)
        Send(kWrite, QString("CMD%1").arg(i));
    const QStringList history = History();
    ASSERT_EQ(history.size(), 20);
    EXPECT_EQ(history.front(), "CMD21");
    EXPECT_EQ(history.back(), "CMD2");
    EXPECT_FALSE(history.contains("CMD1"));

    // Choosing an entry puts it into the send field; the other fields show the texts last taken,
    // so a time-out typed but not set is gone.
    ASSERT_TRUE(m_console.UserType(kTimeoutEdit, "1234"));
    // Index 5 counts from the newest: CMD21, CMD20, CMD19, CMD18, CMD17, then CMD16.
    ASSERT_TRUE(m_console.UserSelect(kHistory, 5));
    EXPECT_EQ(m_console.GetDlgItemText(kSendEdit), "CMD16");
    EXPECT_EQ(m_console.GetDlgItemText(kTimeoutEdit), "");
}

// Parsing reads leading spaces and an optional plus sign, then digits up to the first non-digit.
// For example "+30 s" gives 30. A dot, comma or exponent after the digits refuses the text, and
// 4294967296, one above ViUInt32's maximum, is refused rather than wrapped.
TEST_F(ConsoleTest, SetTakesTheLeadingWholeNumberOfMilliseconds) {
    const struct {
        const char* text;
        ViUInt32 timeout; // 0: refused, the time-out stays
    } cases[] = {
        {"2500", 2500},
        {" 700 ", 700},
        {"1", 1},
        {"4294967295", 4294967295u},
        {"2500ms", 2500},
        {"+30 s", 30},
        {"\t12abc", 12},
        {"12e", 12},
        {"", 0},
        {"0", 0},
        {"-5", 0},
        {"abc", 0},
        // Digits that only begin another number: a fraction or an exponent.
        {"2.5", 0},
        {"1,5", 0},
        {"1e309", 0},
        {"2E+3", 0},
        {"7.", 0},
        {" - 5", 0},
        {"ms2500", 0},
        {"4294967296", 0},
        {"99999999999999999999", 0},
    };
    Open();
    for (const auto& c : cases) {
        // Each case starts from 20000 ms and an empty message log. A refusal therefore shows as
        // 20000 left in place and exactly one message.
        viSetAttribute(m_vi, VI_ATTR_TMO_VALUE, 20000);
        m_ui.Clear();
        ASSERT_TRUE(m_console.UserType(kTimeoutEdit, c.text));
        ASSERT_TRUE(m_console.UserClick(kSet));
        if (c.timeout != 0) {
            EXPECT_EQ(Timeout(), c.timeout) << c.text;
            EXPECT_TRUE(m_ui.messages.empty()) << c.text;
        } else {
            EXPECT_EQ(Timeout(), 20000u) << c.text;
            ASSERT_EQ(m_ui.messages.size(), 1u) << c.text;
            EXPECT_EQ(m_ui.Last().text,
                      "The time-out must be a whole number of milliseconds from 1 to 4294967295.");
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
        }
    }
    // The text stays for the next opening.
    m_console.DestroyWindow();
    Open();
    // The last case typed was refused, yet the reopened console still shows it. The field keeps
    // the last text typed, not the last accepted value.
    EXPECT_EQ(m_console.GetDlgItemText(kTimeoutEdit), "99999999999999999999");
}

TEST_F(ConsoleTest, APasteCutAtTheSendStringsLimitIsReported) {
    Open();
    const QString cutMessage =
        "The send string holds at most 32767 characters: the text beyond them was left out.";
    const struct {
        const char* name;
        int before; // characters in the send string before the paste
        int pasted;
        // The field keeps at most 32767 characters of before plus pasted. For example 100 + 32668
        // = 32768 keeps 32767 and reports the cut, while 100 + 32667 fills it exactly and reports
        // nothing.
        int kept;
    } cases[] = {
        {"100 KB into an empty field", 0, 100 * 1024, 32767},
        {"up to the limit", 100, 32667, 32767},
        {"one beyond it", 100, 32668, 32767},
        {"into a full field", 32767, 1, 32767},
        {"well within it", 5, 1000, 1005},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Typing replaces the field's content, so each case starts from exactly `before`
        // characters.
        ASSERT_TRUE(m_console.UserType(kSendEdit, QString(c.before, 'A')));
        m_ui.Clear();
        ASSERT_TRUE(m_console.UserPaste(kSendEdit, QString(c.pasted, 'B')));
        EXPECT_EQ(m_console.GetDlgItemText(kSendEdit).size(), c.kept);
        // A message appears only when the total was more than what the field kept.
        if (c.before + c.pasted > c.kept) {
            ASSERT_EQ(m_ui.messages.size(), 1u);
            EXPECT_EQ(m_ui.Last().text, cutMessage);
            EXPECT_EQ(m_ui.Last().icon, fw::MsgIcon::Exclamation);
        } else {
            EXPECT_TRUE(m_ui.messages.empty());
        }
    }
    // What is sent is what the field shows.
    m_meter->clearTranscript();
    ASSERT_TRUE(m_console.UserClick(kWrite));
    EXPECT_EQ(m_meter->writes(),
              std::vector<std::string>{std::string(5, 'A') + std::string(1000, 'B') + "\n"});
}

TEST_F(ConsoleTest, WithoutInstrumentsNothingCanBeSent) {
    // The count is set to 0 before Open. UserClick and UserType then return false, because their
    // controls are disabled.
    m_console.m_nDeviceCount = 0;
    Open();
    EXPECT_EQ(m_console.ItemCount(kDeviceCombo), 0);
    EXPECT_EQ(m_console.GetItemCurSel(kDeviceCombo), -1);
    EXPECT_EQ(m_console.Item<QComboBox>(kDeviceCombo)->placeholderText(), "No Device Connected");
    for (int id : {kSendEdit, kReceived, kQuery, kWrite, kRead})
        EXPECT_FALSE(m_console.IsItemEnabled(id)) << id;
    EXPECT_FALSE(m_console.UserClick(kQuery));
    EXPECT_FALSE(m_console.UserType(kSendEdit, "*RST"));

    // Set has no session to act on: no message, no exchange.
    ASSERT_TRUE(m_console.UserType(kTimeoutEdit, "abc"));
    ASSERT_TRUE(m_console.UserClick(kSet));
    EXPECT_TRUE(m_ui.messages.empty());
    // The session opened by the constructor is still there, but Set leaves its 20000 ms untouched.
    EXPECT_EQ(Timeout(), 20000u);
    EXPECT_TRUE(m_meter->writes().empty());
}

// The two refusals with the shipped language file, in each language.
TEST_F(ConsoleTest, TheRefusalsSpeakTheLanguageOfTheFile) {
    InstallShippedLanguageFile();
    const struct {
        const char* section;
        QString timeout;
        QString cut;
    } cases[] = {
        {"English(U.S)", "The time-out must be a whole number of milliseconds from 1 to 4294967295.",
         "The send string holds at most 32767 characters: the text beyond them was left out."},
        {"Chinese(Traditional)", "逾時必須是 1 到 4294967295 之間的整數毫秒。",
         "傳送字串最多可有 32767 個字元：超出的文字已略去。"},
        {"Chinese(Simplify)", "超时必须是 1 到 4294967295 之间的整数毫秒。",
         "发送字符串最多可有 32767 个字符：超出的文字已略去。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // The section is chosen before each Open, so the dialog's texts come from it. It is
        // cleared after the loop so later tests see no section chosen.
        g_language = c.section;
        Open();
        m_ui.Clear();
        ASSERT_TRUE(m_console.UserType(kTimeoutEdit, "2.5"));
        ASSERT_TRUE(m_console.UserClick(kSet));
        ASSERT_TRUE(m_console.UserPaste(kSendEdit, QString(40000, 'B')));
        // The refused "2.5" and the 40000-character paste produce exactly these two messages, in
        // this order.
        EXPECT_EQ(m_ui.Texts(), QStringList({c.timeout, c.cut}));
        m_console.DestroyWindow();
    }
    g_language.clear();
}

// With the shipped language file, in each language: opened, after a query (the history shows),
// and without instruments (the list shows its placeholder), every text fits its control.
TEST_F(ConsoleTest, TheLayoutHoldsEveryLanguage) {
    InstallShippedLanguageFile();
    for (const char* section : {"English(U.S)", "Chinese(Traditional)", "Chinese(Simplify)"}) {
        g_language = section;
        // The count is reset to 1 on each pass, because the end of the previous pass left it at 0.
        m_console.m_nDeviceCount = 1;
        Open();
        ExpectCleanLayout(m_console, std::string(section) + ", opened");
        Send(kQuery, "*IDN?");
        ASSERT_TRUE(m_console.IsItemVisible(kHistory));
        ExpectCleanLayout(m_console, std::string(section) + ", after a query");
        m_console.DestroyWindow();
        m_console.m_nDeviceCount = 0;
        Open();
        ExpectCleanLayout(m_console, std::string(section) + ", without instruments");
        m_console.DestroyWindow();
    }
    g_language.clear();
}

} // namespace
