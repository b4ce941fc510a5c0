// The setup command: a new database, the sample course, the password.
#include "app/setup.h"
#include "data/backup.h"
#include "data/errors.h"
#include "data/openlock.h"
#include "data/passwordhash.h"
#include "data/rowsource.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <memory>

// Runs the setup executable as a child process in throwaway folders and checks its exit code, its
// messages and the rows and files it leaves behind. Other tests call Settings, PasswordHash,
// OpenLock, Setup and the data module directly in this process. Databases are inspected from
// outside through short-lived SQLite connections, so a check does not rely on what the command
// says about itself. Functions ending in _data supply the rows for the test of the same name.
// Tests that redirect Settings put the default files back through a scope guard, because the
// redirect is shared by the whole process and would otherwise reach the next test.
class TestSetup : public QObject
{
    Q_OBJECT

    static int run(const QStringList &args, const QString &cwd, const QByteArray &input = {},
                   const QString &configHome = {}, QString *output = nullptr)
    {
        QProcess p;
        p.setWorkingDirectory(cwd);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With an empty configHome the child inherits this user's XDG_CONFIG_HOME, so tests that
        // store a password pass a folder of their own.
        if (!configHome.isEmpty())
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        // Set on every run, so the caller's own value never reaches the child. With configHome
        // "/tmp/x" it becomes "/tmp/x/system"; systemFileIsFixed relies on this, as a system path
        // taken from the variable would show the temporary folder in the help text.
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), configHome.isEmpty() ? QStringLiteral("/nonexistent") : configHome + QStringLiteral("/system"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(PRAKTIKA_SETUP_EXE), args);
        p.write(input);
        // End of input must follow the bytes written, or a command reading the password from
        // standard input could wait for more until the timeout. With empty input the child sees
        // end of input at once.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        // Both streams are joined, errors first, so a test can look for a message without knowing
        // which stream carries it. The order is not the order of printing.
        if (output)
            *output = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
        // A crash becomes -1, which cannot be mistaken for the exit codes 0, 1 and 2 that the
        // tests compare with.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Replaces whatever the file held. The file is closed when the function returns, so a child
    // started afterwards reads the full contents.
    static void writeFile(const QString &path, const QByteArray &contents)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(contents);
    }

    // Makes a database visibly different from its copy: Leksika drops to 0 rows, so a later count
    // equal to the copy's can only come from a restore.
    static void emptyWords(const QString &file)
    {
        {
            // The inner block ends the life of the connection handle and its query before
            // removeDatabase; Qt warns that the connection is still in use if one of them is alive
            // then. Removing it frees the fixed name for the next call.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("DELETE FROM Leksika")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("change"));
    }

    // Returns -1 when the query fails, for example because the table is missing, so comparing with
    // 0 proves both that the table exists and that it is empty. The table name goes into the SQL
    // as it stands and is meant for literal names.
    static int count(const QString &file, const QString &table)
    {
        int n = -1;
        {
            // Scoped for the same reason as in emptyWords: handle and query must be gone before
            // the connection is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)) && q.next())
                n = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("count"));
        return n;
    }

private slots:
    void newEmptyDatabaseAndNoOverwrite()
    {
        QTemporaryDir dir;
        // The relative name is resolved against the child's working directory, which run() sets to
        // the temporary folder.
        QCOMPARE(run({QStringLiteral("--new-database"), QStringLiteral("praktika.db")}, dir.path()), 0);
        const QString file = QDir(dir.path()).filePath(QStringLiteral("praktika.db"));
        for (const char *table : {"Teoria", "Glava", "Leksika", "zapLeksika", "Test", "Testing", "Result"})
            QCOMPARE(count(file, QString::fromLatin1(table)), 0);

        QFile f(file);
        const qint64 size = f.size();
        QString out;
        // The second run asks for the sample as well, so an overwrite would show: the file would
        // grow or Teoria would have rows. Size, row count and message are all checked.
        QVERIFY(run({QStringLiteral("--new-database"), QStringLiteral("praktika.db"), QStringLiteral("--sample")}, dir.path(),
                    {}, {}, &out) != 0);
        QVERIFY2(out.contains(QStringLiteral("уже существует")), qPrintable(out));
        QCOMPARE(QFile(file).size(), size);
        QCOMPARE(count(file, QStringLiteral("Teoria")), 0);
        // The exact list also rules out a temporary or journal file left beside the database by
        // the refused run.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("praktika.db")});
    }

    // A copy is put back whole; the database it replaces is copied first;
    // a copy that fails the check changes nothing.
    void restoreFromACopy()
    {
        QTemporaryDir dir;
        const QString file = QDir(dir.path()).filePath(QStringLiteral("praktika.db"));
        // Without a name on the command line the database is praktika.db in the working folder.
        QCOMPARE(run({QStringLiteral("--sample")}, dir.path()), 0);
        const int words = count(file, QStringLiteral("Leksika"));
        // The sample must have words, or a restored database could not be told from the emptied
        // one below.
        QVERIFY(words > 0);
        const QString copy = QDir(dir.path()).filePath(QStringLiteral("copy.bak"));
        QVERIFY(QFile::copy(file, copy));
        emptyWords(file);

        const QString garbage = QDir(dir.path()).filePath(QStringLiteral("garbage.bak"));
        QFile g(garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed text header, so 8192 repeats of one byte cannot pass
        // as a database.
        g.write(QByteArray(8192, '\x42'));
        // Closed before the child starts, so that the bytes are on disk and not in this process's
        // buffer.
        g.close();
        QString out;
        QVERIFY(run({QStringLiteral("--restore"), garbage}, dir.path(), {}, {}, &out) != 0);
        QVERIFY2(out.contains(QStringLiteral("не восстановлена")), qPrintable(out));
        // Still 0 words: the refused restore left the emptied database in place.
        QCOMPARE(count(file, QStringLiteral("Leksika")), 0);

        // Group write is added so that the rights differ from what a newly created file usually
        // gets; a restore that put a new file in place without carrying the rights over would then
        // fail the comparison.
        QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFile::WriteGroup));
        // Read back from the file rather than computed, so the comparison uses what the file
        // system really granted.
        const QFile::Permissions rights = QFile::permissions(file);
        QCOMPARE(run({QStringLiteral("--restore"), copy}, dir.path(), {}, {}, &out), 0);
        QCOMPARE(count(file, QStringLiteral("Leksika")), words);
        QCOMPARE(QFile::permissions(file), rights);
        // The emptied database it replaced was kept under a name of its own,
        // which the message gives, as it gives the file restored.
        QStringList before = Backup::beforeChangeCopies(file);
        // One copy after two restore runs: the refused one made none, the successful one made
        // exactly one.
        QCOMPARE(before.size(), 1);
        QVERIFY2(QFileInfo(before.first()).fileName().contains(QStringLiteral(".before-restore-")), qPrintable(before.first()));
        QVERIFY2(out.contains(before.first()) && out.contains(file), qPrintable(out));
        QCOMPARE(count(before.first(), QStringLiteral("Leksika")), 0);

        // Today's copy itself put back: it still holds what it held.
        const QString today = Backup::copyName(file, QDate::currentDate());
        // QFile::copy does not replace an existing file, so its success also shows that the first
        // restore did not use today's copy name.
        QVERIFY(QFile::copy(copy, today));
        emptyWords(file);
        QCOMPARE(run({QStringLiteral("--restore"), today}, dir.path(), {}, {}, &out), 0);
        QCOMPARE(count(file, QStringLiteral("Leksika")), words);
        // The source of the restore must keep its words. Had the command first saved the emptied
        // database under today's name, this count would be 0 and the words would be lost.
        QCOMPARE(count(today, QStringLiteral("Leksika")), words);
        before = Backup::beforeChangeCopies(file);
        // Each successful restore adds a copy of its own and does not replace the earlier one.
        QCOMPARE(before.size(), 2);
        QCOMPARE(count(before.first(), QStringLiteral("Leksika")), 0);
        // run() replaces the text in out, so it holds the second restore's message alone. Finding
        // first() in it means that the list starts with the newest copy.
        QVERIFY2(out.contains(today) && out.contains(before.first()), qPrintable(out));
    }

    // While a program has the database open, every change the setup command
    // would make to it is refused with the reason and changes nothing, not
    // even a copy beside it; once the program is gone the change is made.
    void changesAreRefusedWhileAProgramHasTheDatabase_data()
    {
        // Each row gives a command, the table it affects and the net change in that table's rows
        // once the command is allowed.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("change"); // rows of table the allowed change adds
        QTest::newRow("restore") << QStringList{QStringLiteral("--restore"), QStringLiteral("copy.bak")}
                                 << QStringLiteral("Leksika") << -1; // the row written after the copy goes
        QTest::newRow("words") << QStringList{QStringLiteral("--import-words"), QStringLiteral("words.csv")}
                               << QStringLiteral("Leksika") << 1;
        QTest::newRow("questions") << QStringList{QStringLiteral("--import-questions"), QStringLiteral("questions.csv")}
                                   << QStringLiteral("Test") << 1;
    }

    void changesAreRefusedWhileAProgramHasTheDatabase()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, table);
        QFETCH(int, change);
        QTemporaryDir dir;
        const QDir folder(dir.path());
        const QString file = folder.filePath(QStringLiteral("praktika.db"));
        QCOMPARE(run({QStringLiteral("--sample")}, dir.path()), 0);
        // Taken before the extra word is inserted below, so the copy has one row fewer than the
        // database at the time of the restore.
        QVERIFY(QFile::copy(file, folder.filePath(QStringLiteral("copy.bak"))));
        // A header line and one data line, which is why the import is expected to add exactly 1
        // row.
        writeFile(folder.filePath(QStringLiteral("words.csv")), "Казахский;Русский;Раздел\nжаңа сөз;новое слово;Жаңа\n");
        writeFile(folder.filePath(QStringLiteral("questions.csv")),
                  "Вопрос;Ответ A;Ответ B;Ответ C;Ответ D;Ответ E;Правильный ответ\nЖаңа сұрақ?;а;б;в;г;д;A\n");

        // Redirects Settings in this process, so the machine's own settings have no say in what
        // the data module opens. The child process is not affected by it.
        Settings::useFilesForTests(folder.filePath(QStringLiteral("system.ini")), folder.filePath(QStringLiteral("user.ini")));
        // Declared before program, so it is destroyed after it: the data module is gone by the
        // time the default files return, even when a check fails halfway.
        const auto settings = qScopeGuard([] { Settings::useDefaultFiles(); });
        std::unique_ptr<TDataModule2> program;
        {
            // The working directory has to be the test folder just while the data module is
            // constructed; the later checks use full paths.
            WorkingDirectory cwd(dir.path());
            program = std::make_unique<TDataModule2>();
        }
        QSqlQuery written(program->ADOConnection1->database());
        QVERIFY(written.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('кейін', 'после', 'Көшірмеден кейін')")));
        // Counted after the insert, so it includes the word that the copy lacks.
        const int held = count(file, table);

        QString out;
        // Exit code 1 stands for a change refused because of the open database; a rejected
        // password gives 2 in the tests below.
        QCOMPARE(run(args, dir.path(), {}, {}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("открыта в программе")) && out.contains(file) &&
                     out.contains(QStringLiteral("Закройте программу на всех компьютерах")),
                 qPrintable(out));
        QCOMPARE(count(file, table), held);
        // Checks that the refusal came before any safety copy was made: the one .bak file is the
        // one this test placed there.
        QVERIFY2(folder.entryList({QStringLiteral("*.bak")}, QDir::Files) == QStringList{QStringLiteral("copy.bak")},
                 qPrintable(folder.entryList().join(u' ')));

        // The query refers to the program's connection and must let go of it before the data
        // module is destroyed, so that the database is really closed for the next run.
        written = QSqlQuery();
        program.reset();
        QCOMPARE(run(args, dir.path(), {}, {}, &out), 0);
        // With n words in the sample, held is n + 1 for Leksika: the restore brings it back to n,
        // the word import takes it to n + 2.
        QCOMPARE(count(file, table), held + change);
    }

    // The real program on the database, handing in tests: a restore is
    // refused and what it handed in stays; once it has ended, the restore
    // is made.
    void aRunningProgramKeepsItsHandIns()
    {
        // Two folders, so the program's settings, data and cache stay apart from the database
        // folder being tested.
        QTemporaryDir dir, home;
        const QDir folder(dir.path());
        const QString file = folder.filePath(QStringLiteral("praktika.db"));
        QCOMPARE(run({QStringLiteral("--sample")}, dir.path()), 0);
        const QString copy = folder.filePath(QStringLiteral("copy.bak"));
        QVERIFY(QFile::copy(file, copy));
        // The baseline for hand-ins: rows above this number were stored by the running program.
        const int inCopy = count(copy, QStringLiteral("Result"));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program run on a machine without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home.filePath(QString::fromLatin1(var)));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(HANDIN_LOOP_EXE), {QStringLiteral("1"), QStringLiteral("7"), home.filePath(QStringLiteral("outbox"))});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QString said;
        // Reading drains the pipe, so the text is collected in said and counted as a whole each
        // time. A "stored " cut in two by a read is therefore still counted once, and the result
        // is a running total.
        auto storedLines = [&] {
            said += QString::fromUtf8(program.readAllStandardOutput());
            return int(said.count(QStringLiteral("stored ")));
        };
        // Waits until two hand-ins are reported, so the restore meets a program that is
        // demonstrably writing and not one still starting.
        QTRY_VERIFY2_WITH_TIMEOUT(storedLines() >= 2, qPrintable(said), 60000);

        QString out;
        QCOMPARE(run({QStringLiteral("--restore"), copy}, dir.path(), {}, {}, &out), 1);
        QVERIFY2(out.contains(QStringLiteral("не восстановлена")) && out.contains(QStringLiteral("Закройте программу")),
                 qPrintable(out));
        // Ended by force, without an orderly close. The restore at the end then shows that a
        // killed program does not keep the database shut.
        program.kill();
        QVERIFY(program.waitForFinished(10000));
        // Counted after the process has ended, which also picks up lines printed during the
        // refused restore.
        const int stored = storedLines();
        QVERIFY2(!said.contains(QStringLiteral("message")), qPrintable(said));
        // At least, not exactly: the kill can fall after a row is stored and before its line is
        // printed. With 0 rows in the copy and 5 lines, 5 or 6 rows are both right.
        QVERIFY2(count(file, QStringLiteral("Result")) >= inCopy + stored, qPrintable(said));

        QCOMPARE(run({QStringLiteral("--restore"), copy}, dir.path(), {}, {}, &out), 0);
        // Back to the copy's number, so the hand-ins made after it are gone once the restore is
        // allowed.
        QCOMPARE(count(file, QStringLiteral("Result")), inCopy);
    }

    // While the setup command changes the file, a program that starts is
    // told to wait for it, and opens the file once the command is done.
    void aProgramStartsOnlyAfterTheChange()
    {
        TestDatabase db;
        WorkingDirectory cwd(db.folder());
        Settings::useFilesForTests(db.folder() + QStringLiteral("/system.ini"), db.folder() + QStringLiteral("/user.ini"));
        const auto settings = qScopeGuard([] { Settings::useDefaultFiles(); });
        // The test takes the exclusive lock itself in place of the setup command, which makes the
        // moment of the change last as long as needed.
        auto change = std::make_unique<OpenLock>(db.path(), OpenLock::Mode::Exclusive);
        QVERIFY(change->isHeld());
        // The constructor is expected to throw; QFAIL is reached only if it opens the file despite
        // the lock.
        try {
            TDataModule2 program;
            QFAIL("the program opened a file that the setup command was changing");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("изменяет команда praktika-setup")), qPrintable(e.message()));
        }
        // The lock must be released before the next line, or both data modules would be refused as
        // well.
        change.reset();
        // Two open at once shows that programs do not shut each other out, as the exclusive holder
        // does.
        TDataModule2 first, second; // many users of one computer at once
        QVERIFY(first.ADOConnection1->isOpen() && second.ADOConnection1->isOpen());
    }

    void sampleCourseFromAFolder()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("course"));
        QFile t(QDir(dir.path()).filePath(QStringLiteral("course/Teoria.csv")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        // The comma inside quotes belongs to the field, and the second row has empty fields but
        // still counts, hence 2 rows. The folder has no file for the other tables, and the command
        // must succeed all the same.
        t.write("nom,file,glava\n1,urok01.htm,\"Әліпби, дыбыстар\"\n2,,\"\"\n");
        t.close();
        QCOMPARE(run({QStringLiteral("--sample"), QStringLiteral("--course"), QStringLiteral("course")}, dir.path()), 0);
        const QString file = QDir(dir.path()).filePath(QStringLiteral("praktika.db"));
        QCOMPARE(count(file, QStringLiteral("Teoria")), 2);
    }

    void aBrokenCourseLeavesNoFile()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("course"));
        QFile t(QDir(dir.path()).filePath(QStringLiteral("course/Leksika.csv")));
        QVERIFY(t.open(QIODevice::WriteOnly));
        // The quote is never closed, so the file ends inside a field and the import has to fail.
        t.write("kaz,rus,tema\n\"open quote\n");
        t.close();
        QVERIFY(run({QStringLiteral("--sample"), QStringLiteral("--course"), QStringLiteral("course")}, dir.path()) != 0);
        // Lists files only, so the course folder does not count. Neither a half-filled praktika.db
        // nor a temporary file may remain.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    void passwordStoredOnlyAsHash()
    {
        QTemporaryDir dir;
        const QString secret = QStringLiteral("Құпия-сөз 42");
        QString out;
        // The newline ends the password and is not part of it: the hash is verified below against
        // the text without it. The temporary folder is the config home, so the settings land in
        // praktika/praktika.ini beneath it.
        QCOMPARE(run({QStringLiteral("--password-stdin")}, dir.path(), secret.toUtf8() + "\n", dir.path(), &out), 0);
        QVERIFY(!out.contains(secret));
        const QString ini = QDir(dir.path()).filePath(QStringLiteral("praktika/praktika.ini"));
        QFile f(ini);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(ini));
        const QByteArray content = f.readAll();
        QVERIFY(!content.contains(secret.toUtf8()));
        // Escaped by QSettings, the password's ASCII tail would still show; the
        // hash's base64 may hold "42" by chance, never a blank.
        QVERIFY(!content.contains(" 42"));
        QSettings s(ini, QSettings::IniFormat);
        const QString hash = s.value(QStringLiteral("AdminPassword")).toString();
        QVERIFY(hash.startsWith(QStringLiteral("pbkdf2-sha256$")));
        QVERIFY(PasswordHash::verify(secret, hash));
        // A trailing space, and in the next check a small first letter, must fail: the password is
        // neither trimmed nor compared without regard to case.
        QVERIFY(!PasswordHash::verify(secret + u' ', hash));
        QVERIFY(!PasswordHash::verify(QStringLiteral("құпия-сөз 42"), hash));

        // A refused password must leave the earlier one in force, so the stored hash is compared
        // again afterwards.
        QVERIFY(run({QStringLiteral("--password-stdin")}, dir.path(), "\n", dir.path(), &out) != 0); // empty refused
        QSettings again(ini, QSettings::IniFormat);
        QCOMPARE(again.value(QStringLiteral("AdminPassword")).toString(), hash);
    }

    // A password that the program's password box cannot take (the box drops
    // control characters; Tab leaves it) or that shows as nothing is refused
    // with the reason, before anything is stored: no settings, no database.
    void passwordsTheBoxCannotTakeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray("\n") << QStringLiteral("пароль пустой");
        QTest::newRow("only spaces") << QByteArray("   \n") << QStringLiteral("только из пробелов");
        // The two bytes are the UTF-8 form of U+00A0; a blank check limited to the ASCII space
        // would let it through.
        QTest::newRow("only a no-break space") << QByteArray("\xC2\xA0\n") << QStringLiteral("только из пробелов");
        QTest::newRow("a tab inside") << QByteArray("құпия\tсөз\n") << QStringLiteral("табуляции");
        // A tab is also white space, so this row fixes which reason wins: the tab is named, not
        // the blank password.
        QTest::newRow("only a tab") << QByteArray("\t\n") << QStringLiteral("табуляции");
        // The literal is split because a hex escape takes as many hex digits as follow it;
        // unsplit, the b would become part of the number.
        QTest::newRow("a bell") << QByteArray("a\x07" "b\n") << QStringLiteral("U+0007");
        QTest::newRow("an escape sequence") << QByteArray("\x1b[Aпароль\n") << QStringLiteral("U+001B");
    }

    void passwordsTheBoxCannotTakeAreRefused()
    {
        QFETCH(QByteArray, typed);
        QFETCH(QString, reason);
        // The same refusal is expected for the password alone, together with a new local database,
        // and together with a server.
        const QList<QStringList> commands{
            {QStringLiteral("--password-stdin")},
            {QStringLiteral("--sample"), QStringLiteral("--password-stdin")},
            {QStringLiteral("--server"), QStringLiteral("postgresql://127.0.0.1:1/praktika?user=owner"),
             QStringLiteral("--sample"), QStringLiteral("--password-stdin")},
        };
        for (const QStringList &args : commands) {
            QTemporaryDir dir;
            QString out;
            QCOMPARE(run(args, dir.path(), typed, dir.path(), &out), 2);
            QVERIFY2(out.contains(QStringLiteral("не принят: ")) && out.contains(reason), qPrintable(out));
            // Port 1 on this machine is not expected to answer, so a connection attempt would end
            // in a message about connecting. Its absence shows that the password is checked first.
            QVERIFY2(!out.contains(QStringLiteral("подключиться")), qPrintable(out));
            // The folder is both working folder and config home, so a database, a settings file or
            // even an empty settings folder would show here.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        }
    }

    void unwritableSettingsAreReported()
    {
        QTemporaryDir dir;
        // A settings folder below a plain file cannot be made, even by root.
        const QString blocker = QDir(dir.path()).filePath(QStringLiteral("file"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString out;
        // The plain file is passed as the config home, so the settings would have to go to
        // file/praktika/praktika.ini, a path that cannot exist.
        QVERIFY(run({QStringLiteral("--password-stdin")}, dir.path(), "пароль\n", blocker, &out) != 0);
        QVERIFY2(out.contains(QStringLiteral("Не удалось записать")), qPrintable(out));
    }

    // While a system-wide file exists only it counts, whatever is wrong with
    // it; the user's own file counts only where there is none.
    void systemFileDecides_data()
    {
        QTest::addColumn<QString>("system"); // what stands at the system-wide file's place
        QTest::addColumn<Settings::PasswordState>("state");
        QTest::addColumn<QString>("opensWith"); // "system", "user" or "none"

        using S = Settings::PasswordState;
        QTest::newRow("missing") << QStringLiteral("missing") << S::Set << QStringLiteral("user");
        QTest::newRow("present") << QStringLiteral("present") << S::Set << QStringLiteral("system");
        QTest::newRow("a link to it") << QStringLiteral("link") << S::Set << QStringLiteral("system");
        // Unreadable even for root: a folder or a dangling link cannot be read as a file.
        QTest::newRow("unreadable: a folder in its place") << QStringLiteral("folder") << S::SystemUnreadable << QStringLiteral("none");
        // A plain existence test follows the link and reports nothing there, which would wrongly
        // let the user's file count. The row requires the link itself to be noticed.
        QTest::newRow("unreadable: a dangling link") << QStringLiteral("dangling") << S::SystemUnreadable << QStringLiteral("none");
        QTest::newRow("unreadable: no read permission") << QStringLiteral("no permission") << S::SystemUnreadable << QStringLiteral("none");
        QTest::newRow("unreadable: its folder closed") << QStringLiteral("closed folder") << S::SystemUnreadable << QStringLiteral("none");
        // An empty value and a missing key give the same state, and neither falls back to the
        // user's file.
        QTest::newRow("empty value") << QStringLiteral("empty") << S::SystemEmpty << QStringLiteral("none");
        QTest::newRow("no password in it") << QStringLiteral("no key") << S::SystemEmpty << QStringLiteral("none");
    }

    void systemFileDecides()
    {
        QFETCH(QString, system);
        QFETCH(Settings::PasswordState, state);
        QFETCH(QString, opensWith);
        // The two passwords differ, so the one that opens tells which file was used.
        const QString systemPassword = QStringLiteral("Жүйе-1");
        const QString userPassword = QStringLiteral("Өзім-2");
        QTemporaryDir dir;
        // The system file has a folder of its own, so closing that folder does not also close off
        // user.ini, which lies outside it.
        const QString folder = dir.filePath(QStringLiteral("xdg/praktika"));
        const QString systemFile = folder + QStringLiteral("/praktika.ini");
        QVERIFY(QDir().mkpath(folder));
        Settings::useFilesForTests(systemFile, dir.filePath(QStringLiteral("user.ini")));
        const auto restore = qScopeGuard([] { Settings::useDefaultFiles(); });
        // The user's password is stored for every row, so a wrong fallback to it would open and be
        // caught. The low iteration count keeps the test quick; verifying takes the count from the
        // stored text.
        QVERIFY(Settings::setAdminPasswordHash(PasswordHash::make(userPassword, 1000), Settings::Scope::User));

        const QString systemHash = PasswordHash::make(systemPassword, 1000);
        auto write = [](const QString &file, const QByteArray &contents) {
            QFile f(file);
            QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(file));
            f.write(contents);
        };
        // The two permission rows start from a valid system file and lose access below, so the
        // expected state comes from the permissions and not from the contents.
        if (system == u"present" || system == u"no permission" || system == u"closed folder") {
            QVERIFY(Settings::setAdminPasswordHash(systemHash, Settings::Scope::System));
        } else if (system == u"link") {
            const QString real = dir.filePath(QStringLiteral("real.ini"));
            // Written by hand in the form QSettings reads: keys without a group stand under
            // [General] in an INI file.
            write(real, "[General]\nAdminPassword=" + systemHash.toUtf8() + "\n");
            QVERIFY(QFile::link(real, systemFile));
        } else if (system == u"folder") {
            QVERIFY(QDir().mkpath(systemFile));
        } else if (system == u"dangling") {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone.ini")), systemFile));
        } else if (system == u"empty") {
            write(systemFile, "[General]\nAdminPassword=\n");
        } else if (system == u"no key") {
            write(systemFile, "[General]\nDatabasePassword=x\n");
        }
        if (system == u"no permission")
            QVERIFY(QFile::setPermissions(systemFile, {}));
        // Gives the owner access again so that the temporary folder can be deleted. Declared after
        // dir, it runs before dir is destroyed, also when the test is skipped or fails.
        const auto reopen = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        if (system == u"closed folder")
            QVERIFY(QFile::setPermissions(folder, QFile::WriteOwner));
        // Opening the file is tried for real: if it works despite the permissions, the expected
        // unreadable state cannot arise for this user.
        if ((system == u"no permission" || system == u"closed folder") && QFile(systemFile).open(QIODevice::ReadOnly))
            QSKIP("this user reads files whatever their permissions (root); the folder and link rows stand for it");

        QCOMPARE(Settings::adminPasswordState(), state);
        // A hash is handed out for the state Set and for no other, so callers cannot take an
        // unreadable or empty file for a password.
        QCOMPARE(Settings::adminPasswordHash().has_value(), state == Settings::PasswordState::Set);
        QCOMPARE(Settings::checkAdminPassword(systemPassword), opensWith == u"system");
        QCOMPARE(Settings::checkAdminPassword(userPassword), opensWith == u"user");
    }

    // The setup command writes the system-wide file where the program reads
    // it, a place that the user's XDG_CONFIG_DIRS does not move.
    void systemFileIsFixed()
    {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run({QStringLiteral("--help")}, dir.path(), {}, dir.path(), &out), 0);
        QVERIFY2(out.contains(QStringLiteral("/etc/xdg/praktika/praktika.ini")), qPrintable(out));
        // run() placed the temporary folder in both XDG variables; if either moved the system
        // file, its path would appear in the help.
        QVERIFY2(!out.contains(dir.path()), qPrintable(out));
        QCOMPARE(Settings::fileName(Settings::Scope::System), QStringLiteral("/etc/xdg/praktika/praktika.ini"));

        Settings::useFilesForTests(dir.filePath(QStringLiteral("system.ini")), dir.filePath(QStringLiteral("user.ini")));
        const auto restore = qScopeGuard([] { Settings::useDefaultFiles(); });
        // The system file now means the redirected one in the fresh folder, so it does not exist
        // until the hash is stored in the system scope.
        QVERIFY(!Settings::systemFileExists());
        QVERIFY(Settings::setAdminPasswordHash(PasswordHash::make(QStringLiteral("п"), 1000), Settings::Scope::System));
        QVERIFY(Settings::systemFileExists());
        QCOMPARE(Settings::adminPasswordState(), Settings::PasswordState::Set);
        QVERIFY(Settings::checkAdminPassword(QStringLiteral("п")));
    }

    // The stored form is PBKDF2-HMAC-SHA256: published vectors, and one
    // with Cyrillic text and a salt holding a zero byte.
    void helpIsRussian()
    {
        QTemporaryDir dir;
        QString out;
        run({QStringLiteral("--help")}, dir.path(), {}, {}, &out);
        // Both halves are needed: a help text translated in part would contain the Russian heading
        // and still show the English one.
        QVERIFY2(out.contains(QStringLiteral("Параметры")) && !out.contains(QStringLiteral("Options")), qPrintable(out));
    }

    void hashIsPbkdf2Sha256_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("1") << QStringLiteral("password") << QByteArray("salt") << 1
                           << QByteArray::fromHex("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("2") << QStringLiteral("password") << QByteArray("salt") << 2
                           << QByteArray::fromHex("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("4096") << QStringLiteral("password") << QByteArray("salt") << 4096
                              << QByteArray::fromHex("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        // The length is given because the salt starts with a zero byte, at which a plain literal
        // would end: 0, 1, s, a, l, t make 6 bytes.
        QTest::newRow("Cyrillic") << QStringLiteral("Сабақ") << QByteArray("\0\1salt", 6) << 1000
                                  << QByteArray::fromHex("351d504b5c1417a06592eaf315ba1b6dc99ad31436dfe29899766bfbf60d61dc");
    }

    void hashIsPbkdf2Sha256()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, key);
        // The stored text is built by hand: scheme, iterations, salt and key, parted by $, the
        // last two in base64. For the first row it starts with pbkdf2-sha256$1$c2FsdA==$. A change
        // of this layout would lock out passwords already stored.
        const QString stored = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                   .arg(iterations)
                                   .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
        QVERIFY(PasswordHash::verify(password, stored));
        QVERIFY(!PasswordHash::verify(password + QStringLiteral(" "), stored));
    }

    void hashesDiffer()
    {
        const QString a = PasswordHash::make(QStringLiteral("x"), 1000);
        const QString b = PasswordHash::make(QStringLiteral("x"), 1000);
        QVERIFY(a != b); // salted
        QVERIFY(PasswordHash::verify(QStringLiteral("x"), a) && PasswordHash::verify(QStringLiteral("x"), b));
        // A stored value without the scheme prefix is not compared as plain text, so x does not
        // open x.
        QVERIFY(!PasswordHash::verify(QStringLiteral("x"), QStringLiteral("x")));
        // Zero iterations with empty salt and key must be refused as malformed and not match by an
        // empty comparison.
        QVERIFY(!PasswordHash::verify(QStringLiteral("x"), QStringLiteral("pbkdf2-sha256$0$$")));
    }

    void theSampleCourseOpens()
    {
        const QString course = QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course");
        if (!QDir(course).exists())
            QSKIP("the sample course is not in this tree");
        QTemporaryDir dir;
        // Both the relative name given to createDatabase and the data module constructed after it
        // depend on this working directory.
        WorkingDirectory cwd(dir.path());
        Setup::createDatabase(QStringLiteral("praktika.db"), course);
        TDataModule2 dm;
        dm.DataModuleCreate();
        for (RowSource *rs : dm.rowSources())
            QVERIFY(rs->isOpen());
        // Lower bounds, so the course can grow without a change here, while a table that loads
        // empty or cut short is caught.
        QVERIFY(dm.tblTeoria->recordCount() >= 8);
        QVERIFY(dm.tblGlava->recordCount() >= 6);
        QVERIFY(dm.tblLeksika->recordCount() >= 300);
        QVERIFY(dm.zapLeksika->recordCount() >= 10);
        QVERIFY(dm.tblTest->recordCount() >= 40);
    }
};

// Starts without a GUI application, so no display is needed. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSetup)
#include "tst_setup.moc"
