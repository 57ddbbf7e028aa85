/*
 * Replaces a file whole through a temporary beside it, named with the process id. Open makes the
 * temporary and copies the destination's permissions. Write appends until a write fails. Commit
 * flushes, closes and renames the temporary over the destination, and the destructor unlinks a
 * temporary that was never renamed. The pid in the name lets RemoveStaleTemporaries find leftovers
 * of processes that have ended.
 */
#include "framework/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

constexpr char kPrefix[] = ".ferrodesk-";
constexpr char kSuffix[] = ".part";

// Makes and opens a new temporary in `folder`; -1 when it cannot. `path` receives its name.
int OpenTemporary(const QString& folder, QString& path) {
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("%1%2-XXXXXX%3")
                                                                  .arg(QLatin1String(kPrefix))
                                                                  .arg(::getpid())
                                                                  .arg(QLatin1String(kSuffix))));
    // The suffix length is sizeof minus the terminator, 5 for ".part", so mkstemps fills the six
    // X's before the suffix and creates the file exclusively.
    const int fd = ::mkstemps(name.data(), static_cast<int>(sizeof kSuffix - 1));
    if (fd >= 0)
        path = QFile::decodeName(name);
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A write that takes nothing: the device has no room left.
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

ReplacingFile::~ReplacingFile() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_temporary.isEmpty())
        ::unlink(QFile::encodeName(m_temporary).constData());
}

bool ReplacingFile::Open(const QString& destination) {
    m_destination = destination;
    m_failed = false;
    m_errno = 0;
    m_fd = OpenTemporary(QFileInfo(destination).absolutePath(), m_temporary);
    if (m_fd < 0) {
        m_errno = errno;
        return false;
    }
    // mkstemp makes the file private to the user; give it what the file it replaces has, else
    // what a new file gets under the umask.
    struct stat old{};
    if (::stat(QFile::encodeName(destination).constData(), &old) == 0) {
        ::fchmod(m_fd, old.st_mode & 07777);
    } else {
        // The umask can only be read by setting it, so it is set to 0 and put back at once; a mask
        // of 022 gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(m_fd, 0666 & ~mask);
    }
    return true;
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
    if (m_fd < 0 || m_failed)
        return false;
    if (!WriteAll(m_fd, data, size)) {
        m_errno = errno;
        m_failed = true;
    }
    return !m_failed;
}

bool ReplacingFile::Commit() {
    if (m_fd < 0)
        return false;
    bool ok = !m_failed;
    if (ok && ::fsync(m_fd) != 0) {
        m_errno = errno;
        ok = false;
    }
    // The errno of the first failing step is kept: a close that fails after a failed fsync does
    // not overwrite it.
    if (::close(m_fd) != 0 && ok) {
        m_errno = errno;
        ok = false;
    }
    // The descriptor counts as closed whatever close returned, so the destructor does not close it
    // twice; on failure the temporary stays named for the destructor to unlink.
    m_fd = -1;
    if (!ok)
        return false;
    if (::rename(QFile::encodeName(m_temporary).constData(), QFile::encodeName(m_destination).constData()) !=
        0) {
        m_errno = errno;
        return false;
    }
    // Clearing the name keeps the destructor from unlinking what is now the destination.
    m_temporary.clear();
    return true;
}

QString MakeTemporaryIn(const QString& folder) {
    QString path;
    const int fd = OpenTemporary(folder, path);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

bool SyncFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void RemoveStaleTemporaries(const QString& folder) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("%1*%2").arg(QLatin1String(kPrefix), QLatin1String(kSuffix))},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // ".ferrodesk-<pid>-XXXXXX.part": the pid runs up to the next dash.
        const qsizetype start = static_cast<qsizetype>(sizeof kPrefix - 1);
        const qsizetype dash = name.indexOf(QLatin1Char('-'), start);
        if (dash <= start)
            continue;
        bool number = false;
        const long pid = name.mid(start, dash - start).toLong(&number);
        if (!number || pid <= 0)
            continue;
        // Signal 0 only tests whether the process exists. ESRCH means it is gone, while EPERM
        // (another user's process) keeps the file, as does this process's own pid.
        if (pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::unlink(QFile::encodeName(dir.filePath(name)).constData());
    }
}

} // namespace fw
