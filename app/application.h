// The application object: fills the global tables and runs the measurement window; the program
// ends when that window closes.
#pragma once

#include "core/language.h"

class CT8100A_APApp {
public:
    // Returns false always: the program's whole life is one run of the measurement window.
    bool InitInstance();

    // What the start's copy of the installed language file did, for the window's start-up check.
    LanguageFileCopy m_languageFileCopy;
};

extern CT8100A_APApp theApp;
