// The setup command's spreadsheets: a course prepared before the first start.
#include "data/backup.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Runs the setup program to its end in cwd, so relative file names in args land there. output is
// replaced on each call by standard error followed by standard output, which lets a test look for
// a message without knowing its stream. A crash gives -1, which no expected exit code equals.
int run(const QStringList &args, const QString &cwd, QString *output)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited. With the configuration folder moved into the
    // test's own directory, settings of the user running the tests can't change the result, nor
    // can the system-wide ones once the next variable names a folder that isn't there.
    env.insert(u"XDG_CONFIG_HOME"_s, cwd);
    env.insert(u"XDG_CONFIG_DIRS"_s, u"/nonexistent"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PRAKTIKA_SETUP_EXE), args);
    p.waitForFinished(120000);
    *output = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Gives the first column of every result row as text. A failed query gives an empty list, the same
// as a query without rows, so the callers compare with a list that has at least one entry; a count
// gives "0" and not nothing.
QStringList rows(const QString &file, const QString &sql)
{
    QStringList out;
    {
        // The handle and the query live in this inner block because both must be gone before
        // removeDatabase() below; otherwise Qt warns that the connection is still in use. That
        // also frees the name "look" for the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"look"_s);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toString();
    }
    QSqlDatabase::removeDatabase(u"look"_s);
    return out;
}

// The fixtures lie beside another test's folder. QFINDTESTDATA gives an empty string when it finds
// no such file.
QString fixture(const QString &name)
{
    return QFINDTESTDATA(u"../exchange/spreadsheets/"_s + name);
}

} // namespace

