// The application object of test and benchmark programs: Qt on the offscreen platform, numbers in
// the C locale, the framework in test mode (no timer fires by itself, no modal run or message box
// waits), the program named "ferrodesk" and a settings folder of the program's own.
#pragma once

#include "framework/dialog.h"
#include "framework/platform.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <clocale>
#include <cstdlib>

class HeadlessApp {
public:
    HeadlessApp(int& argc, char** argv) : m_app((Prepare(), argc), argv) {
        std::setlocale(LC_NUMERIC, "C");
        fw::SetTestMode(true);
        fw::SetProgramName("ferrodesk");
        setenv("FERRODESK_WINDIR", QDir::toNativeSeparators(m_settings.path()).toLocal8Bit().constData(), 1);
    }

private:
    static void Prepare() {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    QApplication m_app;
    QTemporaryDir m_settings;
};
