/*
 * Writes dated copies of an open SQLite database beside it, thins them out and checks a given
 * copy. Daily and before-change copies differ in how they are named and when they are made, but
 * both go through the same copying routine and then the same pruning. The copying fills a partial
 * file first and gives it the final name at the end, so a failure while copying leaves the earlier
 * copy in place. The file names carry the state: days are read back from them to decide what is
 * due and what is kept.
 */
#include "data/backup.h"

#include "data/errors.h"
#include "data/sqlitefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

#ifdef PRAKTIKA_SQLITE_DIRECT
#include <sqlite3.h>
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Backup {

namespace {

// The day a copy's name carries; invalid for any other name.
QDate dayOf(const QString &copy, const QString &databasePath)
{
    const QString name = QFileInfo(copy).fileName();
    const QString prefix = QFileInfo(databasePath).fileName() + QLatin1Char('.');
    // The 14 is ten characters of date and four of ".bak": for "praktika.db.2026-01-31.bak" the
    // prefix takes 12, 26 in all. Before-change copies are longer and fall out here, so they do
    // not count as daily ones.
    if (!name.startsWith(prefix) || !name.endsWith(QStringLiteral(".bak")) || name.size() != prefix.size() + 14)
        return {};
    return QDate::fromString(name.mid(prefix.size(), 10), Qt::ISODate);
}

PraktikaError copyFailure(const QString &target, const QString &reason)
{
    return PraktikaError(QStringLiteral("Не удалось записать резервную копию базы данных «%1»: %2")
                             .arg(QDir::toNativeSeparators(target), reason));
}

// The empty file that the copy is written into, made with the rights of the
// file rightsOf (when there is one) from the first moment: nobody whom that
// file keeps out can open it meanwhile. Its owner and group are those of
// rightsOf where this user may give them; a group that cannot be given takes
// the group's rights with it. Returns why it could not be made, or empty.
QString createLike(const QString &path, const QString &rightsOf)
{
#ifdef Q_OS_UNIX
    struct stat like{};
    const bool hasLike = ::stat(QFile::encodeName(rightsOf).constData(), &like) == 0;
    const mode_t mode = hasLike ? (like.st_mode & 0666) : 0666;
    // O_EXCL and O_NOFOLLOW refuse a name that exists or is a link. With a file to imitate, the
    // new one starts as 0600 and is widened below once its group is settled; otherwise the umask
    // narrows 0666.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          hasLike ? 0600 : mode);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (hasLike) {
        mode_t given = mode;
        // Giving away the owner usually needs privileges, so the group alone is tried next. If
        // that fails too and the file's group is a different one, the group's bits are dropped:
        // 0660 becomes 0600, because they would let in the wrong group.
        if (::fchown(fd, like.st_uid, like.st_gid) != 0 && ::fchown(fd, uid_t(-1), like.st_gid) != 0) {
            struct stat made{};
            if (::fstat(fd, &made) != 0 || made.st_gid != like.st_gid)
                given &= ~mode_t(0070);
        }
        ::fchmod(fd, given);
    }
    ::close(fd);
    return {};
#else
    // Windows: the copy takes the rights of its folder, as the database does.
    Q_UNUSED(rightsOf);
    // NewOnly makes an existing file a failure, as O_EXCL does above.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ? QString() : file.errorString();
#endif
}

} // namespace

QString copyName(const QString &databasePath, const QDate &day)
{
    return databasePath + QLatin1Char('.') + day.toString(Qt::ISODate) + QStringLiteral(".bak");
}

QStringList copies(const QString &databasePath)
{
    const QFileInfo db(databasePath);
    const QDir folder(db.absolutePath());
    QStringList out;
    // A name filter, not a pattern: the check runs at every start.
    const QStringList names = folder.entryList({db.fileName() + QStringLiteral(".\?\?\?\?-\?\?-\?\?.bak")}, QDir::Files,
                                               QDir::Name | QDir::Reversed);
    // The filter's question marks match any character, so a name such as
    // "praktika.db.2026-13-45.bak" gets this far and is dropped for having no valid day.
    for (const QString &name : names)
        if (dayOf(name, databasePath).isValid())
            out << folder.filePath(name);
    return out; // ISO dates sort as days do
}

