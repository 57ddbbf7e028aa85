// Readable Qt strings in the messages of failed tests. Without a printer of its own, GoogleTest
// prints a QString as the container of QChar it is, each character as raw bytes ("2-byte object
// <44-00>"); with this one it prints the text in quotes, and a QStringList as a list of such texts.
//
// Every file of every test program sees this header first (tests/support/CMakeLists.txt puts it
// ahead of each file), so all files of a program print a QString the same way. It declares no more
// than the printer, so that it brings no Qt macro into a file that does not use Qt.
#pragma once

#include <QtCore/qtconfigmacros.h>
#include <iosfwd>

QT_BEGIN_NAMESPACE
class QString;
void PrintTo(const QString& text, std::ostream* os);
QT_END_NAMESPACE