// The tests share no state: each one makes its own temporary directory, runs the program there one
// or more times, and then checks exit code, messages and the files left behind.
class TestSetupSpreadsheets : public QObject
{
    Q_OBJECT

private slots:
    void aNewCourseFromSpreadsheets()
    {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run({u"--new-database"_s, u"курс.db"_s, u"--import-words"_s, fixture(u"words_bom_semicolon.csv"_s),
                      u"--import-questions"_s, fixture(u"questions_line_breaks.csv"_s), u"--export-results"_s,
                      u"журнал.csv"_s},
                     dir.path(), &out),
                 0);
        QVERIFY2(out.contains(u"Добавлено слов: 3"_s), qPrintable(out));
        QVERIFY2(out.contains(u"Добавлено вопросов: 1"_s) && out.contains(u"с номерами с 1 по 1"_s), qPrintable(out));
        QVERIFY2(out.contains(u"Сохранено результатов: 0"_s), qPrintable(out));
        const QString db = QDir(dir.path()).filePath(u"курс.db"_s);
        // The third word contains a semicolon, which has to stay inside its cell. Ordering by id
        // also shows that the words were stored in this order.
        QCOMPARE(rows(db, u"SELECT kaz FROM Leksika ORDER BY id"_s),
                 (QStringList{u"су"_s, u"тау"_s, u"ақ; сары"_s}));
        // rows() reads one column only, so number and answer are joined into one string.
        QCOMPARE(rows(db, u"SELECT nom || ' ' || ot FROM Test"_s), QStringList{u"1 A"_s});
        QFile journal(QDir(dir.path()).filePath(u"журнал.csv"_s));
        QVERIFY(journal.open(QIODevice::ReadOnly));
        // The bytes EF BB BF are the UTF-8 byte order mark. With no results saved, the heading
        // line must still be written, ended by CR LF.
        QVERIFY(journal.readAll().startsWith("\xEF\xBB\xBF№;ФИО студента;Дата;Кол-во;Оценка\r\n"));
    }

    // Words, questions and results each to a file of the format its name
    // says; a name no format goes with is refused before anything is done.
    void exportsChooseTheFormatByTheName_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said"); // "" when refused
        QTest::addColumn<QByteArray>("head");
        // ODS and XLSX are both ZIP archives and start with the same four bytes, so this head
        // tells them from CSV but not from each other.
        QTest::newRow("words to ODS") << u"--export-words"_s << u"слова.ods"_s << u"Сохранено слов: 3"_s
                                      << QByteArray("PK\x03\x04");
        // The suffix in capitals must choose CSV just as a lower-case one would.
        QTest::newRow("words to CSV") << u"--export-words"_s << u"слова.CSV"_s << u"Сохранено слов: 3"_s
                                      << QByteArray("\xEF\xBB\xBFКазахский;Русский;Раздел");
        QTest::newRow("questions to XLSX") << u"--export-questions"_s << u"тест.xlsx"_s << u"Сохранено вопросов: 1"_s
                                           << QByteArray("PK\x03\x04");
        QTest::newRow("results to XLSX") << u"--export-results"_s << u"журнал.xlsx"_s
                                         << u"Сохранено результатов: 0"_s << QByteArray("PK\x03\x04");
        QTest::newRow("words to XLS") << u"--export-words"_s << u"слова.xls"_s << QString() << QByteArray();
        QTest::newRow("results without a suffix") << u"--export-results"_s << u"журнал"_s << QString() << QByteArray();
    }

    void exportsChooseTheFormatByTheName()
    {
        QFETCH(QString, option);
        QFETCH(QString, file);
        QFETCH(QString, said);
        QFETCH(QByteArray, head);
        QTemporaryDir dir;
        const QString db = QDir(dir.path()).filePath(u"курс.db"_s);
        QString out;
        // The database is made in a run of its own, so that a refusal in the next run can be told
        // from a database that was never created.
        QVERIFY(run({u"--new-database"_s, u"курс.db"_s}, dir.path(), &out) == 0);
        const int rc = run({u"--database"_s, u"курс.db"_s, u"--import-words"_s, fixture(u"words_bom_semicolon.csv"_s),
                            u"--import-questions"_s, fixture(u"questions_line_breaks.csv"_s), option, file},
                           dir.path(), &out);
        if (said.isEmpty()) {
            QCOMPARE(rc, 1);
            QVERIFY2(out.contains(u"«%1» не записан"_s.arg(file)) && out.contains(u"в форматах CSV, ODS и XLSX"_s),
                     qPrintable(out));
            // Both imports named valid files and stood before the export in the arguments, yet no
            // word was added: the export's name is checked before any import.
            QCOMPARE(rows(db, u"SELECT count(*) FROM Leksika"_s), QStringList{u"0"_s});
            QVERIFY(!QFile::exists(QDir(dir.path()).filePath(file)));
            return;
        }
        QCOMPARE(rc, 0);
        // For the first row this looks for "Сохранено слов: 3 в «слова.ods»"; the three words are
        // those imported in the same run.
        QVERIFY2(out.contains(said + u" в «%1»"_s.arg(file)), qPrintable(out));
        QFile written(QDir(dir.path()).filePath(file));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith(head));
    }

    void anExistingDatabaseIsCopiedFirstAndRefusedRowsAreListed()
    {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run({u"--new-database"_s, u"praktika.db"_s}, dir.path(), &out), 0);
        // No --database here: the program takes praktika.db from its working directory. A refused
        // row doesn't make the run fail, so the code is still 0.
        QCOMPARE(run({u"--import-questions"_s, fixture(u"questions_letters.csv"_s)}, dir.path(), &out), 0);
        QVERIFY2(out.contains(u"строка 3: «F» — не буква ответа"_s), qPrintable(out));
        QVERIFY2(out.contains(u"Добавлено вопросов: 1"_s), qPrintable(out));
        const QString db = QDir(dir.path()).filePath(u"praktika.db"_s);
        QCOMPARE(rows(db, u"SELECT vop FROM Test"_s), QStringList{u"Төрт"_s});
        // The copy before the change, under a name of its own that the message gives.
        const QStringList copies = Backup::beforeChangeCopies(db);
        // Exactly one copy: creating the database made none, the import made one.
        QCOMPARE(copies.size(), 1);
        QVERIFY2(out.contains(copies.first()) && copies.first().contains(u".before-import-"_s), qPrintable(out));
        // The copy has no questions while the database already has one, so it was taken before the
        // import wrote.
        QCOMPARE(rows(copies.first(), u"SELECT count(*) FROM Test"_s), QStringList{u"0"_s});
    }

    // A file whose every row is wrong lists the first rows and counts the
    // rest, and a file refused whole leaves the database without a copy.
    void manyRefusedRowsAreSummarised()
    {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run({u"--new-database"_s, u"praktika.db"_s}, dir.path(), &out), 0);
        QByteArray csv = "Казахский;Русский;Раздел\n";
        for (int i = 0; i < 9999; ++i)
            csv += "сөз;;Тақырып\n";
        QFile file(QDir(dir.path()).filePath(u"бос.csv"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv);
        file.close();
        QCOMPARE(run({u"--import-words"_s, file.fileName()}, dir.path(), &out), 0);
        QCOMPARE(out.count(u"пустой столбец «Русский»"_s), 20);
        QVERIFY2(out.contains(u"строка 21: "_s) && !out.contains(u"строка 22: "_s) &&
                     out.contains(u"…и ещё 9979 строк\n"_s),
                 qPrintable(out));
        QVERIFY2(out.count(u'\n') < 30, qPrintable(out));

        // Plain text under a spreadsheet's name: the suffix picks the format, and the content then
        // fails to be one.
        QFile text(QDir(dir.path()).filePath(u"слова.xlsx"_s));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("су;вода;Табиғат\n");
        text.close();
        // Compared with the list as it stands now, since the import above may have left a copy of
        // its own.
        const QStringList before = Backup::beforeChangeCopies(QDir(dir.path()).filePath(u"praktika.db"_s));
        QCOMPARE(run({u"--import-words"_s, text.fileName()}, dir.path(), &out), 1);
        QVERIFY2(out.contains(u"не является таблицей ODS/XLSX"_s) && !out.contains(u"Копия"_s), qPrintable(out));
        QCOMPARE(Backup::beforeChangeCopies(QDir(dir.path()).filePath(u"praktika.db"_s)), before);
    }

    void aFileThatCannotBeReadChangesNothing()
    {
        QTemporaryDir dir;
        QString out;
        QCOMPARE(run({u"--new-database"_s, u"praktika.db"_s}, dir.path(), &out), 0);
        // Unlike single bad rows, a file in the wrong encoding is refused whole and the exit code
        // is 1.
        QCOMPARE(run({u"--import-words"_s, fixture(u"words_cp1251.csv"_s)}, dir.path(), &out), 1);
        QVERIFY2(out.contains(u"не в кодировке UTF-8"_s), qPrintable(out));
        QCOMPARE(rows(QDir(dir.path()).filePath(u"praktika.db"_s), u"SELECT count(*) FROM Leksika"_s),
                 QStringList{u"0"_s});
    }
};

// The tests need an application object but no display, so this main creates a QCoreApplication.
QTEST_GUILESS_MAIN(TestSetupSpreadsheets)
#include "data/backup.h"
#include "tst_setup_spreadsheets.moc"