void copyDatabase(QSqlDatabase src, const QString &target, const QString &rightsOf)
{
    const QString partial = target + QStringLiteral(".part");
    // A partial file left by an interrupted run would make the exclusive creation fail.
    QFile::remove(partial);
    if (const QString why = createLike(partial, rightsOf); !why.isEmpty())
        throw copyFailure(target, why);
#ifdef PRAKTIKA_SQLITE_DIRECT
    const QVariant handle = src.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw copyFailure(target, QStringLiteral("база данных не открыта."));
    // The variant holds the driver's own connection pointer. It stays the driver's and must not be
    // closed here.
    sqlite3 *from = *static_cast<sqlite3 *const *>(handle.constData());
    sqlite3 *to = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (backup) {
            // -1 copies all pages in one step, whose success is SQLITE_DONE rather than SQLITE_OK;
            // a busy or locked database is not retried and ends as a failure.
            rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            // When a backup cannot be started, SQLite leaves the error with the destination
            // connection.
            rc = sqlite3_errcode(to);
        }
    }
    const QString reason = rc == SQLITE_OK ? QString() : SqliteFailure::why(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    // Closed on failure as well, since SQLite can hand out a handle even when opening fails, and
    // before the file is removed or renamed.
    sqlite3_close(to);
    if (rc != SQLITE_OK) {
        QFile::remove(partial);
        throw copyFailure(target, reason);
    }
#else
    QSqlQuery q(src);
    // VACUUM INTO accepts an existing file as long as it is empty, so the one made above keeps its
    // rights. It cannot run inside a transaction.
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(partial);
    if (!q.exec()) {
        QFile::remove(partial);
        throw copyFailure(target, SqliteFailure::why(q.lastError()));
    }
#endif
    // QFile::rename does not overwrite, so the earlier copy has to go first.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw copyFailure(target, QStringLiteral("не удалось заменить прежнюю копию."));
    }
}

QString makeNow(QSqlDatabase db, const QString &databasePath, const QDate &today)
{
    const QString target = copyName(databasePath, today);
    // Replaces a copy already made today. If it throws, pruning is not reached and no older copy
    // is removed.
    copyDatabase(db, target, databasePath);
    prune(databasePath);
    return target;
}

namespace {

constexpr int KeptBeforeChange = 10;

QString beforeChangePattern(const QString &databasePath)
{
    return QFileInfo(databasePath).fileName() + QStringLiteral(".\?\?\?\?-\?\?-\?\?.before-*.bak");
}

} // namespace

QStringList beforeChangeCopies(const QString &databasePath)
{
    const QFileInfo db(databasePath);
    const QDir folder(db.absolutePath());
    QFileInfoList found = folder.entryInfoList({beforeChangePattern(databasePath)}, QDir::Files);
    // By the time they were made, which their names carry only to the second.
    std::sort(found.begin(), found.end(), [](const QFileInfo &a, const QFileInfo &b) {
        // Equal times fall back to the name, which gives the sort a definite order.
        return a.lastModified() != b.lastModified() ? a.lastModified() > b.lastModified() : a.fileName() > b.fileName();
    });
    QStringList out;
    for (const QFileInfo &f : found)
        out << f.absoluteFilePath();
    return out;
}

QString makeBeforeChange(QSqlDatabase db, const QString &databasePath, const QString &change, const QDateTime &now)
{
    const QString stem = databasePath + QLatin1Char('.') + now.toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral(".before-") + change + QLatin1Char('-') + now.toString(QStringLiteral("HHmmss"));
    QString target = stem + QStringLiteral(".bak");
    // Copying replaces its target, so a free name is sought first: a second "import" copy within
    // the same second ends in "-2.bak", a third in "-3.bak".
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = stem + QStringLiteral("-%1.bak").arg(n);
    copyDatabase(db, target, databasePath);
    prune(databasePath);
    return target;
}

QString makeDaily(QSqlDatabase db, const QString &databasePath, const QDate &today)
{
    const QStringList existing = copies(databasePath);
    if (!existing.isEmpty()) {
        // The list is newest first, so one look is enough. A copy dated after today, as when the
        // clock was set back, also counts as today's.
        if (dayOf(existing.constFirst(), databasePath) >= today)
            return {};
        const QFileInfo newest(existing.constFirst());
        // Compares file times, not contents: a database file no newer than the last copy needs no
        // other, however many days have passed.
        if (QFileInfo(databasePath).lastModified() <= newest.lastModified())
            return {}; // nothing changed since
    }
    return makeNow(db, databasePath, today);
}

