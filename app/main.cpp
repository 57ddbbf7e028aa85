#include "app/application.h"
#include "core/language.h"
#include "framework/platform.h"
#include "framework/replace_file.h"
#include "instruments/bench.h"
#include "visa/backend.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ferrodesk");
    // SCPI and record texts never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    // The installed language file goes into the settings folder when that has none, before the
    // window's start-up check looks for it there.
    // A language file write cut short by a killed process leaves its temporary; it goes first.
    fw::RemoveStaleTemporaries(fw::SettingsFolder());
    theApp.m_languageFileCopy = CopyInstalledLanguageFile();
    // FERRODESK_SIM puts the simulated instruments it describes in place of USB and GPIB.
    if (std::shared_ptr<sim::Bench> bench = sim::Bench::fromEnvironment())
        visa::setBackends(sim::benchBackends(bench));
    theApp.InitInstance();
    return 0;
}
