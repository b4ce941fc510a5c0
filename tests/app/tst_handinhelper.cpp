// The hand-in helper as the student's program runs it: one hand-in on its
// standard input, the figures on its standard output, the result in the
// shared register once per key. This build of it writes a database of the
// test's own, at a path fixed when it was built, as the installed one is.
#include "data/handin.h"
#include "data/schema.h"
#include "data/scoring.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <functional>

#include <pwd.h>
#include <unistd.h>

namespace {

// The helper and this test are built with the same database path, and runHelper() does not pass
// it. init() deletes the whole folder of that path, so it must be a folder used for nothing else.
const QString Exe = QStringLiteral(PRAKTIKA_HANDIN_EXE);
const QString DatabasePath = QStringLiteral(PRAKTIKA_HANDIN_DATABASE);
// The bank: question n has the right letter "ABCDE"[n % 5], question 7 none.
constexpr int BankSize = 30;

// Question 8 gives 8 % 5 = 3 and so D; question 5 gives 0 and so A. For question 7 the string is
// null, which init() stores as NULL.
QString rightLetter(qint64 nom)
{
    return nom == 7 ? QString() : Scoring::answerLetter(int(nom % 5));
}

// A code of -1 stands for a helper that did not start, did not end in time or crashed. No exit
// code of a process is negative, so it cannot be taken for an answer of the helper.
struct Run
{
    int code = -1;
    QByteArray out, err;
};

// Runs the helper once from start to end, blocking. What it wrote to its two outputs is kept
// apart, since the figures belong on one and the reasons on the other.
Run runHelper(const QByteArray &input, const QStringList &args = {})
{
    QProcess p;
    p.start(Exe, args);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    // Closing the channel gives the helper the end of its input; without it a helper that reads to
    // the end would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        p.kill();
        p.waitForFinished();
        return {};
    }
    // The exit code means something only after a normal exit; after a crash it is replaced by -1.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// A valid hand-in for today with questions 1 to 20, all unanswered. Each call makes a new key, so
// two requests count as two hand-ins even under the same name.
Handin::Request request(const QString &fio = QStringLiteral("Иванов Иван"))
{
    Handin::Request r{QUuid::createUuid(), fio, QDate::currentDate(), {}, {}};
    for (int k = 1; k <= TestLength; ++k) {
        r.nom1 << k;
        r.otv << QString();
    }
    return r;
}

// A test with the first `right` positions answered rightly, the rest wrongly
// (question 7 is left out: it carries no right letter).
Handin::Request answered(int right)
{
    Handin::Request r = request();
    int given = 0;
    for (int i = 0; i < TestLength; ++i) {
        // Positions 0 to 5 get questions 1 to 6 and positions 6 to 19 get 8 to 21, all within the
        // bank of 30.
        r.nom1[i] = i < 6 ? i + 1 : i + 2;
        const QString letter = rightLetter(r.nom1[i]);
        // A wrong answer is the letter after the right one, and after E comes A. With right = 10,
        // position 10 holds question 12, whose right letter is C, and gets D.
        r.otv[i] = given++ < right ? letter : Scoring::answerLetter((Scoring::answerItem(letter) + 1) % 5);
    }
    return r;
}

// Asks the password database for the real user id and does not read LOGNAME or USER, which whoever
// starts a process can set. Null when the id has no entry.
QString realLogin()
{
    const passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

} // namespace

// Each case runs the built helper as a process of its own and then reads the database through the
// test's own connection, so it checks what was really stored and not only what was reported.
class TestHandinHelper : public QObject
{
    Q_OBJECT

private:
    // Looked up anew each time and not kept as a member, because a kept handle would still be in
    // use when init() removes the connection. The lookup also reopens a connection that was
    // closed.
    QSqlDatabase db() const { return QSqlDatabase::database(QStringLiteral("fixture")); }

