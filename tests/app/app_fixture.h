// Shared set-up of the measurement window tests: the global tables, the program's pictures, a
// settings folder of the test's own (with or without a language file), a message recorder and a
// modal driver, so that the window can be made, started and driven as a user would.
#pragma once

#include "app/measurement_window.h"
#include "framework/dialog.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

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
    // Closes the window and installs an empty bench for the next start.
    void RestartWithEmptyBench();
    // Puts instrument `i` of the bench into a state with commands of its own (each sent with a
    // line feed), as its front panel would, and forgets those commands in its transcript.
    void PrepareInstrument(std::size_t i, const std::vector<std::string>& commands);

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
