// Small tests shared by the measurement window's concerns.
#pragma once

#include "core/instrument_query.h"
#include "core/instrument_search.h"

#include <QLatin1String>
#include <QString>
#include <initializer_list>

// An instrument index outside the window's instrument table (-1 for no selection, 10 for "none
// selected") addresses nothing.
inline bool IsInstrument(int n) {
    return n >= 0 && n < core::kMaxInstruments;
}

// Model and function texts are recognised by case-sensitive substrings found anywhere.
inline bool ContainsAny(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

// A text from an instrument or a file shown inside a message: cut to a readable length, the cut
// marked with an ellipsis.
QString MessageExcerpt(const QString& text);

// True when a "func?" reply (without its quotes) names a function of g_functionTable; the
// instruments answer "VOLT" and "CURR" for the DC functions.
bool IsTableFunction(const QString& reply);
// True when a reply arrived whole: read without error and shorter than one read's buffer (a reply
// that fills the buffer may be the start of a longer one).
bool IsWholeReply(const core::Reply& reply);
// True when a "func?" reply arrived whole and names a function of g_functionTable. Any other reply
// is never taken for a function, nor built into a command.
bool IsFunctionReply(const core::Reply& reply);
// True when a "func2?" reply (without its quotes) names a second function, "NONE" included.
bool IsSecondFunctionName(const QString& reply);
