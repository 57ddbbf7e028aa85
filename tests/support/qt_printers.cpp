/*
 * Prints a QString in failure messages as its text in double quotes.
 */
#include "tests/support/qt_printers.h"

#include <QString>
#include <ostream>

QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
