// Number texts in the C locale, whatever the user's locale: SCPI replies, record texts and the
// dialogs' number fields always use '.' as the decimal point.
#pragma once

#include <QString>
#include <locale.h>
#include <string>

namespace fw {

// The process's one C locale object, for the *_l conversions (strtod_l and the like).
locale_t CLocale();

// printf-style formatting in the C locale. The format must be a literal of the program, never
// a text that came from a user or an instrument.
QString Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStd(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The C library's leading-number reading: skips leading white space, reads the longest number
// at the front and ignores the rest; 0 when there is none ("500ms" -> 500, "abc" -> 0).
int AtoI(const QString& text);
int AtoI(const std::string& text);
double AtoF(const QString& text);
double AtoF(const std::string& text);

// Whole-text parsing as the dialogs' number fields do it: leading and trailing white space is
// allowed, anything else makes the parse fail.
bool ParseInt(const QString& text, int& value);
bool ParseDouble(const QString& text, double& value);

} // namespace fw
