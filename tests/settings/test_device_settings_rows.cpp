// Every row of the Device Settings tables as an instrument meets it: each fixed range and each
// option of each function on each model is sent by Submit and found again by the read-back; the
// current rule at its 100 mA boundary; the coefficient commands of each sensor; the transducer
// replies.
#include "settings/device_settings_ids.h"
#include "tests/settings/settings_fixture.h"

#include <algorithm>

namespace device_settings_row_tests {

using namespace devset;

namespace {

// Pairs a range as the Range combo lists it with the number that goes into the range command. The
// text is also what the read-back must select again.
struct Entry {
    const char* text;
    double value;
};
using Entries = std::vector<Entry>;

// Looks for an exact match, trailing "\n" included, anywhere among the writes, so the order of the
// commands and any other commands sent do not matter.
bool Contains(const Commands& writes, const std::string& command) {
    return std::find(writes.begin(), writes.end(), command) != writes.end();
}

// The fixed ranges of the lists, as the Range combo shows them.
const Entries kDcVoltage = {
    {"100m Vdc", 0.1}, {"1 Vdc", 1}, {"10 Vdc", 10}, {"100 Vdc", 100}, {"1000 Vdc", 1000}};
// Besides AC voltage, the Frequency and Period rows use this list. There the "%.1f" format turns
// 750 into "750.0" and 0.1 into "0.1".
const Entries kAcVoltage = {
    {"100m Vac", 0.1}, {"1 Vac", 1}, {"10 Vac", 10}, {"100 Vac", 100}, {"750 Vac", 750}};
// Uses the same values as kResistanceFine. The lists differ only in the label of the 1e8 entry, so
// the read-back has to map 1e8 back to the label of the model's own list.
const Entries kResistance = {{"100 ohm", 100}, {"1K ohm", 1e3},  {"10K ohm", 1e4}, {"100K ohm", 1e5},
                             {"1M ohm", 1e6},  {"10M ohm", 1e7}, {"100M ohm", 1e8}};
// Used by the T8120. Its 1e8 entry reads ">=100M ohm" instead of "100M ohm".
const Entries kResistanceFine = {{"100 ohm", 100}, {"1K ohm", 1e3},  {"10K ohm", 1e4},   {"100K ohm", 1e5},
                                 {"1M ohm", 1e6},  {"10M ohm", 1e7}, {">=100M ohm", 1e8}};
const Entries kCapacitance = {{"1 nF", 1e-9}, {"10 nF", 1e-8}, {"100 nF", 1e-7},
                              {"1 uF", 1e-6}, {"10 uF", 1e-5}, {"100 uF", 1e-4}};
// Holds the six entries of kCapacitance plus 1 mF and 10 mF. A row uses it when the simulated
// meter is set to report extended capacitance.
const Entries kCapacitanceExtended = {{"1 nF", 1e-9},  {"10 nF", 1e-8},  {"100 nF", 1e-7}, {"1 uF", 1e-6},
                                      {"10 uF", 1e-5}, {"100 uF", 1e-4}, {"1 mF", 0.001},  {"10 mF", 0.01}};

} // namespace

// Fixture for the row tests. It adds a helper that clears the second function before a Submit, so
// that one row's second function is not sent with another row's range or option.
class DeviceSettingsRowsTest : public DeviceSettingsTest {
protected:
    // Chooses the second function "NONE" where the model offers one with the function.
    void ChooseNoSecondFunction(CSetDeviceDlg& dlg) {
        // Goes by the combo's current items. On a model or function whose list has no "NONE",
        // nothing is chosen, and the second function stays as it was.
        if (ItemsOf(dlg, kSecondFunctionCombo).contains("NONE"))
            Choose(dlg, {{kSecondFunctionCombo, "NONE"}});
    }
};

// For each model, extended flag and function, this opens the dialog once and walks the whole range
// list. Each entry is chosen and submitted, and its range command must appear among the writes.
// Then reselecting device 0 reloads the fields, and the function and range must show the chosen
// entry again.
TEST_F(DeviceSettingsRowsTest, EveryFixedRangeIsSentAndReadBack) {
    // One row of the range tables. The command and format build the expected write from each
    // entry's value. capExtended is passed to the simulated meter, which decides which capacitance
    // list applies.
    struct Case {
        sim::Model model;
        bool capExtended;
        const char* function;
        const char* command; // the range command, the value following it
        const char* format;  // of the value
        Entries entries;
    } cases[] = {
        {sim::Model::T8100A, false, "DC Voltage", "SENS:VOLT:DC:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8100A,
         false,
         "DC Current",
         "SENS:CURR:DC:RANGE ",
         "%.12f",
         {{"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"3 Adc", 3}}},
        {sim::Model::T8100A, false, "AC Voltage", "SENS:VOLT:AC:RANGE ", "%.12f", kAcVoltage},
        {sim::Model::T8100A,
         false,
         "AC Current",
         "SENS:CURR:AC:RANGE ",
         "%.12f",
         {{"1 Aac", 1}, {"3 Aac", 3}}},
        {sim::Model::T8100A, false, "Resistance(2W)", "SENS:RES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8100A, false, "Resistance(4W)", "SENS:FRES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8100A, false, "Frequency", "SENS:FREQ:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8100A, false, "Period", "SENS:PER:volt:rang ", "%.1f", kAcVoltage},
        // The 8100 sets a ratio's range as DC voltage's.
        {sim::Model::T8100A, false, "DC Ratio", "SENS:VOLT:DC:RANGE ", "%.12f", kDcVoltage},

        {sim::Model::T8110A, false, "DC Voltage", "SENS:VOLT:DC:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8110A,
         false,
         "DC Current",
         "SENS:CURR:DC:RANGE ",
         "%.12f",
         {{"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"3 Adc", 3}, {"10 Adc", 10}}},
        {sim::Model::T8110A, false, "AC Voltage", "SENS:VOLT:AC:RANGE ", "%.12f", kAcVoltage},
        {sim::Model::T8110A,
         false,
         "AC Current",
         "SENS:CURR:AC:RANGE ",
         "%.12f",
         {{"1 Aac", 1}, {"3 Aac", 3}, {"10 Aac", 10}}},
        {sim::Model::T8110A, false, "Resistance(2W)", "SENS:RES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8110A, false, "Resistance(4W)", "SENS:FRES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8110A, false, "Frequency", "SENS:FREQ:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8110A, false, "Period", "SENS:PER:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8110A, false, "DC Ratio", "SENS:VOLT:DC:RAT:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8110A, false, "CAP", "SENS:CAP:RANGE ", "%.12f", kCapacitance},
        {sim::Model::T8110A, true, "CAP", "SENS:CAP:RANGE ", "%.12f", kCapacitanceExtended},

        // The 8111 has no 3 A ranges. It reports the extended capacitance ranges here, so its lists
        // are those of the instruments that do.
        {sim::Model::T8111A, true, "DC Voltage", "SENS:VOLT:DC:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8111A,
         true,
         "DC Current",
         "SENS:CURR:DC:RANGE ",
         "%.12f",
         {{"10m Adc", 0.01}, {"100m Adc", 0.1}, {"1 Adc", 1}, {"10 Adc", 10}}},
        {sim::Model::T8111A, true, "AC Voltage", "SENS:VOLT:AC:RANGE ", "%.12f", kAcVoltage},
        {sim::Model::T8111A,
         true,
         "AC Current",
         "SENS:CURR:AC:RANGE ",
         "%.12f",
         {{"1 Aac", 1}, {"10 Aac", 10}}},
        {sim::Model::T8111A, true, "Resistance(2W)", "SENS:RES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8111A, true, "Resistance(4W)", "SENS:FRES:RANGE ", "%.12f", kResistance},
        {sim::Model::T8111A, true, "Frequency", "SENS:FREQ:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8111A, true, "Period", "SENS:PER:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8111A, true, "DC Ratio", "SENS:VOLT:DC:RAT:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8111A, false, "CAP", "SENS:CAP:RANGE ", "%.12f", kCapacitance},
        {sim::Model::T8111A, true, "CAP", "SENS:CAP:RANGE ", "%.12f", kCapacitanceExtended},

        // The T8120: the fine current ranges and ">=100M ohm"; its capacitance list stops at 100 uF.
        {sim::Model::T8120, true, "DC Voltage", "SENS:VOLT:DC:RANGE ", "%.12f", kDcVoltage},
        {sim::Model::T8120,
         true,
         "DC Current",
         "SENS:CURR:DC:RANGE ",
         "%.12f",
         {{"1u Adc", 1e-6},
          {"10u Adc", 1e-5},
          {"100u Adc", 1e-4},
          {"1m Adc", 0.001},
          {"10m Adc", 0.01},
          {"100m Adc", 0.1},
          {"1 Adc", 1},
          {"3 Adc", 3},
          {"10 Adc", 10}}},
        {sim::Model::T8120, true, "AC Voltage", "SENS:VOLT:AC:RANGE ", "%.12f", kAcVoltage},
        {sim::Model::T8120,
         true,
         "AC Current",
         "SENS:CURR:AC:RANGE ",
         "%.12f",
         {{"100u Aac", 1e-4},
          {"1m Aac", 0.001},
          {"10m Aac", 0.01},
          {"100m Aac", 0.1},
          {"1 Aac", 1},
          {"3 Aac", 3},
          {"10 Aac", 10}}},
        {sim::Model::T8120, true, "Resistance(2W)", "SENS:RES:RANGE ", "%.12f", kResistanceFine},
        {sim::Model::T8120, true, "Resistance(4W)", "SENS:FRES:RANGE ", "%.12f", kResistanceFine},
        {sim::Model::T8120, true, "Frequency", "SENS:FREQ:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8120, true, "Period", "SENS:PER:volt:rang ", "%.1f", kAcVoltage},
        {sim::Model::T8120, true, "CAP", "SENS:CAP:RANGE ", "%.12f", kCapacitance},
    };
    // The CAP rows of the T8110A and the T8111A come twice, once per capacitance setting, so both
    // lists are checked on each of those models.
    for (const Case& c : cases) {
        // The lambda sets the simulated meter's extended-capacitance flag from the case, so the
        // dialog opened here meets a meter in that state.
        CSetDeviceDlg& dlg =
            OpenOn(c.model, {}, [&](sim::Multimeter& m) { m.setCapacitanceExtended(c.capExtended); });
        for (const Entry& e : c.entries) {
            // Names the model, the extended flag, the function and the entry, so a failure points
            // at the exact table row.
            SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << (c.capExtended ? " extended " : " ")
                                            << c.function << " " << e.text);
            // The function is chosen again on each entry because the previous read-back reloaded
            // the fields from the instrument. Choosing it together with the range makes every
            // entry start from the same function.
            Choose(dlg, {{kFunctionList, c.function}, {kRangeCombo, e.text}});
            ChooseNoSecondFunction(dlg);
            bool readBack = false;
            const Commands writes = Submit(dlg, readBack);
            // Any message the dialog shows fails the row. The streamed text, and so Last(), is
            // only evaluated when the list is not empty.
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            // Worked example: "SENS:VOLT:DC:RANGE " with "%.12f" of 0.1 gives "SENS:VOLT:DC:RANGE
            // 0.100000000000\n". For Period with "%.1f" and 100 it gives "SENS:PER:volt:rang
            // 100.0\n".
            const std::string command = c.command + QString::asprintf(c.format, e.value).toStdString() + "\n";
            EXPECT_TRUE(Contains(writes, command)) << command;
            // Read back from the instrument, the range is the one chosen.
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, 0));
            // Compared by text, so the read-back must find the exact label. On the T8120, for
            // example, 1e8 must come back as ">=100M ohm".
            EXPECT_EQ(SelectedOf(dlg, kFunctionList), c.function);
            EXPECT_EQ(SelectedOf(dlg, kRangeCombo), e.text);
        }
    }
}

// Every sensor of TEMP and every thermocouple type of TCOUPLE, in each model's list: Submit sets it
// in the instrument without a word against it, and the read-back finds it at its place.
TEST_F(DeviceSettingsRowsTest, EverySensorAndThermocoupleTypeIsSentAndReadBack) {
    // Gives the TEMP sensors in the order the combo lists them. The second-function table further
    // down orders the same sensors differently.
    const QStringList sensors = {"PT100", "D100", "F100", "PT385", "PT3916", "NTCT", "SPRTD", "USER"};
    // Lists the T8100A's thermocouple types. It has no "B", and its order differs from the list of
    // the other models.
    const QStringList types8100 = {"E", "J", "K", "N", "R", "S", "T", "C"};
    const QStringList types = {"K", "J", "R", "S", "T", "E", "N", "B", "C"};
    // Unlike the range rows, these carry no command. A row passes when Submit raises no message
    // and no meter error, and the read-back finds the entry.
    struct Case {
        sim::Model model;
        bool capExtended;
        const char* function;
        QStringList entries;
    } cases[] = {
        {sim::Model::T8100A, false, "TEMP", sensors}, {sim::Model::T8100A, false, "TCOUPLE", types8100},
        {sim::Model::T8110A, false, "TEMP", sensors}, {sim::Model::T8110A, false, "TCOUPLE", types},
        {sim::Model::T8110A, true, "TEMP", sensors},  {sim::Model::T8110A, true, "TCOUPLE", types},
        {sim::Model::T8111A, false, "TEMP", sensors}, {sim::Model::T8120, true, "TEMP", sensors},
        {sim::Model::T8120, true, "TCOUPLE", types},
    };
    for (const Case& c : cases) {
        CSetDeviceDlg& dlg =
            OpenOn(c.model, {}, [&](sim::Multimeter& m) { m.setCapacitanceExtended(c.capExtended); });
        // The range combo holds sensors or thermocouple types once TEMP or TCOUPLE is chosen. Its
        // whole item list, in order, must match the table before any entry is tried.
        Choose(dlg, {{kFunctionList, c.function}});
        EXPECT_EQ(ItemsOf(dlg, kRangeCombo), c.entries) << sim::modelName(c.model) << " " << c.function;
        for (const QString& entry : c.entries) {
            SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << (c.capExtended ? " extended " : " ")
                                            << c.function << " " << entry.toStdString());
            Choose(dlg, {{kFunctionList, c.function}, {kRangeCombo, entry}});
            ChooseNoSecondFunction(dlg);
            bool readBack = false;
            Submit(dlg, readBack);
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            // Checks the simulated meter's own error list, so a command the meter rejects fails
            // the row even when the dialog says nothing. front() is only evaluated when the list
            // is not empty.
            EXPECT_TRUE(m_sim->meter(0)->errors().empty()) << m_sim->meter(0)->errors().front();
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, 0));
            EXPECT_EQ(SelectedOf(dlg, kFunctionList), c.function);
            EXPECT_EQ(SelectedOf(dlg, kRangeCombo), entry);
        }
    }
}

// For each model and function, the option combo must list the table's texts in order. Each text is
// then submitted beside one fixed range, and it must send its word in the option command and come
// back selected along with that range.
TEST_F(DeviceSettingsRowsTest, EveryOptionIsSentAndReadBack) {
    struct Case {
        sim::Model model;
        // Passed to setIdentification on the simulated meter. The second row gives an
        // identification for which "Fast 5 Digits" sends 1 and "Fast 6 Digits" sends 0.2, the
        // reverse of the other T8100A row's 0.1 and 1.
        const char* identification; // "" for the instrument's own
        const char* function;
        QStringList texts; // of the option combo
        const char* command;
        // Matched to texts by index, so it needs at least as many entries as texts.
        QStringList words; // sent for the texts, position by position
    } cases[] = {
        {sim::Model::T8100A,
         "",
         "DC Voltage",
         {"Fast 4 Digits", "Fast 5 Digits", "Fast 6 Digits", "Slow 6 Digits"},
         "SENS:VOLT:DC:NPLC ",
         {"0.02", "0.1", "1", "10"}},
        {sim::Model::T8100A,
         "VRDN,T8100A,X1,1.02",
         "Resistance(2W)",
         {"Fast 4 Digits", "Fast 5 Digits", "Fast 6 Digits", "Slow 6 Digits"},
         "SENS:RES:NPLC ",
         {"0.02", "1", "0.2", "10"}},
        {sim::Model::T8100A,
         "",
         "AC Current",
         {"3 HZ", "20 HZ", "200 HZ"},
         "SENS:DET:BAND ",
         {"3", "20", "200"}},
        {sim::Model::T8100A, "", "Period", {"0.01s", "0.1s", "1s"}, "SENS:freq:APER ", {"0.01", "0.1", "1"}},
        {sim::Model::T8110A,
         "",
         "DC Current",
         {"0.001 PLC", "0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC", "0.6 PLC", "1 PLC", "2 PLC", "10 PLC",
          "100 PLC"},
         "SENS:CURR:DC:NPLC ",
         {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"}},
        {sim::Model::T8111A,
         "",
         "Resistance(4W)",
         {"0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC", "0.6 PLC", "1 PLC", "2 PLC", "10 PLC", "100 PLC"},
         "SENS:FRES:NPLC ",
         {"0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"}},
        {sim::Model::T8120,
         "",
         "DC Voltage",
         {"0.0005 PLC", "0.001 PLC", "0.002 PLC", "0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC", "1 PLC",
          "10 PLC", "100 PLC"},
         "SENS:VOLT:DC:NPLC ",
         {"0.0005", "0.001", "0.002", "0.006", "0.02", "0.06", "0.2", "1", "10", "100"}},
        {sim::Model::T8120,
         "",
         "TEMP",
         {"0.0005 PLC", "0.001 PLC", "0.002 PLC", "0.006 PLC", "0.02 PLC", "0.06 PLC", "0.2 PLC", "1 PLC",
          "10 PLC", "100 PLC"},
         "TEMP:NPLC ",
         {"0.0005", "0.001", "0.002", "0.006", "0.02", "0.06", "0.2", "1", "10", "100"}},
        {sim::Model::T8110A,
         "",
         "AC Voltage",
         {"3 HZ", "20 HZ", "200 HZ"},
         "SENS:DET:BAND ",
         {"3", "20", "200"}},
        {sim::Model::T8110A,
         "",
         "Frequency",
         {"0.01s", "0.1s", "1s"},
         "SENS:freq:APER ",
         {"0.01", "0.1", "1"}},
        {sim::Model::T8120,
         "",
         "Frequency",
         {"0.001s", "0.01s", "0.1s", "1s"},
         "SENS:freq:APER ",
         {"0.001", "0.01", "0.1", "1"}},
        {sim::Model::T8110A, "", "TEMP", {"C", "F", "K"}, "SENS:UNIT ", {"C", "F", "K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << " " << c.function);
        CSetDeviceDlg& dlg =
            OpenOn(c.model, {}, [&](sim::Multimeter& m) { m.setIdentification(c.identification); });
        Choose(dlg, {{kFunctionList, c.function}});
        // Checks the whole option list, in order, before any option is submitted.
        EXPECT_EQ(ItemsOf(dlg, kOptionCombo), c.texts);
        // With a fixed range (or sensor) beside each option: the read-back finds both.
        const QString range = dlg.GetItemString(kRangeCombo, 1);
        for (qsizetype i = 0; i < c.texts.size(); ++i) {
            SCOPED_TRACE(c.texts[i].toStdString());
            // Function, range and option are chosen together on each pass, because the read-back
            // at the end of the previous pass reloaded all three from the instrument.
            Choose(dlg, {{kFunctionList, c.function}, {kRangeCombo, range}, {kOptionCombo, c.texts[i]}});
            ChooseNoSecondFunction(dlg);
            bool readBack = false;
            const Commands writes = Submit(dlg, readBack);
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            // Worked example: the first T8110A row with "0.2 PLC" expects "SENS:CURR:DC:NPLC
            // 0.2\n".
            const std::string command = c.command + c.words[i].toStdString() + "\n";
            EXPECT_TRUE(Contains(writes, command)) << command;
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, 0));
            EXPECT_EQ(SelectedOf(dlg, kOptionCombo), c.texts[i]);
            EXPECT_EQ(SelectedOf(dlg, kRangeCombo), range);
        }
    }
}

// Every second function with every range or unit and every option its lists offer, on the models
// whose dialog sets them: Submit sets them in the instrument without a word against them, and the
// read-back finds each at its place. The lists are those of the second-function tables.
TEST_F(DeviceSettingsRowsTest, EverySecondFunctionChoiceIsSentAndReadBack) {
    // Holds values sent as words and shown as items alike. For the 8111 the list starts at 0.006.
    const QStringList nplc = {"0.001", "0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"};
    const QStringList nplc8111 = {"0.006", "0.02", "0.06", "0.2", "0.6", "1", "2", "10", "100"};
    const QStringList bandwidth = {"3", "20", "200"};
    const QStringList aperture = {"0.01s", "0.1s", "1s"};
    // Uses the order of the second-function tables. "B" and "N" swap places compared with the
    // primary TCOUPLE list.
    const QStringList types = {"K", "J", "R", "S", "T", "E", "B", "N", "C"};
    const QStringList sensors = {"PT100", "D100", "F100", "PT385", "PT3916", "USER", "SPRTD", "NTCT"};
    const QStringList units = {"C", "F", "K"};
    const QStringList volts = {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "1000 V"};
    const QStringList voltsAc = {"AUTO", "0.1 V", "1 V", "10 V", "100 V", "750 V"};
    // The labels differ from the primary lists ("100 OHM", not "100 ohm"), so each combo is
    // compared against its own table.
    const QStringList resistance = {"AUTO",     "100 OHM", "1K OHM",  "10K OHM",
                                    "100K OHM", "1M OHM",  "10M OHM", "100M OHM"};
    const QStringList frequency = {"AUTO", "0.1 VAC", "1 VAC", "10 VAC", "100 VAC", "750 VAC"};
    const QStringList currentFrequency = {"AUTO", "1 AAC", "3 AAC", "10 AAC"};
    const QStringList capacitance = {"AUTO", "1n F", "10n F", "100n F", "1u F", "10u F", "100u F"};
    // One second-function row. The labels are the texts of the static labels beside the second
    // range and option combos. An empty optionLabel means the option combo is expected hidden and
    // options stays empty.
    struct Case {
        sim::Model model;
        bool capExtended;
        const char* primary;
        const char* second;
        const char* rangeLabel;
        QStringList ranges;
        const char* optionLabel; // "" when the option is hidden
        QStringList options;
    } cases[] = {
        {sim::Model::T8110A, false, "TCOUPLE", "DCV", "Range", volts, "NPLC", nplc},
        {sim::Model::T8110A, false, "TCOUPLE", "DCI", "Range", {"1 A", "3 A", "10 A"}, "NPLC", nplc},
        {sim::Model::T8110A, false, "TCOUPLE", "RES", "Range", resistance, "NPLC", nplc},
        {sim::Model::T8110A, false, "TCOUPLE", "FRES", "Range", resistance, "NPLC", nplc},
        {sim::Model::T8110A, false, "TCOUPLE", "ACV", "Range", voltsAc, "Bandwidth (Hz)", bandwidth},
        {sim::Model::T8110A,
         false,
         "TCOUPLE",
         "ACI",
         "Range",
         {"AUTO", "1 A", "3 A", "10 A"},
         "Bandwidth (Hz)",
         bandwidth},
        {sim::Model::T8110A, false, "TCOUPLE", "FREQ", "Range", frequency, "Aperture (s)", aperture},
        {sim::Model::T8110A, false, "TCOUPLE", "PERIOD", "Range", frequency, "Aperture (s)", aperture},
        {sim::Model::T8110A, false, "TCOUPLE", "CURR FREQ", "Range", currentFrequency, "Aperture (s)",
         aperture},
        {sim::Model::T8110A, false, "TCOUPLE", "CURR PERIOD", "Range", currentFrequency, "Aperture (s)",
         aperture},
        {sim::Model::T8110A, false, "TCOUPLE", "CAP", "Range", capacitance, "", {}},
        {sim::Model::T8110A,
         true,
         "TCOUPLE",
         "CAP",
         "Range",
         capacitance + QStringList{"1m F", "10m F"},
         "",
         {}},
        {sim::Model::T8110A, false, "TCOUPLE", "TEMP", "UNIT", units, "SENSOR", sensors},
        {sim::Model::T8110A, false, "DC Voltage", "TCOUPL", "UNIT", units, "TYPE", types},
        {sim::Model::T8110A, false, "TEMP", "TCOUPL", "UNIT", units, "TYPE", types},
        // The 8111: no 3 A, no 0.001 NPLC.
        {sim::Model::T8111A, false, "DC Current", "DCV", "Range", volts, "NPLC", nplc8111},
        {sim::Model::T8111A, false, "AC Voltage", "DCI", "Range", {"1 A", "10 A"}, "NPLC", nplc8111},
        {sim::Model::T8111A, false, "DC Current", "ACV", "Range", voltsAc, "Bandwidth (Hz)", bandwidth},
        {sim::Model::T8111A,
         true,
         "DC Current",
         "ACI",
         "Range",
         {"AUTO", "1 A", "10 A"},
         "Bandwidth (Hz)",
         bandwidth},
        {sim::Model::T8111A, false, "DC Current", "FREQ", "Range", frequency, "Aperture (s)", aperture},
        {sim::Model::T8111A, false, "DC Current", "PERIOD", "Range", frequency, "Aperture (s)", aperture},
        {sim::Model::T8111A,
         false,
         "DC Current",
         "CURR FREQ",
         "Range",
         {"AUTO", "1 AAC", "10 AAC"},
         "Aperture (s)",
         aperture},
        {sim::Model::T8111A,
         true,
         "AC Current",
         "CURR PERIOD",
         "Range",
         {"AUTO", "1 AAC", "10 AAC"},
         "Aperture (s)",
         aperture},
    };
    // Each row opens the dialog once, with the extended-capacitance flag from the case, and first
    // checks the labels and lists of the second function.
    for (const Case& c : cases) {
        CSetDeviceDlg& dlg =
            OpenOn(c.model, {}, [&](sim::Multimeter& m) { m.setCapacitanceExtended(c.capExtended); });
        Choose(dlg, {{kFunctionList, c.primary}, {kSecondFunctionCombo, c.second}});
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << (c.capExtended ? " extended " : " ")
                                        << c.primary << " with " << c.second);
        // The temperature seconds show "UNIT" here instead of "Range", and their option label
        // names the sensor or thermocouple type.
        EXPECT_EQ(dlg.GetDlgItemText(kSecondRangeLabel), c.rangeLabel);
        EXPECT_EQ(ItemsOf(dlg, kSecondRangeCombo), c.ranges);
        // The option combo must be visible exactly when the row has an option label, which is
        // tested by the label's first character.
        EXPECT_EQ(dlg.IsItemVisible(kSecondOptionCombo), *c.optionLabel != 0);
        if (*c.optionLabel) {
            EXPECT_EQ(dlg.GetDlgItemText(kSecondOptionLabel), c.optionLabel);
            EXPECT_EQ(ItemsOf(dlg, kSecondOptionCombo), c.options);
        }
        // Every range with an option beside it, until every option has been chosen too.
        const qsizetype runs = std::max(c.ranges.size(), c.options.size());
        for (qsizetype i = 0; i < runs; ++i) {
            const QString range = c.ranges[i % c.ranges.size()];
            // Rows without options pair every range with an empty option. The read-back must then
            // find the hidden option combo empty too.
            const QString option = c.options.isEmpty() ? QString() : c.options[i % c.options.size()];
            SCOPED_TRACE(testing::Message() << range.toStdString() << " " << option.toStdString());
            Choices choices = {{kFunctionList, c.primary}, {kSecondFunctionCombo, c.second}};
            // Beside a second function DC current takes a range of 1 A or more.
            if (QString(c.primary) == "DC Current")
                choices.push_back({kRangeCombo, "1 Adc"});
            // A temperature pair shares one unit, which the primary function's unit sets.
            if (c.ranges == units && ItemsOf(dlg, kOptionCombo) == units)
                choices.push_back({kOptionCombo, range});
            choices.push_back({kSecondRangeCombo, range});
            if (!option.isEmpty())
                choices.push_back({kSecondOptionCombo, option});
            Choose(dlg, choices);
            bool readBack = false;
            Submit(dlg, readBack);
            // Unlike the earlier tests, these rows also require Submit to report that it read the
            // settings back.
            EXPECT_TRUE(readBack);
            EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
            EXPECT_TRUE(m_sim->meter(0)->errors().empty()) << m_sim->meter(0)->errors().front();
            ASSERT_TRUE(dlg.UserSelect(kDeviceList, 0));
            EXPECT_EQ(SelectedOf(dlg, kFunctionList), c.primary);
            EXPECT_EQ(SelectedOf(dlg, kSecondFunctionCombo), c.second);
            // The second function's range and option are compared by text after the reload, so the
            // instrument's state has to map back to the same combo items.
            EXPECT_EQ(SelectedOf(dlg, kSecondRangeCombo), range);
            EXPECT_EQ(SelectedOf(dlg, kSecondOptionCombo), option);
        }
    }
}

// Opens each case on an instrument in DC current with AC voltage as its second function. It then
// checks which message, query and range command come from choosing a DC current range and a second
// function.
TEST_F(DeviceSettingsRowsTest, WithASecondFunctionDcCurrentBelowOneAmpereGoesToOneAmpere) {
    // Compared as the whole text, line breaks included, so any change in wording fails the test.
    const QString message = "When 2ND function is activated, the DCI range must set between 1A to 10A.\nThe "
                            "Range will be set to 1A.\n";
    struct Case {
        sim::Model model;
        const char* range;
        const char* second;
        const char* sent; // the fixed range sent, "" for AUTO
        // With a second function, true means the message appears. With "NONE", true means
        // "func2?\n" is the first write. Either way, "sent" gives the range that goes out.
        bool rule;        // the message shown (with a second function) or the second function asked
    } cases[] = {
        {sim::Model::T8110A, "AUTO", "ACV", "1.000000000000", true},
        {sim::Model::T8110A, "10m Adc", "ACV", "1.000000000000", true},
        {sim::Model::T8110A, "100m Adc", "ACV", "1.000000000000", true},
        {sim::Model::T8110A, "1 Adc", "ACV", "1.000000000000", false},
        {sim::Model::T8110A, "3 Adc", "ACV", "3.000000000000", false},
        {sim::Model::T8111A, "100m Adc", "DCV", "1.000000000000", true},
        {sim::Model::T8111A, "1 Adc", "DCV", "1.000000000000", false},
        {sim::Model::T8111A, "10 Adc", "DCV", "10.000000000000", false},
        {sim::Model::T8110A, "AUTO", "NONE", "", true},
        {sim::Model::T8110A, "100m Adc", "NONE", "0.100000000000", true},
        {sim::Model::T8110A, "1 Adc", "NONE", "1.000000000000", false},
        {sim::Model::T8111A, "100m Adc", "NONE", "0.100000000000", true},
        {sim::Model::T8111A, "1 Adc", "NONE", "1.000000000000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << " " << c.range << " with " << c.second);
        // The second list gives the meter's setup before the dialog reads it, so the dialog starts
        // with a second function active.
        CSetDeviceDlg& dlg = OpenOn(c.model, {"CONF:CURR:DC", "FUNC2 \"VOLT:AC\""});
        Choose(dlg, {{kRangeCombo, c.range}, {kSecondFunctionCombo, c.second}});
        bool readBack = false;
        const Commands writes = Submit(dlg, readBack);
        EXPECT_TRUE(readBack);
        const bool withSecond = QString(c.second) != "NONE";
        // Texts() is compared as a whole list, so a rule row must show exactly this one message
        // and any other row none at all. For example, T8110A "10m Adc" with "ACV" shows it and
        // sends 1 A.
        EXPECT_EQ(m_ui.Texts(), withSecond && c.rule ? QStringList{message} : QStringList{});
        // Without a second function, the instrument's own is asked for (and switched off).
        ASSERT_FALSE(writes.empty());
        // Only the "NONE" rows below 1 A start with this query. "1 Adc" with "NONE" must send
        // something else first, which is why the list is checked as non-empty first.
        EXPECT_EQ(writes.front() == "func2?\n", !withSecond && c.rule);
        // An empty "sent" stands for AUTO, which goes out as the auto-range command rather than a
        // fixed value. For example, T8110A "AUTO" with "NONE" sends no fixed range.
        if (QString(c.sent).isEmpty()) {
            EXPECT_TRUE(Contains(writes, "SENS:CURR:DC:RANG:AUTO 1\n"));
        } else {
            EXPECT_TRUE(Contains(writes, std::string("SENS:CURR:DC:RANGE ") + c.sent + "\n"));
        }
    }
}

// For each sensor, types into the coefficient edits and checks that exactly the expected
// coefficient commands go out, in the order Submit writes them.
TEST_F(DeviceSettingsRowsTest, CoefficientCommandsOfEverySensor) {
    struct Case {
        sim::Model model;
        const char* sensor;
        // The edits do not map to the same command for every sensor. For SPRTD, alpha goes to
        // RZER, beta to A4, delta to B4, rzero to Ax, B7 to Bx and C7 to Cx. For NTCT, alpha gives
        // A, delta gives B and B7 gives C.
        std::vector<std::pair<int, const char*>> typed; // edit -> text
        Commands commands;                              // the coefficient commands, in order
    } cases[] = {
        {sim::Model::T8110A,
         "USER",
         {{kAlphaEdit, "0.0039"}, {kBetaEdit, "0.25"}, {kDeltaEdit, "1.5"}, {kRzeroEdit, "100"}},
         {"SENS:TEMP:RTD:ALPH 0.0039\n", "SENS:TEMP:RTD:BETA 0.25\n", "SENS:TEMP:RTD:DELT 1.5\n",
          "SENS:TEMP:RTD:RZER 100\n"}},
        {sim::Model::T8100A,
         "SPRTD",
         {{kAlphaEdit, "25.5"},
          {kBetaEdit, "-0.25"},
          {kDeltaEdit, "0.125"},
          {kRzeroEdit, "0.5"},
          {kB7Edit, "-0.75"},
          {kC7Edit, "1"}},
         {"SENS:TEMP:SPRTD:RZER 25.5\n", "SENS:TEMP:SPRTD:A4 -0.25\n", "SENS:TEMP:SPRTD:B4 0.125\n",
          "SENS:TEMP:SPRTD:Ax 0.5\n", "SENS:TEMP:SPRTD:Bx -0.75\n", "SENS:TEMP:SPRTD:Cx 1\n"}},
        {sim::Model::T8111A,
         "NTCT",
         {{kAlphaEdit, "0.001"}, {kDeltaEdit, "0.0002"}, {kB7Edit, "1e-07"}},
         {"TEMP:NTCT:A 0.001\n", "TEMP:NTCT:B 0.0002\n", "TEMP:NTCT:C 1e-07\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << sim::modelName(c.model) << " " << c.sensor);
        // Opened on TEMP so that the range combo holds the sensors chosen next.
        CSetDeviceDlg& dlg = OpenOn(c.model, {"CONF:TEMP"});
        Choose(dlg, {{kRangeCombo, c.sensor}});
        ChooseNoSecondFunction(dlg);
        for (const auto& [edit, text] : c.typed)
            ASSERT_TRUE(dlg.UserType(edit, text));
        bool readBack = false;
        const Commands writes = Submit(dlg, readBack);
        EXPECT_TRUE(m_ui.messages.empty()) << m_ui.Last().text.toStdString();
        Commands coefficients;
        // Keeps only writes that start with one of the three coefficient prefixes (rfind at
        // position 0 is a starts-with test). It drops any write containing "TYPE" and any query,
        // even under those prefixes. The order of the writes is kept, so the comparison below also
        // checks the order.
        for (const std::string& w : writes)
            if (w.find("TYPE") == std::string::npos && w.find('?') == std::string::npos &&
                (w.rfind("SENS:TEMP:RTD:", 0) == 0 || w.rfind("SENS:TEMP:SPRTD:", 0) == 0 ||
                 w.rfind("TEMP:NTCT:", 0) == 0))
                coefficients.push_back(w);
        EXPECT_EQ(coefficients, c.commands);
    }
}

// The combo shows 4W for the FRTD and FTH settings and 2W for RTD and THER. A reply in quotes,
// "\"FRTD\"", shows 2W and sends RTD, while "FTH " with a trailing space still shows 4W. Each row
// checks the combo, the global and the transducer word of the next Submit.
TEST_F(DeviceSettingsRowsTest, TheTransducerReplyDecidesTheWiringSubmitSends) {
    struct Case {
        const char* transducer; // the instrument's setting
        const char* reply;      // its reply to the transducer query in place of its own, where given
        QString wiring;         // shown in combo 1210
        const char* sent;       // the transducer word of the next Submit
    } cases[] = {
        {"RTD", "", "2W RTD", "RTD"},          {"FRTD", "", "4W RTD", "FRTD"},
        {"THER", "", "2W RTD", "RTD"},         {"FTH", "", "4W RTD", "FRTD"},
        {"FRTD", "\"FRTD\"", "2W RTD", "RTD"}, {"FTH", "FTH ", "4W RTD", "FRTD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transducer << " " << c.reply);
        // The instrument is put in TEMP with the case's transducer before the dialog reads it.
        // When a reply is given, the meter answers the transducer query with it instead of its
        // own.
        CSetDeviceDlg& dlg =
            OpenOn(sim::Model::T8110A, {"CONF:TEMP", std::string("TEMP:TRAN ") + c.transducer},
                   [&](sim::Multimeter& m) {
                       if (*c.reply)
                           m.setReplyOverride("TEMP:TRAN?", c.reply);
                   });
        EXPECT_EQ(SelectedOf(dlg, kWiringCombo), c.wiring);
        // The global must agree with the combo: 1 for "4W RTD", 0 for "2W RTD".
        EXPECT_EQ(g_transducerWiring, c.wiring == "4W RTD" ? 1 : 0);
        ChooseNoSecondFunction(dlg);
        bool readBack = false;
        const Commands writes = Submit(dlg, readBack);
        // Matched in the long command form, so the word sent follows the wiring shown, not the
        // setting the instrument held. For example, THER is sent back as RTD.
        EXPECT_TRUE(Contains(writes, std::string("SENS:TEMPerature:TRANsducer ") + c.sent + "\n"));
    }
}

} // namespace device_settings_row_tests
