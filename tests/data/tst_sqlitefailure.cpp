// SQLite's failures as the user is told them: what was not done and why in
// Russian, SQLite's own words only after "Подробности:". The failures are
// real ones of the engine: a file that takes no writes, a lock held by
// another connection, a file replaced under the program, a full database,
// a damaged page, a value that must be unique; and the restore's check of
// a copy.
#include "app/setup.h"
#include "data/backup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "support/messages.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

void exec(QSqlDatabase db, const QString &sql)
{
    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // caller runs on. The handle is passed by value and still means the same connection.
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql + u' ' + q.lastError().text()));
}

// The page of a table's root, as SQLite numbers them from 1.
int rootPage(TestDatabase &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"), {table}).toInt();
}

// Overwrites the header of one page of a closed file: its kind becomes one
// no page has.
void damagePage(const QString &path, int page, int pageSize)
{
    QFile f(path);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file first.
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Pages count from 1, so page 3 of 4096 bytes begins at 2 * 4096 = 8192. Page 1, which starts
    // with the file's own header, belongs to the schema and is not the root of a table.
    QVERIFY(f.seek(qint64(page - 1) * pageSize));
    QVERIFY(f.write(QByteArray(8, '\x7f')) == 8);
}

// Checks the three parts of a message: the reason in Russian, SQLite's text directly after the
// "Подробности:" mark, and no Latin text found outside that detail.
void expectTold(const QString &told, const QString &why, const QString &detail)
{
    QVERIFY2(told.contains(why), qPrintable(told));
    QVERIFY2(told.contains(QStringLiteral(" Подробности: ") + detail), qPrintable(told));
    QVERIFY2(latinOutsideDetail(told).isEmpty(), qPrintable(told));
}

} // namespace

// Each test brings about a real failure, catches what the program throws and examines the message.
// The text starts out empty and is filled only in the catch, so an operation that wrongly succeeds
// is found by the checks after it.
class TestSqliteFailure : public QObject
{
    Q_OBJECT

private slots:
    // A word typed over and written: each way the file can refuse it.
    void aWriteRefused_data()
    {
        // The situation is the key on which aWriteRefused branches, both when it sets up the
        // failure and when it writes. A new row needs a branch there, or the write simply succeeds
        // and the test fails.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("detail");
        QTest::newRow("a file that takes no writes")
            << QStringLiteral("read-only") << QStringLiteral("только для чтения")
            << QStringLiteral("attempt to write a readonly database");
        QTest::newRow("a write lock held by another connection")
            << QStringLiteral("locked")
            << QStringLiteral("база данных занята: другая программа или другая копия этой программы сейчас изменяет её "
                              "и не освободила её вовремя. Повторите действие через минуту.")
            << QStringLiteral("database is locked");
        // SQLite's text is the same as for the read-only file, yet the advice differs, so the
        // reason cannot be chosen by that text alone.
        QTest::newRow("the file replaced under the program")
            << QStringLiteral("moved") << QStringLiteral("Перезапустите программу")
            << QStringLiteral("attempt to write a readonly database");
        QTest::newRow("no room left") << QStringLiteral("full") << QStringLiteral("не осталось места")
                                      << QStringLiteral("database or disk is full");
        QTest::newRow("a value that must be unique")
            << QStringLiteral("unique") << QStringLiteral("должно быть единственным")
            << QStringLiteral("UNIQUE constraint failed: Leksika.kaz");
    }

