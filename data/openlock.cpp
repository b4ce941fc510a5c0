#include "data/openlock.h"

#include "data/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

EngineError lockedFailure(const QString &path, OpenLock::Mode mode)
{
    const QString file = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (mode == OpenLock::Mode::Exclusive)
        return EngineError(QStringLiteral("База данных «%1» открыта в программе «Практические материалы по "
                                          "казахскому языку». Закройте программу на всех компьютерах и у всех "
                                          "пользователей, которые работают с этой базой, и повторите команду. "
                                          "База данных не изменена.")
                               .arg(file));
    return EngineError(QStringLiteral("Базу данных «%1» сейчас изменяет команда praktika-setup (восстановление из "
                                      "копии или добавление из таблицы). Запустите программу, когда команда "
                                      "закончит работу.")
                           .arg(file));
}

} // namespace

#ifdef Q_OS_WIN

// Windows locks byte ranges, and SQLite locks its own ones near 1 GiB: this
// byte lies far beyond them and beyond any database, so no read or write of
// SQLite's ever meets it.
constexpr DWORD LockOffsetHigh = 0x7fff0000;

OpenLock::OpenLock(const QString &path, Mode mode)
{
    const QString name = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            throw lockedFailure(path, mode);
        return;
    }
    m_handle = handle;
}

OpenLock::~OpenLock()
{
    if (!m_handle)
        return;
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    UnlockFileEx(static_cast<HANDLE>(m_handle), 0, 1, 0, &at);
    CloseHandle(static_cast<HANDLE>(m_handle));
}

bool OpenLock::isHeld() const
{
    return m_handle != nullptr;
}

#else

OpenLock::OpenLock(const QString &path, Mode mode)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    // A file replaced between its opening and its lock (a restore just
    // done): the file the name leads to now is locked instead.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // O_NONBLOCK: a pipe in the file's place must not hold the start up.
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat opened{};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return;
        }
        int rc;
        do
            rc = ::flock(fd, (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw lockedFailure(path, mode);
            return; // no locks on this file system
        }
        struct stat now{};
        if (::stat(name.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

OpenLock::~OpenLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor
}

bool OpenLock::isHeld() const
{
    return m_fd >= 0;
}

#endif