void prune(const QString &databasePath)
{
    const QStringList all = copies(databasePath);
    QSet<QPair<int, int>> weeks;
    for (int i = 0; i < all.size(); ++i) {
        // The seven newest copies stay whatever their dates; they are counted by copies, not by
        // calendar days.
        if (i < 7)
            continue;
        int year = 0;
        // The year is the one the ISO week belongs to, which can differ from the date's:
        // 2027-01-01 lies in week 53 of 2026. Week and year together keep equal week numbers of
        // different years apart.
        const int week = dayOf(all[i], databasePath).weekNumber(&year);
        const QPair<int, int> key{year, week};
        // Going from new to old, the first copy met in a week is its newest and stays, for up to
        // four weeks. With daily copies from 2026-01-31 back to 01-22, the 31st to the 25th are
        // the seven, the 24th stays for its week, and the 23rd and 22nd are removed.
        if (weeks.size() < 4 && !weeks.contains(key)) {
            weeks.insert(key);
            continue;
        }
        QFile::remove(all[i]);
    }
    const QStringList before = beforeChangeCopies(databasePath);
    // With twelve such copies, newest first, those at indexes 10 and 11 are removed.
    for (qsizetype i = KeptBeforeChange; i < before.size(); ++i)
        QFile::remove(before[i]);
}

void verify(const QString &file)
{
    const QFileInfo info(file);
    const QString shown = QDir::toNativeSeparators(file);
    // Tested before existence and readability, so that a folder gets a message of its own.
    if (info.isDir())
        throw PraktikaError(QStringLiteral("«%1» — это папка, а не файл копии базы данных. Укажите сам файл копии, "
                                           "например «praktika.db.2026-01-31.bak» из этой папки.")
                                .arg(shown));
    if (!info.exists())
        throw PraktikaError(QStringLiteral("Файл «%1» не найден.").arg(shown));
    if (!info.isFile())
        throw PraktikaError(QStringLiteral("«%1» — не обычный файл, а копия базы данных — всегда файл.").arg(shown));
    if (!info.isReadable())
        throw PraktikaError(QStringLiteral("Файл «%1» недоступен для чтения этому пользователю.").arg(shown));
    // Qt keeps connections by name, and adding one under a name in use replaces it; the address
    // sets this name apart from the program's other connections.
    const QString name = QStringLiteral("praktika-verify-%1").arg(quintptr(&file));
    QString problem;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Read-only, so that checking neither creates a file nor changes the copy.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            problem = SqliteFailure::why(db.lastError());
        } else {
            QSqlQuery q(db);
            // A sound database answers with the single row "ok". No row and no error either is
            // taken as not being a database.
            if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()) {
                problem = q.lastError().isValid() ? SqliteFailure::why(q.lastError())
                                                  : SqliteFailure::why(SqliteFailure::NotADatabase, {});
            } else if (q.value(0).toString() != u"ok") {
                // SQLite's own findings, a few of them: they name pages, not anything a user knows.
                QStringList found;
                static const QRegularExpression schemaName(QStringLiteral("^\\*\\*\\* in database \\S+ \\*\\*\\*\\s*"));
                // The first finding has already been fetched by the test above, so it is read
                // before moving on; at most three are gathered.
                do
                    found << q.value(0).toString().remove(schemaName).simplified();
                while (found.size() < 3 && q.next());
                problem = QStringLiteral("файл повреждён: проверка нашла в нём испорченные страницы данных. "
                                         "Возьмите другую копию. Подробности: ")
                          + found.join(QStringLiteral("; "));
            }
            // The query lets go of the connection before it is closed. Both objects must be gone
            // when the name is removed below, hence the inner block.
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    // Thrown after the connection has been removed, so a bad file leaves no registered connection
    // behind.
    if (!problem.isEmpty())
        throw PraktikaError(QStringLiteral("Файл «%1» не годится как копия базы данных: %2").arg(shown, problem));
}

} // namespace Backup