    void aWriteRefused()
    {
        QFETCH(QString, situation);
        QFETCH(QString, why);
        QFETCH(QString, detail);
        TestDatabase db;
        // The first word is the one typed over; the second is there for the unique index to
        // collide with.
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып'), "
                               "('кітап', 'книга', 'Тақырып')"));
        if (situation == u"unique")
            db.exec(QStringLiteral("CREATE UNIQUE INDEX leksika_kaz ON Leksika (kaz)"));
        // The database is opened by its bare name below, so its folder has to be the working
        // directory by then.
        WorkingDirectory cwd(db.folder());
        Connection connection(QStringLiteral("ADOConnection1"));
        connection.open(QStringLiteral("praktika.db"));
        RowSource words(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        words.setConnection(&connection);
        words.open();
        QString value = QStringLiteral("сөздер");

        if (situation == u"read-only") {
            // Makes this connection refuse writes without touching the file's permissions, which a
            // privileged account could write past.
            exec(connection.database(), QStringLiteral("PRAGMA query_only = 1"));
        } else if (situation == u"locked") {
            // Shortens the wait for the lock to 50 ms, so that the failure comes quickly.
            exec(connection.database(), QStringLiteral("PRAGMA busy_timeout = 50"));
            // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its
            // first write, and the program's write would go through.
            exec(db.db(), QStringLiteral("BEGIN IMMEDIATE"));
        } else if (situation == u"moved") {
            // The open connection stays with the renamed file, while the copy is a different file
            // under the old name. The contents are equal, so only the file's identity tells them
            // apart.
            QVERIFY(QFile::rename(db.path(), db.path() + QStringLiteral(".old")));
            QVERIFY(QFile::copy(db.path() + QStringLiteral(".old"), db.path()));
        } else if (situation == u"full") {
            // The file may grow no more: new words fill its last pages.
            exec(connection.database(), QStringLiteral("PRAGMA max_page_count = 1"));
            // SQLite does not lower the limit below the pages already in use, so a limit of 1
            // stops all growth. Each word takes 100 bytes, 50 letters of two bytes, which fills
            // the free space soon.
            value = QString(50, u'ә');
        } else if (situation == u"unique") {
            value = QStringLiteral("кітап");
        }

        QString told;
        try {
            if (situation == u"full") {
                // The bound only keeps the loop finite; the exception is what ends it. If a
                // thousand words went in, the message would stay empty and the check below would
                // fail.
                for (int i = 0; i < 1000; ++i) {
                    words.insert();
                    words.setValue(QStringLiteral("kaz"), value);
                    words.post();
                }
            } else {
                words.edit();
                words.setValue(QStringLiteral("kaz"), value);
                words.post();
            }
        } catch (const EngineError &e) {
            told = e.message();
        }
        // The lock is given up before the checks, since a failed one returns from the test at
        // once.
        if (situation == u"locked")
            exec(db.db(), QStringLiteral("ROLLBACK"));
        QVERIFY2(!told.isEmpty(), "the write was taken");
        QVERIFY2(told.startsWith(QStringLiteral("Не удалось сохранить запись в «Leksika»: ")), qPrintable(told));
        expectTold(told, why, detail);
        // Nothing typed is lost.
        QCOMPARE(words.state(), situation == u"full" ? RowSource::State::Insert : RowSource::State::Edit);
        // The refused text must still stand in the current row, so the user can post it again once
        // the cause is gone.
        QCOMPARE(words.value(QStringLiteral("kaz")).toString(), value);
    }

    void aDamagedTable()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        // The root page and the page size are asked for while the file is still whole; after the
        // damage the table could not be relied on.
        const int page = rootPage(db, QStringLiteral("Leksika"));
        const int pageSize = db.scalar(QStringLiteral("PRAGMA page_size")).toInt();
        damagePage(db.path(), page, pageSize);
        WorkingDirectory cwd(db.folder());
        Connection connection(QStringLiteral("ADOConnection1"));
        connection.open(QStringLiteral("praktika.db"));
        RowSource words(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        words.setConnection(&connection);
        QString told;
        try {
            words.open();
            // Loading is forced inside the same try, because open alone need not read the damaged
            // page.
            words.ensureLoaded();
        } catch (const EngineError &e) {
            told = e.message();
        }
        // A failed read names the row source, tblLeksika, whereas a failed write above names the
        // table.
        QVERIFY2(told.contains(QStringLiteral("«tblLeksika»")), qPrintable(told));
        expectTold(told, QStringLiteral("файл базы данных повреждён"),
                   QStringLiteral("database disk image is malformed"));
    }

    // What the program's connection cannot open.
    void notADatabase_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("это папка, а не файл базы данных");
        QTest::newRow("random bytes") << QStringLiteral("bytes")
                                      << QStringLiteral("это не файл базы данных или он повреждён");
    }

    void notADatabase()
    {
        QFETCH(QString, made);
        QFETCH(QString, why);
        QTemporaryDir dir;
        WorkingDirectory cwd(dir.path());
        if (made == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("praktika.db")));
        } else {
            QFile f(dir.filePath(QStringLiteral("praktika.db")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file must have contents: SQLite takes an empty one for a new database and would
            // open it without complaint.
            f.write(QByteArray(8192, '\x17'));
        }
        Connection connection(QStringLiteral("ADOConnection1"));
        QString told;
        try {
            connection.open(QStringLiteral("praktika.db"));
        } catch (const EngineError &e) {
            told = e.message();
        }
        // What was not done comes first and names the file; the reason follows it.
        QVERIFY2(told.startsWith(QStringLiteral("Не удалось открыть базу данных «praktika.db»")), qPrintable(told));
        QVERIFY2(told.contains(why), qPrintable(told));
        QVERIFY2(latinOutsideDetail(told).isEmpty(), qPrintable(told));
    }

    // The setup command's restore says in Russian what is wrong with the copy.
    void aCopyThatCannotBeRestored_data()
    {
        QTest::addColumn<QString>("made");
        QTest::addColumn<QString>("why");
        // Left empty for a folder and for a file that is not there; the test then looks for no
        // SQLite text.
        QTest::addColumn<QString>("detail");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("это папка, а не файл копии")
                                  << QString();
        // No branch of the test makes anything for "none", so the path leads nowhere.
        QTest::newRow("no such file") << QStringLiteral("none") << QStringLiteral("не найден") << QString();
        QTest::newRow("random bytes") << QStringLiteral("bytes") << QStringLiteral("это не файл базы данных")
                                      << QStringLiteral("file is not a database");
        // The detail is in the wording of SQLite's integrity check, where code 11 stands for a
        // corrupt database.
        QTest::newRow("a damaged page") << QStringLiteral("damaged") << QStringLiteral("файл повреждён")
                                        << QStringLiteral("btreeInitPage() returns error code 11");
    }

    void aCopyThatCannotBeRestored()
    {
        QFETCH(QString, made);
        QFETCH(QString, why);
        QFETCH(QString, detail);
        TestDatabase target;
        target.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("praktika.db.2026-01-31.bak"));
        if (made == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QFileInfo(copy).fileName()));
        } else if (made == u"bytes") {
            QFile f(copy);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, '\x17'));
        } else if (made == u"damaged") {
            // The copy is made from a second database, so the target stays whole and can be
            // compared at the end.
            TestDatabase source;
            for (int i = 0; i < 50; ++i)
                source.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, 'слово', 'Тақырып')"),
                            {QStringLiteral("сөз %1").arg(i)});
            const int page = rootPage(source, QStringLiteral("Leksika"));
            const int pageSize = source.scalar(QStringLiteral("PRAGMA page_size")).toInt();
            QVERIFY(QFile::copy(source.path(), copy));
            // Only the copy is damaged. Its page has the same number as in the source, as the file
            // was copied byte for byte.
            damagePage(copy, page, pageSize);
        }

        QString told;
        try {
            Setup::restoreDatabase(target.path(), copy);
        } catch (const PraktikaError &e) {
            told = e.message();
        }
        QVERIFY2(!told.isEmpty(), "the copy was put back");
        QVERIFY2(told.contains(why), qPrintable(told));
        // Looser than expectTold: the detail may stand anywhere in the message, as other text can
        // come between it and the mark.
        if (!detail.isEmpty())
            QVERIFY2(told.contains(QStringLiteral(" Подробности: ")) && told.contains(detail), qPrintable(told));
        QVERIFY2(latinOutsideDetail(told).isEmpty(), qPrintable(told));
        // The database is left as it was.
        QCOMPARE(target.scalar(QStringLiteral("SELECT kaz FROM Leksika")).toString(), QStringLiteral("сөз"));
    }
};

// Runs without a GUI application; the moc output is included after it because the Q_OBJECT class
// lives in this source file.
QTEST_GUILESS_MAIN(TestSqliteFailure)
#include "tst_sqlitefailure.moc"
