// Runs a test's body under a process locale that writes a decimal comma, to prove that number
// texts never follow the user's locale. scripts/install-deps.sh generates de_DE.UTF-8; on a machine
// without it the test fails (active() is false) rather than passing unchecked.
#pragma once

#include <clocale>
#include <cstring>
#include <string>

class DecimalCommaLocale {
public:
    DecimalCommaLocale() {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        m_previous = previous ? previous : "C";
        m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr &&
                   std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // True when the process now writes "1,5" for 1.5.
    bool active() const { return m_active; }

    static constexpr const char* kMissing =
        "no decimal-comma locale: scripts/install-deps.sh generates de_DE.UTF-8";

private:
    std::string m_previous;
    bool m_active = false;
};
