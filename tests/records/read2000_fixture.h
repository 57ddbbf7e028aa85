// Shared set-up of the Multiple Readings tests: a folder of the test's own as the current folder
// with its DB folder, a settings folder with the shipped language file, the message recorder, the
// modal driver and a bench whose sessions and display names are written into the dialog as
// discovery writes them. A bench holds simulated instruments, or scripted ones that answer what a
// test gives them.
#pragma once

#include "database/record_database.h"
#include "framework/dialog.h"
#include "framework/ui_recorder.h"
#include "instruments/bench.h"
#include "instruments/sim_backend.h"
#include "records/read2000_dlg.h"
#include "tests/records/shipped_language.h"
#include "tests/support/temp_folder.h"

#include <QObject>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An instrument that answers "*idn?", "func?", "func2?" and "read?" with the texts it is given
// and keeps what it was sent. A read with nothing to deliver times out.
class ScriptedInstrument : public sim::SimInstrument {
public:
    std::string identification = "Tessivo,T8110A,TS00001,1.00";
    std::string function = "\"VOLT\"";
    std::string secondFunction = "\"NONE\"";
    std::deque<std::string> readings; // replies to "read?", in order; then silence

    std::vector<std::string> writes;     // every message written
    std::vector<std::uint32_t> timeOuts; // time-outs waited out, in milliseconds

    bool write(std::string_view message) override;
    ReadOutcome read(std::size_t maxBytes, std::string& out, bool& end) override;
    void waitedOut(std::uint32_t milliseconds) override { timeOuts.push_back(milliseconds); }
    bool clear() override;
    bool lost() const override { return false; }

private:
    std::string m_output;
    std::size_t m_offset = 0;
};

// Scripted instruments on USB with the T8110A's ids.
class ScriptedBench : public sim::SimBench {
public:
    std::shared_ptr<ScriptedInstrument> Add();
    std::vector<sim::SimResource> simResources() const override { return m_resources; }
    std::size_t size() const override { return m_resources.size(); }
    void setRealTime(bool) override {}

private:
    std::vector<sim::SimResource> m_resources;
};

// Runs `step` each time the capture dispatches waiting events, until it returns true: what a user
// does while a capture runs.
class DuringCapture {
public:
    explicit DuringCapture(std::function<bool()> step);
    // The step has returned true.
    bool Done() const { return m_done; }
    // Dispatches of waiting events the step has seen.
    int Calls() const { return m_calls; }

private:
    void Post();

    QObject m_context;
    std::function<bool()> m_step;
    bool m_done = false;
    int m_calls = 0;
};

// What a record file holds.
struct RecordContents {
    std::optional<recorddb::FunctionNames> functions;
    std::optional<recorddb::DateTime> date;
    std::vector<recorddb::Reading> readings;
};

class Read2000Test : public ::testing::Test {
protected:
    Read2000Test();
    ~Read2000Test() override;

    // A bench of simulated instruments of these models, each on USB with its own ids.
    std::shared_ptr<sim::Bench> MakeBench(const std::vector<sim::Model>& models);
    // Makes `bench` the only VISA backend and writes its instruments into the dialog as discovery
    // does: a session with the 20 s time-out and the display name of each.
    void Connect(std::shared_ptr<sim::Bench> bench);
    void Connect(std::shared_ptr<ScriptedBench> bench);
    // Opens the dialog as a modeless window (its start-up runs); it is closed after the test.
    CRead2000Dlg& Open();
    // What a user does to start a capture: chooses the slot's entry, types the count and presses
    // Start Reading. Returns whether Start Reading could be pressed.
    bool Start(CRead2000Dlg& dialog, int slot, const QString& count);

    std::string RecordPath(int slot) const;
    std::string DbfilePath(int slot) const;
    // A record file of the program with the given rows.
    void MakeRecord(int slot, std::optional<recorddb::FunctionNames> functions,
                    const recorddb::DateTime& date, int readings = 0);
    RecordContents ReadRecord(int slot) const;

    TempFolder m_settings;
    TempFolder m_work; // the current folder; records go to its DB folder
    SettingsFolderScope m_settingsScope;
    ShippedLanguageFile m_language{m_settings.Path()};
    CurrentFolder m_cwd;
    std::string m_db;
    fw::UiRecorder m_ui;
    fw::ModalDriver m_modal;
    CRead2000Dlg m_dialog;

private:
    void WriteInstruments(const std::vector<std::string>& resources,
                          const std::vector<std::string>& identifications);
};
