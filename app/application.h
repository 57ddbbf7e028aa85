// The application object: fills the global tables and runs the measurement window; the program
// ends when that window closes.
#pragma once

class CT8100A_APApp {
public:
    // Returns false always: the program's whole life is one run of the measurement window.
    bool InitInstance();
};

extern CT8100A_APApp theApp;
