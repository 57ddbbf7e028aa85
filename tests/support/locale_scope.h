// The language the program takes from the system locale, set for one test: LANG is set, LC_ALL
// and LC_MESSAGES (which would win over it) are cleared, and all three come back afterwards.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class LocaleScope {
public:
    explicit LocaleScope(const char* lang)
        : m_all(qgetenv("LC_ALL")), m_messages(qgetenv("LC_MESSAGES")), m_lang(qgetenv("LANG")) {
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", lang);
    }
    ~LocaleScope() {
        Restore("LC_ALL", m_all);
        Restore("LC_MESSAGES", m_messages);
        Restore("LANG", m_lang);
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    static void Restore(const char* name, const QByteArray& value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_all, m_messages, m_lang;
};
