// Copies of the database beside it: when they are made, what they hold,
// which are kept.
#include "data/backup.h"
#include "data/errors.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

int words(const QString &file)
{
    const QString name = QStringLiteral("count-%1").arg(quintptr(&file));
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM Leksika")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

void touchLater(const QString &path, const QDateTime &when)
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private slots:
    void dailyCopyHoldsTheDatabaseAndIsMadeOnceADay()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        const QDate day(2026, 12, 1);
        const QString copy = Backup::makeDaily(db.db(), db.path(), day);
        QCOMPARE(copy, db.path() + QStringLiteral(".2026-12-01.bak"));
        QCOMPARE(words(copy), 1);
        Backup::verify(copy);

        // The same day: no second copy, even after a change.
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('от', 'огонь', 'Табиғат')"));
        QVERIFY(Backup::makeDaily(db.db(), db.path(), day).isEmpty());
        QCOMPARE(words(copy), 1);

        // The next day, changed since: a new copy with the change.
        touchLater(db.path(), QFileInfo(copy).lastModified().addSecs(60));
        const QString next = Backup::makeDaily(db.db(), db.path(), day.addDays(1));
        QCOMPARE(words(next), 2);

        // Unchanged since the newest copy: none.
        touchLater(next, QFileInfo(db.path()).lastModified().addSecs(60));
        QVERIFY(Backup::makeDaily(db.db(), db.path(), day.addDays(2)).isEmpty());
        QCOMPARE(Backup::copies(db.path()).size(), 2);
    }

    // Sixty days of copies: the last 7 days and the newest copy of each of
    // the 4 weeks before them stay.
    void keepsSevenDailyAndFourWeekly()
    {
        TestDatabase db;
        const QDate last(2026, 12, 20); // a Sunday
        for (int i = 0; i < 60; ++i) {
            QFile f(Backup::copyName(db.path(), last.addDays(-i)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        Backup::prune(db.path());
        QStringList kept;
        for (const QString &c : Backup::copies(db.path()))
            kept << QFileInfo(c).fileName().section(u'.', -2, -2);
        QCOMPARE(kept, (QStringList{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-19"),
                                    QStringLiteral("2026-12-18"), QStringLiteral("2026-12-17"),
                                    QStringLiteral("2026-12-16"), QStringLiteral("2026-12-15"),
                                    QStringLiteral("2026-12-14"), QStringLiteral("2026-12-13"),
                                    QStringLiteral("2026-12-06"), QStringLiteral("2026-11-29"),
                                    QStringLiteral("2026-11-22")}));
    }

    // A copy before a change has a name of its own: the day's copy stays as
    // it was, the daily copies do not count it, and the newest 10 are kept.
    void copiesBeforeAChangeHaveTheirOwnNames()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        const QDate day(2026, 12, 1);
        const QString daily = Backup::makeDaily(db.db(), db.path(), day);
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('от', 'огонь', 'Табиғат')"));
        const QDateTime at(day, QTime(9, 30, 5));
        const QString before = Backup::makeBeforeChange(db.db(), db.path(), QStringLiteral("restore"), at);
        QCOMPARE(before, db.path() + QStringLiteral(".2026-12-01.before-restore-093005.bak"));
        QCOMPARE(words(daily), 1);
        QCOMPARE(words(before), 2);
        QCOMPARE(Backup::copies(db.path()), QStringList{daily});
        // Another in the same second does not replace it.
        QCOMPARE(Backup::makeBeforeChange(db.db(), db.path(), QStringLiteral("import"), at),
                 db.path() + QStringLiteral(".2026-12-01.before-import-093005.bak"));
        QCOMPARE(Backup::makeBeforeChange(db.db(), db.path(), QStringLiteral("restore"), at),
                 db.path() + QStringLiteral(".2026-12-01.before-restore-093005-2.bak"));

        const QDateTime made = QFileInfo(before).lastModified();
        const QStringList first{before, db.path() + QStringLiteral(".2026-12-01.before-import-093005.bak"),
                                db.path() + QStringLiteral(".2026-12-01.before-restore-093005-2.bak")};
        for (int i = 0; i < first.size(); ++i)
            touchLater(first[i], made.addSecs(-100 + i)); // in the order they were made
        QStringList newer;
        for (int i = 1; i <= 9; ++i) {
            newer.prepend(Backup::makeBeforeChange(db.db(), db.path(), QStringLiteral("import"), at.addSecs(60 * i)));
            touchLater(newer.constFirst(), made.addSecs(i));
        }
        const QStringList all = Backup::beforeChangeCopies(db.path());
        QCOMPARE(all.size(), 10);
        QCOMPARE(all.mid(0, 9), newer);
        QCOMPARE(all.last(), db.path() + QStringLiteral(".2026-12-01.before-restore-093005-2.bak"));
        QCOMPARE(Backup::copies(db.path()), QStringList{daily});
    }

    // A copy never lets in anyone the database keeps out, whatever the
    // user's umask; it has the database's group where the user may give it.
    void copiesHaveTheRightsOfTheDatabase_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("daily"); // else a copy before a change
        for (const int mode : {0600, 0640, 0660, 0644, 0664}) {
            const QByteArray octal = QByteArray::number(mode, 8);
            QTest::newRow("daily " + octal) << mode << true;
            QTest::newRow("before a change " + octal) << mode << false;
        }
    }

    void copiesHaveTheRightsOfTheDatabase()
    {
#ifndef Q_OS_UNIX
        QSKIP("a copy takes the rights of its folder here");
#else
        QFETCH(int, mode);
        QFETCH(bool, daily);
        const mode_t umaskBefore = ::umask(022);
        const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
        TestDatabase db;
        const QByteArray file = QFile::encodeName(db.path());
        QCOMPARE(::chmod(file.constData(), mode_t(mode)), 0);
        // Root gives the file any group; another user one of its own others.
        gid_t group = ::getegid();
        if (::geteuid() == 0) {
            group = 4242;
        } else {
            gid_t groups[64];
            const int n = ::getgroups(64, groups);
            for (int i = 0; i < n; ++i)
                if (groups[i] != group) {
                    group = groups[i];
                    break;
                }
        }
        QCOMPARE(::chown(file.constData(), uid_t(-1), group), 0);

        const QDateTime now = QDateTime::currentDateTime();
        const QString copy = daily ? Backup::makeDaily(db.db(), db.path(), now.date())
                                   : Backup::makeBeforeChange(db.db(), db.path(), QStringLiteral("import"), now);
        struct stat made{};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &made), 0);
        QCOMPARE(QByteArray::number(made.st_mode & 07777, 8), QByteArray::number(mode, 8));
        QCOMPARE(made.st_gid, group);
        Backup::verify(copy);
#endif
    }

    void aCopyThatCannotBeWrittenIsSaid()
    {
        TestDatabase db;
        // A folder where the copy would go: the copy cannot replace it.
        QVERIFY(QDir().mkpath(Backup::copyName(db.path(), QDate(2026, 12, 1))));
        try {
            Backup::makeNow(db.db(), db.path(), QDate(2026, 12, 1));
            QFAIL("a copy over a folder was reported as written");
        } catch (const PraktikaError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("резервную копию")), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(Backup::copyName(db.path(), QDate(2026, 12, 1)) + QStringLiteral(".part")));
    }

    void verifyRefusesWhatIsNotAWholeDatabase_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("random bytes") << QByteArray(8192, '\x17');
        QTest::newRow("a cut database") << QByteArray("SQLite format 3") + QByteArray(1, '\0') + QByteArray(100, '\x01');
    }

    void verifyRefusesWhatIsNotAWholeDatabase()
    {
        QFETCH(QByteArray, contents);
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("bad.bak"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        QVERIFY_THROWS_EXCEPTION(PraktikaError, Backup::verify(file));
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
