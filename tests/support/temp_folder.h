// A temporary folder for one test, removed afterwards; optionally the process's current folder
// for its lifetime (the record folder rule works on the current folder).
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class TempFolder {
public:
    // The record folder rule looks for "DB" in the current folder's path, so a random name that
    // happens to spell it is drawn again.
    TempFolder() {
        do
            m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ferrodesk-test-XXXXXX");
        while (m_dir->path().contains("DB"));
    }
    QString Path() const { return m_dir->path(); }
    QString File(const QString& name) const { return m_dir->filePath(name); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Makes `path` the current folder and puts the previous one back at the end of the scope.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_previous;
};

// Points the settings folder (where the language file lives) at `path` for the scope.
class SettingsFolderScope {
public:
    explicit SettingsFolderScope(const QString& path) : m_previous(qgetenv("FERRODESK_WINDIR")) {
        qputenv("FERRODESK_WINDIR", path.toLocal8Bit());
    }
    ~SettingsFolderScope() { qputenv("FERRODESK_WINDIR", m_previous); }
    SettingsFolderScope(const SettingsFolderScope&) = delete;
    SettingsFolderScope& operator=(const SettingsFolderScope&) = delete;

private:
    QByteArray m_previous;
};
