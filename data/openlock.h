#pragma once

#include <QString>

// Whether a program has the database file open. Each program holds a shared
// lock on the file while its data module has it open, so that many users of
// one computer may have it open at once; a change made from outside the
// program (the setup command's restore and imports) takes it exclusively,
// without waiting, and is refused while any program holds it. The lock is
// on the file itself and needs only the right to read it.
//
// On Linux it is flock(), which does not meet SQLite's own fcntl() locks.
// The descriptor must be closed only after SQLite has closed the file:
// closing any descriptor of a file drops the process's fcntl() locks on it.
class OpenLock
{
public:
    enum class Mode { Shared, Exclusive };

    // A missing or unreadable file, or a file system without locks, is not
    // locked: whoever opens the file then says what is wrong with it. Throws
    // EngineError when the file is locked the other way.
    OpenLock(const QString &path, Mode mode);
    ~OpenLock();
    OpenLock(const OpenLock &) = delete;
    OpenLock &operator=(const OpenLock &) = delete;

    bool isHeld() const;

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
