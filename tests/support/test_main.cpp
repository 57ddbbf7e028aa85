// Test entry point: a QApplication on the offscreen platform, numbers in the C locale, the
// framework in test mode (no real modal loops, timers fired by the tests) and a settings folder
// of the test program's own, so that no test reads or writes the user's files.
#include "framework/dialog.h"
#include "framework/platform.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    fw::SetTestMode(true);
    fw::SetProgramName("ferrodesk");
    QTemporaryDir settings;
    setenv("FERRODESK_WINDIR", QDir::toNativeSeparators(settings.path()).toLocal8Bit().constData(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
