// Shared set-up of the measurement window tests: the global tables, the program's pictures, a
// settings folder of the test's own (with or without a language file), the system locale of an
// English-speaking user (a test of another language sets its own), a message recorder and a modal
// driver, so that the window can be made, started and driven as a user would.
#pragma once

#include "app/measurement_window.h"
#include "framework/dialog.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "tests/support/locale_scope.h"
#include "tests/support/temp_folder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace usbtmcmodel {
struct Driver;
}

// Controls of the Reading Settings dialog, for tests that drive it as a user does.
namespace readingsettings {
constexpr int kSingle = 1025;       // radio: single-device reading
constexpr int kMulti = 1026;        // radio: multi-device reading
constexpr int kSaveSingle = 1027;   // single page: log the readings
constexpr int kSaveMulti = 1028;    // multi page: log the current slot's readings
constexpr int kPrev = 1029;         // multi page: previous slot
constexpr int kNext = 1030;         // multi page: next slot
constexpr int kRecordSingle = 1053; // single page: the record list (item r - 1 is record r)
constexpr int kRecordMulti = 1054;  // multi page: the record list of the current slot
constexpr int kDeviceList = 1157;   // multi page: the instruments to read side by side
constexpr int kSelect = 1204;       // multi page: takes the instruments selected in the list
} // namespace readingsettings

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // Writes `content` (UTF-8) as the language file FERRODESK.ini of the test's settings folder.
    void WriteLanguageFile(const QByteArray& content);
    // Copies the language file the program ships into the test's settings folder.
    void InstallShippedLanguageFile();
    // Makes the measurement window and runs its start-up (OnInitDialog).
    CT8100A_APDlg& StartWindow();
    // Makes `bench` the simulated bench the window's VISA calls reach, in place of the test's own.
    void UseBench(std::shared_ptr<sim::Bench> bench);
    // Serves the bench's first instrument, a multimeter on USB, through the USBTMC backend over a
    // stand-in for the kernel's usbtmc driver, listed from a sysfs tree made in `sysfs`, in place of
    // the bench: the stand-in, whose rules the test may set.
    std::shared_ptr<usbtmcmodel::Driver> ServeOverUsbDriverStandIn(const TempFolder& sysfs);
    // Closes the window and installs an empty bench for the next start.
    void RestartWithEmptyBench();
    // Puts instrument `i` of the bench into a state with commands of its own (each sent with a
    // line feed), as its front panel would, and forgets those commands in its transcript.
    void PrepareInstrument(std::size_t i, const std::vector<std::string>& commands);
    // Opens Reading Settings with the window's command and runs `steps` in it as the user's input.
    // False when the command was refused or the steps never ran (the dialog did not open).
    [[nodiscard]] bool RunReadingSettings(CT8100A_APDlg& w, std::function<void(fw::Dialog&)> steps);
    // The user chooses single-device reading logging into `record` in Reading Settings; record 0:
    // the save box is checked, no record is chosen and the dialog is left with Esc, which keeps
    // that.
    void ChooseSingleRecord(CT8100A_APDlg& w, int record);
    // The user chooses multi-device reading of the first records.size() instruments in Reading
    // Settings, slot k logging into records[k] (0: slot k does not log).
    void ChooseMultiRecords(CT8100A_APDlg& w, const std::vector<int>& records);
    // The steps of that choice inside the open dialog, without leaving it.
    static void ChooseMultiRecordsIn(fw::Dialog& d, const std::vector<int>& records);

    // The window takes its language from the system locale: English here, whatever the language of
    // the user running the tests.
    LocaleScope m_systemLocale{"C.UTF-8"};
    TempFolder m_settings;
    TempFolder m_work; // the current folder while the test runs (records go below it)
    SettingsFolderScope m_settingsScope;
    CurrentFolder m_cwd;
    fw::UiRecorder m_ui;
    fw::ModalDriver m_modal;
    // The simulated bench of the test, the only backend while it runs: empty unless the test
    // attaches instruments (before StartWindow(), so that discovery finds them). No test ever
    // reaches real hardware.
    std::shared_ptr<sim::Bench> m_sim;
    std::unique_ptr<CT8100A_APDlg> m_window;
};
