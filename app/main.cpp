#include "app/application.h"
#include "core/language.h"
#include "framework/platform.h"
#include "framework/replace_file.h"
#include "instruments/bench.h"
#include "visa/backend.h"

#include <QApplication>
#include <QtGlobal>
#include <clocale>

int main(int argc, char** argv) {
    // On X11 the window goes to the server through the connection, not through shared memory.
    // While reading, each tick repaints the same small areas (the reading displays, part of the
    // graph) 40 times a second; with shared memory Qt makes a round trip to the server before it
    // paints again into an area it has just sent, which costs the program more than sending those
    // few pixels does. A value the user has set is left as it is.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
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
