#include "app/application.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("ferrodesk");
    // SCPI and record texts never follow the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    theApp.InitInstance();
    return 0;
}
