// Shared set-up of the Device Settings tests: the global tables, a settings folder of the test's
// own, a message recorder, a modal driver and a simulated bench. The dialog is driven either on
// its own (sessions opened here, the instrument fields written as discovery writes them, then
// Create()) or through the measurement window's opener with a modal script.
#pragma once

#include "app/measurement_window.h"
#include "framework/dialog.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "settings/device_settings_dlg.h"
#include "tests/support/temp_folder.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The items of a combo or list box, and the text of its selected item ("" for none).
QStringList ItemsOf(const fw::Dialog& dialog, int id);
QString SelectedOf(const fw::Dialog& dialog, int id);

using Commands = std::vector<std::string>;
using Choices = std::vector<std::pair<int, QString>>;

class DeviceSettingsTest : public ::testing::Test {
protected:
    DeviceSettingsTest();
    ~DeviceSettingsTest() override;

    // The dialog's file-scope state as at program start (it outlives the dialog and the tests).
    static void ResetFileScopeState();
    // Attaches an instrument to the bench over USB (its model's own ids).
    std::shared_ptr<sim::Multimeter> AddUsb(sim::Model model);
    // Puts instrument `i` into a state with SCPI commands (each sent with a line feed), as its front
    // panel would, and forgets them in its transcript.
    void Prepare(std::size_t i, const std::vector<std::string>& commands);
    // The messages written to instrument `i` since its transcript was last cleared.
    std::vector<std::string> Writes(std::size_t i) const;
    void ClearTranscripts();

    // The dialog on its own: a session for every instrument of the bench, in attachment order,
    // the identification of each (or the text given for it), then set-up. `count` instruments
    // are announced (when negative: all at the first opening, as before at the next).
    CSetDeviceDlg& OpenDialog(const QStringList& identifications = {}, int count = -1);
    // Closes the dialog opened with OpenDialog (its fields stay).
    void CloseDialog();
    // A new bench with one instrument in the given state (after `setup`), the file-scope state as
    // at program start, and the dialog opened on it.
    CSetDeviceDlg& OpenOn(sim::Model model, const std::vector<std::string>& state,
                          const std::function<void(sim::Multimeter&)>& setup = {});
    // Chooses items by their texts, in order, as a user does.
    void Choose(CSetDeviceDlg& dlg, const Choices& choices);
    // Clicks Submit; returns the commands it sent before its read-back, and whether the read-back
    // followed.
    Commands Submit(CSetDeviceDlg& dlg, bool& readBack);

    // The measurement window on the bench; discovery writes the instruments into its dialog.
    CT8100A_APDlg& StartWindow();
    // Opens Device Settings from the window's menu and runs `script` on the dialog inside its
    // modal run. Fails the test when the script did not run.
    void RunThroughWindow(const std::function<void(CSetDeviceDlg&)>& script);

    TempFolder m_settings;
    TempFolder m_work;
    SettingsFolderScope m_settingsScope;
    CurrentFolder m_cwd;
    fw::UiRecorder m_ui;
    fw::ModalDriver m_modal;
    std::shared_ptr<sim::Bench> m_sim;
    std::unique_ptr<CSetDeviceDlg> m_dlg;
    std::unique_ptr<CT8100A_APDlg> m_window;
    ViSession m_rm = VI_NULL;
};