    // The first column of the first row. A failed query or an empty result gives a null value,
    // with the SQL and the error in the test's output.
    QVariant scalar(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next()) {
            qWarning() << sql << q.lastError().text();
            return {};
        }
        return q.value(0);
    }
    // A failed QVERIFY2 marks the case as failed but returns only from this function; the calling
    // case goes on.
    void exec(const QString &sql)
    {
        QSqlQuery q(db());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    // The table's name is joined to the text because SQL can bind values but not names.
    int rows(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }
    // A hand-in is spread over these four tables, so a refused or deleted one must be gone from
    // each of them, not just from Result.
    void expectNoRow()
    {
        for (const char *table : {"Result", "ResultKey", "ResultAnswer", "ResultLogin"})
            QCOMPARE(rows(QString::fromLatin1(table)), 0);
    }

private slots:
    // A failure here stops the whole run at once, with the path that was tried, instead of failing
    // every case for the same reason.
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Exe).isExecutable(), qPrintable(Exe));
    }

    // A fresh shared database for each case: the schema and a small bank.
    void init()
    {
        // The old connection goes before its file does. The first time there is none, and the call
        // does nothing.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        const QDir folder = QFileInfo(DatabasePath).dir();
        // A folder that was never there is no failure; one that exists and cannot be emptied is,
        // since old rows would spoil the counts.
        QVERIFY(QDir(folder).removeRecursively() || !folder.exists());
        QVERIFY(QDir().mkpath(folder.path()));
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        d.setDatabaseName(DatabasePath);
        QVERIFY(d.open());
        Schema::create(d);
        QSqlQuery q(d);
        q.prepare(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?, ?, 'a1', 'a2', "
                                 "'a3', 'a4', 'a5', ?)"));
        for (int n = 1; n <= BankSize; ++n) {
            q.bindValue(0, n);
            q.bindValue(1, QStringLiteral("Вопрос %1").arg(n));
            const QString right = rightLetter(n);
            // A null value and not an empty text, so that question 7 really has NULL as its right
            // letter.
            q.bindValue(2, right.isEmpty() ? QVariant() : QVariant(right));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
    }

    // Closed after each case so that the next init() can delete the file with no connection open
    // on it.
    void cleanup() { db().close(); }

    // What the program writes, the helper reads back unchanged: the two
    // sides cannot drift apart.
    void formatReadsBack()
    {
        // The changes below pick the edges of the format: an unanswered position, the largest
        // question number allowed, and a name with Kazakh letters and a character outside the
        // 16-bit range.
        Handin::Request r = answered(11);
        r.otv[3] = QString();
        r.nom1[19] = Handin::MaxQuestionNumber;
        r.fio = QStringLiteral("Әбілқасым Ұлжан 😀");
        QString error;
        const std::optional<Handin::Request> back = Handin::parse(Handin::format(r), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->key, r.key);
        QCOMPARE(back->fio, r.fio);
        QCOMPARE(back->data, r.data);
        QCOMPARE(back->nom1, r.nom1);
        QCOMPARE(back->otv, r.otv);
        // The answer travels by the same kind of pair, formatFigures() and parseFigures(), so it
        // gets the same check.
        const Handin::Figures f{11, 20, QStringLiteral("D+")};
        const std::optional<Handin::Figures> figures = Handin::parseFigures(Handin::formatFigures(f));
        QVERIFY(figures);
        QCOMPARE(figures->correct, 11);
        QCOMPARE(figures->kol, 20);
        QCOMPARE(figures->ocenka, f.ocenka);
    }

    // Of 20 questions, 10 right are 50 percent and 15 are 75; the other two rows are the ends of
    // the scale.
    void scoresAndStores_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("ocenka");
        QTest::newRow("none right") << 0 << QStringLiteral("F");
        QTest::newRow("half") << 10 << QStringLiteral("D");
        QTest::newRow("fifteen") << 15 << QStringLiteral("B-");
        QTest::newRow("all") << 20 << QStringLiteral("A");
    }
    // Follows one hand-in through all the tables, joined by the id of its row in Result, and then
    // deletes it.
    void scoresAndStores()
    {
        QFETCH(int, right);
        QFETCH(QString, ocenka);
        const Handin::Request r = answered(right);
        const Run run = runHelper(Handin::format(r));
        QVERIFY2(run.code == Handin::Scored, run.err.constData());
        // Compared byte for byte with what the shared formatter makes, so extra output from the
        // helper would fail too.
        QCOMPARE(run.out, Handin::formatFigures({right, TestLength, ocenka}));
        QCOMPARE(rows(QStringLiteral("Result")), 1);
        const QVariant id = scalar(QStringLiteral("SELECT id FROM Result"));
        QCOMPARE(scalar(QStringLiteral("SELECT fio FROM Result")).toString(), r.fio);
        QCOMPARE(scalar(QStringLiteral("SELECT data FROM Result")).toString(), r.data.toString(Qt::ISODate));
        QCOMPARE(scalar(QStringLiteral("SELECT kol FROM Result")).toInt(), TestLength);
        QCOMPARE(scalar(QStringLiteral("SELECT ocenka FROM Result")).toString(), ocenka);
        // The key is stored as text without the braces QUuid puts around it by default.
        QCOMPARE(scalar(QStringLiteral("SELECT key FROM ResultKey WHERE result_id = ?"), {id}).toString(),
                 r.key.toString(QUuid::WithoutBraces));
        QCOMPARE(scalar(QStringLiteral("SELECT correct FROM ResultKey WHERE result_id = ?"), {id}).toInt(), right);
        QCOMPARE(scalar(QStringLiteral("SELECT login FROM ResultLogin WHERE result_id = ?"), {id}).toString(),
                 realLogin());
        // Each position as the program keeps it: the question, its hash, both letters.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM ResultAnswer WHERE result_id = ?"), {id}).toInt(),
                 TestLength);
        QCOMPARE(scalar(QStringLiteral("SELECT sum(correct) FROM ResultAnswer")).toInt(), right);
        // Positions in the table count from 1. Position 7 is index 6 of the request, where
        // answered() has skipped question 7 and put 8, with the right letter D.
        QCOMPARE(scalar(QStringLiteral("SELECT nom FROM ResultAnswer WHERE pos = 7")).toInt(), 8);
        QCOMPARE(scalar(QStringLiteral("SELECT ot FROM ResultAnswer WHERE pos = 7")).toString(), rightLetter(8));
        QCOMPARE(scalar(QStringLiteral("SELECT vop_hash FROM ResultAnswer WHERE pos = 1")).toString(),
                 Scoring::questionHash(QStringLiteral("Вопрос 1"), {QStringLiteral("a1"), QStringLiteral("a2"),
                                                                    QStringLiteral("a3"), QStringLiteral("a4"),
                                                                    QStringLiteral("a5")}));
        // The result deleted in the register takes its login along.
        exec(QStringLiteral("DELETE FROM Result"));
        expectNoRow();
    }

    // Unanswered positions never count, also where the question carries no
    // right letter; a question drawn twice counts twice.
    void unansweredAndRepeatedQuestions()
    {
        Handin::Request r = request();
        // The first position gets the question without a right letter and stays unanswered. The
        // next two get question 3, both answered D, so 2 of 20 are right and the grade is F.
        r.nom1[0] = 7;
        r.nom1[1] = 3;
        r.nom1[2] = 3;
        r.otv[1] = rightLetter(3);
        r.otv[2] = rightLetter(3);
        const Run run = runHelper(Handin::format(r));
        QVERIFY2(run.code == Handin::Scored, run.err.constData());
        QCOMPARE(run.out, Handin::formatFigures({2, TestLength, QStringLiteral("F")}));
        // Both letters are NULL in this row: a comparison that took two missing letters as equal
        // would have counted it.
        QVERIFY(scalar(QStringLiteral("SELECT otv FROM ResultAnswer WHERE pos = 1")).isNull());
        QVERIFY(scalar(QStringLiteral("SELECT ot FROM ResultAnswer WHERE pos = 1")).isNull());
    }

    // A key the register holds: the first figures again, nothing written,
    // whatever the repeat says.
    void repeatedKeyGetsTheFirstFigures()
    {
        Handin::Request r = answered(18);
        const Run first = runHelper(Handin::format(r));
        QVERIFY2(first.code == Handin::Scored, first.err.constData());
        // The key and the questions stay the same, but only 3 answers are now right and the name
        // differs. Scoring it again would change the figures, and storing it would change the name
        // or add a row.
        r.otv = answered(3).otv;
        r.fio = QStringLiteral("Другое имя");
        const Run again = runHelper(Handin::format(r));
        QVERIFY2(again.code == Handin::Scored, again.err.constData());
        QCOMPARE(again.out, first.out);
        QCOMPARE(rows(QStringLiteral("Result")), 1);
        QCOMPARE(rows(QStringLiteral("ResultAnswer")), TestLength);
        QCOMPARE(rows(QStringLiteral("ResultLogin")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT fio FROM Result")).toString(), QStringLiteral("Иванов Иван"));
    }

    // Each row spoils one thing in a valid hand-in and gives the exit code and a part of the
    // message expected for it.
    void refusesMalformedInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");

        const Handin::Request good = request();
        const QByteArray text = Handin::format(good);
        // Changes the request and then formats it, for values that the format can carry although
        // the helper must refuse them.
        const auto with = [&good](const std::function<void(Handin::Request &)> &change) {
            Handin::Request r = good;
            change(r);
            return Handin::format(r);
        };
        // Changes the finished text, for faults that cannot be made by filling in a request.
        const auto replaced = [&text](const char *from, const QByteArray &to) {
            return QByteArray(text).replace(from, to);
        };
        // The third line is the name, after the line with the format's version and the key.
        // Without it the helper meets the date where it expects fio.
        const QByteArray line3 = text.split('\n').at(2) + '\n';

        QTest::newRow("missing field") << QByteArray(text).replace(line3, "") << int(Handin::Malformed)
                                       << QStringLiteral("ожидалось поле «fio»");
        QTest::newRow("last field missing") << text.left(text.lastIndexOf("otv ")) << int(Handin::Malformed)
                                            << QStringLiteral("нет поля «otv»");
        QTest::newRow("nineteen numbers")
            << with([](Handin::Request &r) { r.nom1.removeLast(); }) << int(Handin::Malformed)
            << QStringLiteral("19 номеров вопросов вместо 20");
        QTest::newRow("twenty-one answers")
            << with([](Handin::Request &r) { r.otv << QStringLiteral("A"); }) << int(Handin::Malformed)
            << QStringLiteral("21 ответов вместо 20");
        QTest::newRow("control character in the name")
            << with([](Handin::Request &r) { r.fio = QStringLiteral("Иван\x1b[31m"); }) << int(Handin::Malformed)
            << QStringLiteral("управляющие символы");
        QTest::newRow("tab in the name") << with([](Handin::Request &r) { r.fio = QStringLiteral("Иван\tИванов"); })
                                         << int(Handin::Malformed) << QStringLiteral("управляющие символы");
        // 50 letters and one more sign, one past the limit; takesNameOfFiftyCharacters() checks
        // the limit itself.
        QTest::newRow("name of 51 characters")
            << with([](Handin::Request &r) { r.fio = QString(50, u'Ж') + u'!'; }) << int(Handin::Malformed)
            << QStringLiteral("ФИО длиннее 50 знаков");
        // The break ends the name early, so what follows it is read as the next line, where the
        // date should be. A name cannot bring in a field of its own.
        QTest::newRow("line break in the name")
            << with([](Handin::Request &r) { r.fio = QStringLiteral("Иван\nkey x"); }) << int(Handin::Malformed)
            << QStringLiteral("ожидалось поле «data»");
        // Number 31 is well formed and only the bank of 30 shows that it does not exist, hence a
        // code of its own. Index 4 is told as position 5.
        QTest::newRow("unknown question number")
            << with([](Handin::Request &r) { r.nom1[4] = BankSize + 1; }) << int(Handin::UnknownQuestion)
            << QStringLiteral("вопроса с номером 31 (позиция 5)");
        QTest::newRow("question number zero")
            << with([](Handin::Request &r) { r.nom1[0] = 0; }) << int(Handin::Malformed)
            << QStringLiteral("неверный номер вопроса «0»");
        QTest::newRow("negative question number") << replaced("nom1 1 ", "nom1 -1 ") << int(Handin::Malformed)
                                                  << QStringLiteral("неверный номер вопроса «-1»");
        QTest::newRow("number past the draw's range")
            << with([](Handin::Request &r) { r.nom1[0] = Handin::MaxQuestionNumber + 1; }) << int(Handin::Malformed)
            << QStringLiteral("неверный номер вопроса");
        // The second blank makes an empty item, so the count is no longer 20; blanks are not
        // merged.
        QTest::newRow("two blanks between numbers") << replaced("nom1 1 2", "nom1 1  2") << int(Handin::Malformed)
                                                    << QStringLiteral("номеров вопросов вместо 20");
        QTest::newRow("letter in lower case")
            << with([](Handin::Request &r) { r.otv[0] = QStringLiteral("a"); }) << int(Handin::Malformed)
            << QStringLiteral("неверный ответ «a»");
        QTest::newRow("bad key") << replaced("key ", "key x") << int(Handin::Malformed)
                                 << QStringLiteral("неверный ключ");
        QTest::newRow("null key")
            << with([](Handin::Request &r) { r.key = QUuid(); }) << int(Handin::Malformed)
            << QStringLiteral("неверный ключ");
        // The form is right but February has no 30th day, so the date must be checked as a date
        // and not just as a pattern.
        QTest::newRow("bad date") << replaced(good.data.toString(Qt::ISODate).toUtf8(), "2026-02-30")
                                  << int(Handin::Malformed) << QStringLiteral("неверная дата");
        QTest::newRow("date two days ahead")
            << with([](Handin::Request &r) { r.data = QDate::currentDate().addDays(2); }) << int(Handin::Malformed)
            << QStringLiteral("неверная дата");
        QTest::newRow("trailing junk") << text + "key x\n" << int(Handin::Malformed) << QStringLiteral("лишние строки");
        // Only the last line break is cut off. All fields are there, yet the input is refused,
        // since a cut in transit could look the same.
        QTest::newRow("last line unfinished") << text.chopped(1) << int(Handin::Malformed)
                                              << QStringLiteral("не завершена");
        QTest::newRow("wrong first line") << replaced("praktika-handin 1", "praktika-handin 2")
                                          << int(Handin::Malformed) << QStringLiteral("первая строка");
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + text << int(Handin::Malformed)
                                         << QStringLiteral("первая строка");
        // 0xC8 opens a sequence of two bytes, but 0xE2 cannot be its second, so the text is
        // refused and not read with replacement characters.
        QTest::newRow("not UTF-8") << replaced("Иванов", "\xC8\xE2\xE0\xED\xEE\xE2") << int(Handin::Malformed)
                                   << QStringLiteral("UTF-8");
        // 0xE8 opens a sequence of three bytes and nothing follows it. A decoder that waits for
        // more would not report this by itself.
        QTest::newRow("UTF-8 cut off at the end") << text + "\xE8" << int(Handin::Malformed) << QStringLiteral("UTF-8");
        // The added bytes alone reach the limit, so the whole is over it however long the valid
        // part is.
        QTest::newRow("over-long input") << text + QByteArray(Handin::MaxInput, 'x') << int(Handin::Malformed)
                                         << QStringLiteral("длиннее 4096 байт");
        QTest::newRow("empty input") << QByteArray() << int(Handin::Malformed) << QStringLiteral("пуста");
    }
    void refusesMalformedInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, says);
        const Run run = runHelper(input);
        QCOMPARE(run.code, code);
        // Nothing may appear on standard output, because the program reads the figures from there.
        QVERIFY(run.out.isEmpty());
        const QString err = QString::fromUtf8(run.err);
        QVERIFY2(err.contains(says), qPrintable(err));
        QVERIFY2(err.startsWith(QStringLiteral("Сдача теста не принята: ")), qPrintable(err));
        expectNoRow();
    }

    // The name's limit is the register's, in characters as it counts them.
    void takesNameOfFiftyCharacters()
    {
        // 48 letters, an emoji and one more letter are 50 characters but 51 units of a QString, so
        // a check by QString::size() would wrongly refuse this name.
        Handin::Request r = request(QString(48, u'Ә') + QStringLiteral("😀ы"));
        const Run run = runHelper(Handin::format(r));
        QVERIFY2(run.code == Handin::Scored, run.err.constData());
        QCOMPARE(scalar(QStringLiteral("SELECT fio FROM Result")).toString(), r.fio);
    }

    void argumentsAndMissingDatabase()
    {
        // The hand-in itself is valid; the argument alone makes the helper refuse it, so a caller
        // cannot point it at another database.
        const Run withArgs = runHelper(Handin::format(request()), {QStringLiteral("/tmp/other.db")});
        QCOMPARE(withArgs.code, int(Handin::Usage));
        QVERIFY(!withArgs.err.isEmpty());
        expectNoRow();

        // Never made where it is missing: the register waits for the real one.
        db().close();
        // From here to the last check no query may run through db(): it would reopen the
        // connection, and SQLite would then create the missing file itself.
        QVERIFY(QFile::remove(DatabasePath));
        const Run missing = runHelper(Handin::format(request()));
        QCOMPARE(missing.code, int(Handin::Unavailable));
        QVERIFY2(QString::fromUtf8(missing.err).contains(QStringLiteral("не удалось открыть общую базу данных")),
                 missing.err.constData());
        QVERIFY(!QFile::exists(DatabasePath));
    }

    // A file from before the helper: the login's table comes with the first hand-in.
    void olderFileGainsTheLoginTable()
    {
        // Both the table and its trigger go, so the helper has to bring back both.
        exec(QStringLiteral("DROP TRIGGER ResultLoginGoes"));
        exec(QStringLiteral("DROP TABLE ResultLogin"));
        const Run run = runHelper(Handin::format(answered(5)));
        QVERIFY2(run.code == Handin::Scored, run.err.constData());
        QCOMPARE(scalar(QStringLiteral("SELECT login FROM ResultLogin")).toString(), realLogin());
        // Shows that the trigger is back as well: without it the login would outlive its result.
        exec(QStringLiteral("DELETE FROM Result"));
        QCOMPARE(rows(QStringLiteral("ResultLogin")), 0);
    }

    // A file the helper made beside the database would be the caller's own,
    // and a journal of the caller's could be played back into the register:
    // it writes none. (A journal made through this link, which leads nowhere, would fail.)
    void writesNoFileBesideTheDatabase()
    {
        // SQLite names its rollback journal after the database with -journal added. The link takes
        // that name and leads into a folder that does not exist, so opening a journal there cannot
        // succeed.
        const QString nowhere = QFileInfo(DatabasePath).dir().filePath(QStringLiteral("no-such-folder/journal"));
        QVERIFY(QFile::link(nowhere, DatabasePath + QStringLiteral("-journal")));
        const Run run = runHelper(Handin::format(answered(7)));
        QVERIFY2(run.code == Handin::Scored, run.err.constData());
        QCOMPARE(rows(QStringLiteral("Result")), 1);
        QVERIFY(!QFileInfo::exists(nowhere));
    }

    // Two sessions handing in at once both land, each once.
    void twoAtOnceBothLand()
    {
        const Handin::Request a = answered(4), b = answered(16);
        QProcess pa, pb;
        // Both processes are started before either is given its input, so that neither has
        // finished when the other begins.
        for (QProcess *p : {&pa, &pb})
            p->start(Exe, {});
        pa.write(Handin::format(a));
        pb.write(Handin::format(b));
        for (QProcess *p : {&pa, &pb}) {
            p->closeWriteChannel();
            QVERIFY(p->waitForFinished(30000));
            QVERIFY2(p->exitCode() == Handin::Scored, p->readAllStandardError().constData());
        }
        // Two results with 20 answers each make 40 rows, and two different keys show that neither
        // hand-in was taken for a repeat of the other.
        QCOMPARE(rows(QStringLiteral("Result")), 2);
        QCOMPARE(rows(QStringLiteral("ResultAnswer")), 2 * TestLength);
        QCOMPARE(scalar(QStringLiteral("SELECT count(DISTINCT key) FROM ResultKey")).toInt(), 2);
    }
};

// The guiless main makes a QCoreApplication, which is enough for processes and SQL, so this test
// needs no display.
QTEST_GUILESS_MAIN(TestHandinHelper)
#include "tst_handinhelper.moc"
