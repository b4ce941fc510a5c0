// Handing a test in: scoring, the results dialog and the register row.
#include "app/startup.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/scoring.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "testing_tab.h"
#include "testing_tables.h"
#include "ui/controls/messagebox.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSqlError>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <vector>

using namespace TestingTab;

namespace {

// Ends the whole process when the dialog or the control is missing, so callers can use the result
// without checking it. Form4 has to exist, which means the program has been started.
template <typename T>
T *dialogControl(const char *name)
{
    T *w = Form4 ? Form4->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    if (!w)
        qFatal("Form4 control %s missing", name);
    return w;
}

// Reads the field as it is now, whether or not the dialog is visible, which lets a test look at
// the values after the dialog was closed.
QString shown(const char *edit)
{
    return dialogControl<QLineEdit>(edit)->text();
}

// Answers every position: the letter of item, or none where item is -1.
void answerAll(const std::function<int(int)> &itemFor)
{
    // Positions count from 1, items from 0. Each show() moves to another row and so lets go of the
    // answer before it, but nothing follows the last choose(): that answer is still pending when
    // this returns.
    for (int k = 1; k <= 20; ++k) {
        const int item = itemFor(k);
        // An unanswered position is not even visited, so its row is left as the draw made it.
        if (item < 0)
            continue;
        show(k);
        choose(item);
    }
}

// Each row holds id, fio, data, the type of data, kol, the type of kol and ocenka, at indexes 0 to
// 6; the tests use these numbers directly. Ordering by id puts older results first.
QList<QVariantList> storedResults(TestDatabase &db)
{
    QSqlQuery q(db.db());
    // The server's columns hold their own types alone; the file's could hold text.
    q.exec(db.onServer() ? QStringLiteral("SELECT id, fio, data, pg_typeof(data)::text, kol, pg_typeof(kol)::text, "
                                          "ocenka FROM Result ORDER BY id")
                         : QStringLiteral("SELECT id, fio, data, typeof(data), kol, typeof(kol), ocenka FROM Result "
                                          "ORDER BY id"));
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        // The 7 has to match the number of columns in both SELECT texts above.
        for (int i = 0; i < 7; ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

// The table name goes into the SQL as it is, since a name cannot be bound as a value. Pass fixed
// names only.
int count(TestDatabase &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

// Another program's write lock on the file, held until released.
class WriteLock
{
public:
    // Opens a connection of its own under a unique name, because the lock has to belong to someone
    // other than the program and the fixture. BEGIN IMMEDIATE takes the write lock at once, where
    // a plain BEGIN would wait until the first write.
    explicit WriteLock(const TestDatabase &db) : m_name(QStringLiteral("lock-") + QUuid::createUuid().toString(QUuid::Id128))
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        c.setDatabaseName(db.path());
        // Without the lock the test would prove nothing, so a failure here ends the process.
        if (!c.open() || !QSqlQuery(c).exec(QStringLiteral("BEGIN IMMEDIATE")))
            qFatal("lock: %s", qPrintable(c.lastError().text()));
    }
    ~WriteLock() { release(); }
    void release()
    {
        // An empty name means already released, so the destructor can follow an explicit release()
        // without doing it twice.
        if (m_name.isEmpty())
            return;
        {
            // The handle lives in its own block because removeDatabase() may run only when no
            // QSqlDatabase object refers to the connection any more. The false keeps database()
            // from opening it.
            QSqlDatabase c = QSqlDatabase::database(m_name, false);
            QSqlQuery(c).exec(QStringLiteral("ROLLBACK"));
            c.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }

private:
    // Name of the connection while the lock is held, empty afterwards.
    QString m_name;
};

// The child of twoStartsDeliverOnce: the program started on the file of its
// working folder with the outbox named, as a user's second click starts it;
// it says "started", or the errors it showed. (The other one's write may be
// told as the file being read-only for now: that is no error.)
int child()
{
    // Both settings files are taken from the working folder, which the parent sets to the folder
    // of its test database. That is how the two children come to share one file.
    Settings::useFilesForTests(QDir::current().filePath(QStringLiteral("system.ini")),
                               QDir::current().filePath(QStringLiteral("user.ini")));
    Outbox::useFolderForTests(qEnvironmentVariable("PRAKTIKA_OUTBOX"));
    QStringList shown;
    // Collects errors and questions but lets information pass. It is set before the windows are
    // created, so boxes shown during the start are caught as well.
    MessageBox::setHook([&shown](const MessageBox::Shown &m) {
        if (m.kind != MessageBox::Kind::Information)
            shown << m.text;
        return true;
    });
    const bool started = createWindowSet();
    // The parent compares this output with "started" and prints it when the comparison fails, so
    // the texts of errors travel to the test report this way.
    std::printf("%s\n", qPrintable(shown.isEmpty() ? QStringLiteral("started") : shown.join(u' ')));
    destroyWindowSet();
    // A failed start is told by exit code 2 as well; the parent checks both the code and the text.
    return started ? 0 : 2;
}

} // namespace

// The tests run against both database engines, and those that make sense for one alone skip
// themselves after asking onServer(). Most follow one path: add questions, start, enter the tab,
// answer, hand in, then compare the dialog, the stored rows and the outbox.
class TestHandIn : public QObject
{
    Q_OBJECT

private slots:
    void scores_data()
    {
        QTest::addColumn<int>("correct");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("longGrade");
        QTest::addColumn<QString>("shortGrade");
        for (const TestingTables::Score &s : TestingTables::scores)
            QTest::addRow("%d correct", s.correct) << s.correct << QString::fromLatin1(s.mark)
                                                   << QString::fromLatin1(s.longGrade)
                                                   << QString::fromLatin1(s.shortGrade);
    }

    // The first "correct" positions get item 0, the right letter; the others get 1 + k % 4, which
    // lies between 1 and 4 and so is never right. With 18 correct, position 19 gets item 1 + 3 = 4
    // and position 20 gets item 1 + 0 = 1.
    void scores()
    {
        QFETCH(int, correct);
        QFETCH(QString, mark);
        QFETCH(QString, longGrade);
        QFETCH(QString, shortGrade);
        ProgramFixture program;
        addQuestions(program.database, 20); // every right answer "A"
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Серікова Дана"));
        // The last answers stay pending until the hand-in moves the rows.
        answerAll([correct](int k) { return k <= correct ? 0 : 1 + k % 4; });
        handIn();

        QVERIFY(Form4->isVisible());
        QCOMPARE(dialogControl<QLabel>("Label1")->text(), QStringLiteral("Серікова Дана"));
        QCOMPARE(shown("Edit1"), QStringLiteral("20"));
        QCOMPARE(shown("Edit2"), QString::number(correct));
        QCOMPARE(shown("Edit3"), mark);
        QCOMPARE(shown("Edit4"), longGrade);
        const QList<QVariantList> results = storedResults(program.database);
        QCOMPARE(results.size(), 1);
        // The register stores the short grade, while the dialog shows the mark and the long one.
        QCOMPARE(results[0][6].toString(), shortGrade);
        QVERIFY(program.messages.shown.isEmpty());
    }

    // The bank holds at most one question, so every position is treated alike and the score is all
    // or nothing: 20 or 0.
    void whatCounts_data()
    {
        QTest::addColumn<QVariant>("questionNumber"); // of the bank's one question; null: no question
        QTest::addColumn<QVariant>("right");
        QTest::addColumn<int>("answerItem"); // chosen at every position; -1: unanswered
        QTest::addColumn<int>("correct");
        // The default QVariant is null. It serves both as "no question" and as "no right answer
        // stored".
        const QVariant a(QStringLiteral("A")), none;
        QTest::newRow("the right letter") << QVariant(1) << a << 0 << 20;
        QTest::newRow("another letter") << QVariant(1) << a << 1 << 0;
        // Letters are compared exactly: neither a different case nor, in the next row, a trailing
        // blank counts as right.
        QTest::newRow("\"A\" against a stored \"a\"") << QVariant(1) << QVariant(QStringLiteral("a")) << 0 << 0;
        QTest::newRow("\"A\" against a stored \"A \"") << QVariant(1) << QVariant(QStringLiteral("A ")) << 0 << 0;
        QTest::newRow("unanswered, right answer stored") << QVariant(1) << a << -1 << 0;
        // A missing answer against a missing right answer must not pass for a match, although both
        // are empty.
        QTest::newRow("unanswered, no right answer stored") << QVariant(1) << none << -1 << 0;
        QTest::newRow("answered, no right answer stored") << QVariant(1) << none << 0 << 0;
        QTest::newRow("empty bank, unanswered") << none << none << -1 << 0;
        QTest::newRow("empty bank, answered") << none << none << 0 << 0;
        // One question, numbered 2: every position draws 1, which no question carries.
        QTest::newRow("a number no question carries") << QVariant(2) << a << 0 << 0;
    }

    void whatCounts()
    {
        QFETCH(QVariant, questionNumber);
        QFETCH(QVariant, right);
        QFETCH(int, answerItem);
        QFETCH(int, correct);
        ProgramFixture program;
        // With a null number no row is inserted and the bank stays empty. The right answer is
        // bound as a value, so a null arrives in the table as NULL and not as text.
        if (!questionNumber.isNull())
            program.database.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                                 "VALUES (?, 'Сұрақ', '1', '2', '3', '4', '5', ?)"),
                                  {questionNumber, right});
        QVERIFY(program.start());
        enter();
        answerAll([answerItem](int) { return answerItem; });
        handIn();
        QCOMPARE(shown("Edit2"), QString::number(correct));
        // value() on a list returns an empty value when the index is out of range, so a result
        // that was not stored fails the comparison instead of crashing the test.
        QCOMPARE(storedResults(program.database).value(0).value(6).toString(),
                 correct == 20 ? QStringLiteral("A") : QStringLiteral("F"));
        QVERIFY(program.messages.shown.isEmpty());
    }

    void storedRow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a name") << QStringLiteral("Иванова Айгерим");
        QTest::newRow("no name") << QString();
        // The text is exactly 50 characters long; left(50) keeps it within that length should
        // someone edit it. storedRow() expects the name box to take it whole.
        QTest::newRow("fifty characters") << QStringLiteral("Жансүгірова-Қайырбекова Әйгерім Нұрсұлтанқызы Ұлыә").left(50);
    }

    void storedRow()
    {
        QFETCH(QString, name);
        ProgramFixture program;
        addQuestions(program.database, 10);
        // A result from before, so the table is not empty: the new row has to come second and must
        // leave this one in place.
        program.database.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Бұрынғы', '2020-05-01', 20, 'C')"));
        QVERIFY(program.start());
        enter();
        type(nameBox(), name);
        QCOMPARE(nameBox()->text(), name);
        // 16 right answers of 20, with four positions unanswered, are expected to give the grade
        // "B" below.
        answerAll([](int k) { return k <= 16 ? 0 : -1; }); // positions 17 ... 20 unanswered
        handIn();

        QCOMPARE(dialogControl<QLabel>("Label1")->text(), name);
        const QList<QVariantList> results = storedResults(program.database);
        QCOMPARE(results.size(), 2);
        const QVariantList &row = results[1];
        QCOMPARE(row[1].toString(), name);
        QCOMPARE(row[2].toString(), QDate::currentDate().toString(Qt::ISODate)); // no time of day
        QCOMPARE(row[4].toInt(), 20);
        // Both engines name the type "integer", so one comparison serves the file and the server.
        QCOMPARE(row[5].toString(), QStringLiteral("integer"));
        QCOMPARE(row[6].toString(), QStringLiteral("B"));
        RowSource *results2 = DataModule2->tblResult;
        if (program.database.onServer()) {
            // The server wrote it: a computer never reads the register.
            QVERIFY(!results2->isOpen());
        } else {
            // The register's row source has it too, without being read again.
            QCOMPARE(results2->recordCount(), 2);
            QCOMPARE(results2->text(QStringLiteral("fio")), name);
            QCOMPARE(results2->value(QStringLiteral("data")), QVariant(QDate::currentDate()));
        }
        QVERIFY(program.messages.shown.isEmpty());
    }

    void nameShownAsTyped()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        // Qt's labels guess by default whether a text is markup, and this name would be taken for
        // it: the tags would vanish and the name turn bold. A plain text format prevents that.
        const QString name = QStringLiteral("<b>Иванов</b> А.");
        type(nameBox(), name);
        show(7);
        handIn();

        // The tags are part of the text: nothing of it is taken as markup.
        auto *label1 = dialogControl<QLabel>("Label1");
        QCOMPARE(label1->text(), name);
        QCOMPARE(label1->textFormat(), Qt::PlainText);
        QVERIFY(label1->width() >= QFontMetrics(label1->font()).horizontalAdvance(name)); // all of it shows
        QCOMPARE(storedResults(program.database).value(0).value(1).toString(), name);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №7"));
        QCOMPARE(questionLabel()->textFormat(), Qt::PlainText);
        QVERIFY(program.messages.shown.isEmpty());
    }

    void handInTwice()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Ахметов Ерлан"));
        // Odd positions get item 0, even ones item 2. Position 6 therefore shows item 2 below, and
        // position 20 has to be stored as "C".
        answerAll([](int k) { return k % 2 ? 0 : 2; });
        show(6);
        handIn();
        handIn();
        const QList<QVariantList> results = storedResults(program.database);
        QCOMPARE(results.size(), 2);
        QVERIFY(results[0][0] != results[1][0]);
        // Apart from the id, compared in the line above, both rows must be equal; mid(1) leaves
        // the id out.
        QCOMPARE(results[0].mid(1), results[1].mid(1));
        // Nothing on the tab changed; the test's rows stand on position 20.
        QVERIFY(Form4->isVisible());
        QCOMPARE(nameBox()->text(), QStringLiteral("Ахметов Ерлан"));
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №6"));
        QCOMPARE(answers()->itemIndex(), 2);
        // Record numbers count from 0, so 19 is position 20. Handing in moves through the rows
        // while the tab goes on showing question 6.
        QCOMPARE(DataModule2->tblTesting->recordNo(), 19);
        QCOMPARE(storedAnswer(program.database, 20).toString(), QStringLiteral("C"));
    }

    // Checks the dialog in three parts: texts, fonts and places, then the order of the Tab key,
    // then how it behaves while the test goes on beside it.
    void resultsDialog()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Form4->size(), QSize(445, 256));
        QCOMPARE(Form4->windowTitle(), QStringLiteral("Результаты тестирования"));
        QCOMPARE(dialogControl<QLabel>("Label1")->text(), QStringLiteral("Label1"));
        Form4->show(); // its fonts are measured when it is first shown
        QVERIFY(QTest::qWaitForWindowExposed(Form4));

        // The runs of blanks leave room inside one label's text, and the number fields are laid
        // over that room.
        const QString blanks12(12, u' '), blanks13(13, u' ');
        struct Line
        {
            const char *label;
            QString text;
            // With a width given, the field has to stand within the run of blanks; with 0 it
            // stands after the end of the text.
            int width; // fixed, or 0
            const char *edit;
            int editWidth;
        };
        const QList<Line> lines = {
            {"Label2", QStringLiteral("Вам было предложено") + blanks12 + QStringLiteral("вопроса (-ов)"), 377, "Edit1", 41},
            {"Label3", QStringLiteral("Вы ответили правильно на") + blanks13 + QStringLiteral("вопроса (-ов)"), 409, "Edit2", 49},
            {"Label4", QStringLiteral("Ваша оценка:"), 0, "Edit3", 81},
            {"Label5", QStringLiteral("Ваш балл:"), 0, "Edit4", 81},
        };
        auto *label1 = dialogControl<QLabel>("Label1");
        // Moves down with the loop: each label must lie 32 pixels below the one before it,
        // beginning from Label1. After the loop it holds the place of Label5, which the check of
        // the close button uses.
        int y = label1->y();
        for (const Line &line : lines) {
            auto *label = dialogControl<QLabel>(line.label);
            auto *edit = dialogControl<QLineEdit>(line.edit);
            QCOMPARE(label->text(), line.text);
            QCOMPARE(label->y(), y + 32);
            y = label->y();
            QCOMPARE(label->font().pixelSize(), 16);
            QVERIFY(label->font().bold());
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
            const QFontMetrics fm(label->font());
            // Measured with the label's actual font, so a substitute font that is too wide for the
            // fixed width fails here.
            QVERIFY2(fm.horizontalAdvance(line.text) <= label->width(), line.label); // never cut off
            QCOMPARE(edit->width(), line.editWidth);
            QCOMPARE(edit->font().pixelSize(), 11);
            QVERIFY(edit->font().bold());
            QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::red));
            QVERIFY(!edit->isReadOnly());
            QVERIFY(edit->geometry().center().y() - label->geometry().center().y() <= 1);
            if (line.width) {
                QCOMPARE(label->width(), line.width);
                // In the run of blanks: after the first part, before the second.
                const qsizetype gap = line.text.indexOf(QStringLiteral("  "));
                const int gapStart = label->x() + fm.horizontalAdvance(line.text.left(gap));
                const int gapEnd = label->x() + fm.horizontalAdvance(line.text.left(line.text.indexOf(QStringLiteral("вопроса"))));
                QVERIFY2(edit->x() >= gapStart && edit->geometry().right() < gapEnd, line.edit);
            } else {
                QVERIFY(edit->x() > label->x() + fm.horizontalAdvance(line.text));
            }
        }
        QCOMPARE(label1->font().pixelSize(), 16);
        QVERIFY(label1->font().bold());
        QCOMPARE(label1->palette().color(QPalette::WindowText), QColor(Qt::red));
        auto *close = dialogControl<QPushButton>("Button1");
        QCOMPARE(close->text(), QStringLiteral("Закрыть"));
        QCOMPARE(close->size(), QSize(139, 25));
        QCOMPARE(close->font().pixelSize(), 13);
        QVERIFY(close->font().bold());
        QVERIFY(close->y() > y + 20 && close->geometry().right() > Form4->width() / 2);
        QVERIFY(close->geometry().bottom() < Form4->height());

        QStringList chain;
        QWidget *w = dialogControl<QLineEdit>("Edit4");
        // Collects five stops, beginning at Edit4. Widgets that take no focus, such as labels, are
        // also in Qt's focus chain and have to be stepped over.
        for (int i = 0; i < 5; ++i, w = w->nextInFocusChain()) {
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
            chain << w->objectName();
        }
        QCOMPARE(chain, (QStringList{QStringLiteral("Edit4"), QStringLiteral("Edit3"), QStringLiteral("Edit2"),
                                     QStringLiteral("Edit1"), QStringLiteral("Button1")}));

        // Modeless: the test goes on while it is open; "Закрыть" hides it, keeping its values.
        enter();
        type(nameBox(), QStringLiteral("Нұрланова Әсем"));
        // Nothing has been answered yet, so this hand-in shows 0 right answers. That value is
        // compared again after the dialog was closed.
        handIn();
        QVERIFY(Form4->isVisible());
        QCOMPARE(Form4->windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        show(2);
        choose(0);
        QCOMPARE(questionLabel()->text(), QStringLiteral("Вопрос №2"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!Form4->isVisible());
        // Still 0, although an answer was chosen in the meantime: the dialog shows the last
        // hand-in and not the state of the test.
        QCOMPARE(shown("Edit2"), QStringLiteral("0"));
        QCOMPARE(dialogControl<QLabel>("Label1")->text(), QStringLiteral("Нұрланова Әсем"));
        handIn(); // shown again with the new values: position 2's question 1 is right
        QVERIFY(Form4->isVisible());
        QCOMPARE(shown("Edit2"), QStringLiteral("1"));
        QVERIFY(program.messages.shown.isEmpty());
    }

    void failureWritingTheRow()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        // Makes an INSERT into Result fail with the text "disk full". The first argument names
        // this refusal, and allowWrites() lifts it by the same name further down.
        program.database.refuseWrites(QStringLiteral("full"), QStringLiteral("INSERT"), QStringLiteral("Result"),
                                      QStringLiteral("disk full"));
        QVERIFY(program.start());
        enter();
        answerAll([](int) { return 0; });
        handIn();
        // The result the register refused waits, and the student is told so,
        // with the reason. The file's program shows the marks it scored; a
        // server's computer has none to show, the server scores.
        const bool server = program.database.onServer();
        // The student's work is kept, so the box is not counted as an error.
        QCOMPARE(program.messages.errors(), 0);
        QCOMPARE(program.messages.shown.size(), 1);
        QVERIFY(program.messages.texts().first().contains(QStringLiteral("disk full")));
        QVERIFY2(program.messages.texts().first().contains(server ? QStringLiteral("сохранены") : QStringLiteral("сохранён")),
                 qPrintable(program.messages.texts().first()));
        QCOMPARE(Form4->isVisible(), !server);
        if (!server) {
            QCOMPARE(shown("Edit2"), QStringLiteral("20"));
            // The refused row must not linger in the row source either: no record, and back in the
            // browse state.
            QCOMPARE(DataModule2->tblResult->recordCount(), 0);
            QCOMPARE(DataModule2->tblResult->state(), RowSource::State::Browse);
        }
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 0);
        // The one place the result exists at this moment.
        QCOMPARE(Outbox::waiting(), 1);

        // Room again. On the file the next hand-in stores itself and the one
        // that waited; on a server the same test handed in again is the one
        // that waited, stored once.
        program.database.allowWrites(QStringLiteral("full"), QStringLiteral("Result"));
        // With room again, handing in also clears what waited, and it does so without a box: the
        // count at the end is still the one from the first attempt.
        handIn();
        QVERIFY(Form4->isVisible());
        QCOMPARE(shown("Edit2"), QStringLiteral("20"));
        // The file gets two rows, as each hand-in there is a result of its own. On the server both
        // are the same test, so one row is right.
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), server ? 1 : 2);
        if (!server)
            QCOMPARE(DataModule2->tblResult->recordCount(), 2);
        QCOMPARE(Outbox::waiting(), 0);
        QVERIFY(program.messages.shown.size() == 1);
    }

    // A test that was never drawn (the draw failed on an empty test table)
    // is not handed in: nothing is stored or kept, and the student is told.
    void noDrawnTestStoresNothing()
    {
        ProgramFixture program;
        addQuestions(program.database, 10);
        // The refusal is on the table of the drawn test and is set before the start, so the draw
        // made on entering the tab fails.
        program.database.refuseWrites(QStringLiteral("full"), QStringLiteral("INSERT"), QStringLiteral("Testing"),
                                      QStringLiteral("disk full"));
        QVERIFY(program.start());
        enter();
        QCOMPARE(program.messages.errors(), 1); // the draw's
        QCOMPARE(DataModule2->tblTesting->recordCount(), 0);
        type(nameBox(), QStringLiteral("Нұрлан"));
        handIn();
        // One error from the draw and one from the hand-in.
        QCOMPARE(program.messages.errors(), 2);
        QVERIFY2(program.messages.texts().constLast().contains(QStringLiteral("тест не составлен")),
                 qPrintable(program.messages.texts().constLast()));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(count(program.database, QStringLiteral("Result")), 0);
        QCOMPARE(Outbox::waiting(), 0);

        // Drawn at the next entry, it is handed in as any test.
        program.database.allowWrites(QStringLiteral("full"), QStringLiteral("Testing"));
        // The draw happens when the tab is entered, so it takes leaving and coming back to get a
        // test.
        leave();
        enter();
        handIn();
        QVERIFY(Form4->isVisible());
        QCOMPARE(count(program.database, QStringLiteral("Result")), 1);
    }

    // Each hand-in's answers stand with its result, written together or not
    // at all, and go when the result is deleted.
    void answersKeptWithTheResult_data()
    {
        // Whichever of the two tables refuses its row, the other must stay empty too.
        QTest::addColumn<QString>("refused"); // the table that refuses its row; empty: none
        QTest::newRow("both written") << QString();
        QTest::newRow("the answers refused") << QStringLiteral("ResultAnswer");
        QTest::newRow("the result refused") << QStringLiteral("Result");
    }

    // After the refused cases it checks that nothing was written and stops. Otherwise it compares
    // each stored answer with what was drawn and chosen, then deletes the result and expects all
    // that belongs to it to go.
    void answersKeptWithTheResult()
    {
        QFETCH(QString, refused);
        ProgramFixture program;
        addQuestions(program.database, 10); // every right answer "A"
        QVERIFY(program.start());
        enter();
        // Unanswered at every third position, else a letter of its own.
        const auto itemFor = [](int k) { return k % 3 == 0 ? -1 : k % 5; };
        answerAll(itemFor);
        if (!refused.isEmpty())
            program.database.refuseWrites(QStringLiteral("full"), QStringLiteral("INSERT"), refused,
                                          QStringLiteral("disk full"));
        handIn();
        if (!refused.isEmpty()) {
            // The result, its answers and its key stand or fall together, so all three tables have
            // to be empty while the hand-in waits in the outbox.
            QCOMPARE(count(program.database, QStringLiteral("Result")), 0);
            QCOMPARE(count(program.database, QStringLiteral("ResultAnswer")), 0);
            QCOMPARE(count(program.database, QStringLiteral("ResultKey")), 0);
            QCOMPARE(Outbox::waiting(), 1);
            return;
        }
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        // The questions drawn, by position; position 1 is at index 0.
        const QList<int> drawn = drawnNumbers(program.database);
        QSqlQuery q(program.database.db());
        // The join with ResultKey yields rows only when the key was stored as well.
        QVERIFY(q.exec(QStringLiteral("SELECT a.result_id, a.pos, a.nom, a.vop_hash, a.otv, a.ot, a.correct FROM "
                                      "ResultAnswer a JOIN ResultKey k ON k.result_id = a.result_id ORDER BY a.pos")));
        const qint64 resultId = program.database.scalar(QStringLiteral("SELECT id FROM Result")).toLongLong();
        int pos = 0, correct = 0;
        while (q.next()) {
            // Counted here and compared with the stored pos, so a gap or a repeated position is
            // noticed; the count of rows is checked after the loop.
            ++pos;
            const QString at = QStringLiteral("position %1").arg(pos);
            const int n = drawn[pos - 1];
            QSqlQuery question(program.database.db());
            question.prepare(QStringLiteral("SELECT vop, ot1, ot2, ot3, ot4, ot5 FROM Test WHERE nom = ?"));
            question.addBindValue(n);
            QVERIFY(question.exec() && question.next());
            const QString letter = Scoring::answerLetter(itemFor(pos));
            QVERIFY2(q.value(0).toLongLong() == resultId, qPrintable(at));
            QVERIFY2(q.value(1).toInt() == pos && q.value(2).toInt() == n, qPrintable(at));
            // The hash is worked out again from the question as it stands in the bank, text and
            // five choices in this order. A stored answer can thus be tied to the wording the
            // student saw.
            QVERIFY2(q.value(3).toString()
                         == Scoring::questionHash(question.value(0), {question.value(1), question.value(2),
                                                                      question.value(3), question.value(4),
                                                                      question.value(5)}),
                     qPrintable(at));
            // An unanswered position has to be NULL, not an empty text.
            QVERIFY2(letter.isEmpty() ? q.value(4).isNull() : q.value(4).toString() == letter, qPrintable(at));
            QVERIFY2(q.value(5).toString() == u"A", qPrintable(at));
            QVERIFY2(q.value(6).toBool() == (letter == u"A"), qPrintable(at));
            correct += letter == u"A" ? 1 : 0;
        }
        QCOMPARE(pos, TestLength);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT correct FROM ResultKey")).toInt(), correct);
        QCOMPARE(shown("Edit2"), QString::number(correct));
        QCOMPARE(Outbox::waiting(), 0);
        if (program.database.onServer()) {
            // The server keeps the score and the questions drawn twice beside the answers.
            QCOMPARE(program.database.scalar(QStringLiteral("SELECT correct FROM resultscore")).toInt(), correct);
            // Ten questions for twenty positions make repeats certain. A question drawn at
            // positions 5 and 7, for example, gives the pair 2 and 1: item 0 is right at 5, item 2
            // is wrong at 7.
            QMap<int, QPair<int, int>> positions, repeats; // number: positions, right among them
            for (int k = 1; k <= TestLength; ++k) {
                ++positions[drawn[k - 1]].first;
                positions[drawn[k - 1]].second += Scoring::answerLetter(itemFor(k)) == u"A" ? 1 : 0;
            }
            // Questions drawn once are left out, as the server is expected to list just the
            // repeated ones.
            for (auto p = positions.cbegin(); p != positions.cend(); ++p)
                if (p.value().first > 1)
                    repeats.insert(p.key(), p.value());
            QSqlQuery kept(program.database.db());
            QVERIFY(kept.exec(QStringLiteral("SELECT nom, positions, correct FROM resultrepeat ORDER BY nom")));
            QMap<int, QPair<int, int>> stored;
            while (kept.next())
                stored[kept.value(0).toInt()] = {kept.value(1).toInt(), kept.value(2).toInt()};
            // Comparing whole maps finds missing and surplus rows as well as wrong numbers.
            QCOMPARE(stored, repeats);
        } else {
            QVERIFY(!program.database.hasTable(QStringLiteral("resultscore")));
        }

        // The register's row deleted: its answers and its key go with it.
        program.database.exec(QStringLiteral("DELETE FROM Result"));
        QCOMPARE(count(program.database, QStringLiteral("ResultAnswer")), 0);
        QCOMPARE(count(program.database, QStringLiteral("ResultKey")), 0);
        if (program.database.onServer()) {
            QCOMPARE(count(program.database, QStringLiteral("resultscore")), 0);
            QCOMPARE(count(program.database, QStringLiteral("resultrepeat")), 0);
        }
    }

    // A file made by an older program, without the tables of keys and
    // answers: the first start that can write adds them, and a hand-in
    // fills them.
    void anOlderFileGainsTheTables()
    {
        ProgramFixture program;
        if (program.database.onServer())
            QSKIP("a file of an older program");
        addQuestions(program.database, 10);
        // The triggers go along with the tables, so the start finds neither. The DELETE at the end
        // shows that answers and keys are cleared again with their result.
        for (const char *sql : {"DROP TRIGGER ResultAnswerGoes", "DROP TRIGGER ResultKeyGoes", "DROP TABLE ResultAnswer",
                                "DROP TABLE ResultKey"})
            program.database.exec(QString::fromLatin1(sql));
        QVERIFY(program.start());
        QVERIFY(program.database.hasTable(QStringLiteral("ResultAnswer")));
        QVERIFY(program.database.hasTable(QStringLiteral("ResultKey")));
        enter();
        handIn();
        // Nothing was answered, yet each position gets its row.
        QCOMPARE(count(program.database, QStringLiteral("ResultAnswer")), TestLength);
        QCOMPARE(count(program.database, QStringLiteral("ResultKey")), 1);
        program.database.exec(QStringLiteral("DELETE FROM Result"));
        QCOMPARE(count(program.database, QStringLiteral("ResultAnswer")), 0);
        QCOMPARE(count(program.database, QStringLiteral("ResultKey")), 0);
    }

    // Another program holds the file's write lock while the last answer is
    // still pending: the hand-in is kept before anything is written, the
    // results are shown with word that they come later, and once the lock
    // is gone the result lands exactly once.
    void aHandInUnderAHeldWriteLockLandsOnce_data()
    {
        QTest::addColumn<bool>("byNextHandIn"); // else by the next start
        QTest::newRow("the next start writes it") << false;
        QTest::newRow("the next hand-in writes it too") << true;
    }

    // Hands in while someone else holds the lock, checks that nothing is lost or written, releases
    // the lock and lets either a new start or a second hand-in deliver. One more start then shows
    // that nothing is delivered twice.
    void aHandInUnderAHeldWriteLockLandsOnce()
    {
        QFETCH(bool, byNextHandIn);
        ProgramFixture program;
        if (program.database.onServer())
            QSKIP("the file's own write lock");
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        type(nameBox(), QStringLiteral("Айдос"));
        answerAll([](int) { return 0; }); // position 20's answer pending
        {
            // Held to the end of this block. The checks inside it see the program while the file
            // takes no writes.
            WriteLock lock(program.database);
            handIn();
            // The delay is told as information and not as an error, and the scored marks are shown
            // all the same.
            QCOMPARE(program.messages.errors(), 0);
            QCOMPARE(program.messages.shown.size(), 1);
            QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("сохранён")),
                     qPrintable(program.messages.texts().constFirst()));
            QVERIFY(Form4->isVisible());
            QCOMPARE(shown("Edit2"), QStringLiteral("20"));
            QCOMPARE(Outbox::waiting(), 1);
        }
        QCOMPARE(count(program.database, QStringLiteral("Result")), 0);
        // The answer itself is still there to be written.
        QCOMPARE(DataModule2->tblTesting->state(), RowSource::State::Edit);
        QVERIFY(storedAnswer(program.database, 20).isNull());

        program.messages.clear();
        if (byNextHandIn)
            handIn();
        else
            QVERIFY(program.start());
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(Outbox::waiting(), 0);
        // The second hand-in stores itself and the one that waited, the new start just the one
        // that waited.
        const int results = byNextHandIn ? 2 : 1;
        QCOMPARE(count(program.database, QStringLiteral("Result")), results);
        // As many different keys as results: each hand-in carries a key of its own, and none was
        // stored twice.
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(DISTINCT key) FROM ResultKey")).toInt(), results);
        // The smallest score is 20, so the hand-in made under the lock also counted the answer
        // that was still pending.
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT min(correct) FROM ResultKey")).toInt(), 20);
        QCOMPARE(count(program.database, QStringLiteral("ResultAnswer")), results * TestLength);
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Result WHERE fio = 'Айдос' AND "
                                                        "ocenka = 'A'"))
                     .toInt(),
                 results);
        // Handing in again writes the pending answer. After a new start the old row source is
        // gone, so this is not asked there.
        if (byNextHandIn)
            QCOMPARE(storedAnswer(program.database, 20).toString(), QStringLiteral("A"));
        QVERIFY(program.start()); // and never again
        QCOMPARE(count(program.database, QStringLiteral("Result")), results);
    }

    // A user's double click: two programs start at once with results
    // waiting; each result lands once. Again and again, as a race shows
    // only now and then.
    void twoStartsDeliverOnce()
    {
        if (ProgramFixture::defaultEngine() == TestDatabase::Engine::PostgreSQL)
            QSKIP("the file's waiting results");
        // 15 rounds with 5 results each make 75 results, each of which two programs compete for.
        constexpr int Rounds = 15, Waiting = 5;
        TestDatabase db;
        QTemporaryDir home;
        const QString outbox = home.filePath(QStringLiteral("outbox"));
        // This process fills the outbox itself, and the children get the same folder through their
        // environment.
        Outbox::useFolderForTests(outbox);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes main() run child() instead of the tests; the children are this same executable.
        env.insert(QStringLiteral("PRAKTIKA_HANDIN_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("PRAKTIKA_OUTBOX"), outbox);
        // Keeps the children away from the user's own data, settings and cache, and gives both of
        // them the same folders.
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home.filePath(QString::fromLatin1(var)));
        QStringList kept;
        for (int round = 1; round <= Rounds; ++round) {
            for (int n = 1; n <= Waiting; ++n) {
                // Each name occurs once over all rounds, so counting rows by name later tells how
                // often a result was delivered.
                kept << QStringLiteral("Студент %1-%2").arg(round).arg(n);
                Outbox::keep(Outbox::Result{kept.constLast(), QDate::currentDate(), 20, QStringLiteral("B")});
            }
            std::vector<std::unique_ptr<QProcess>> starts;
            // The second process is started without waiting for the first; that overlap is what
            // the test is about. All waiting is done in the loop after it.
            for (int i = 0; i < 2; ++i) {
                auto p = std::make_unique<QProcess>();
                p->setProcessEnvironment(env);
                p->setWorkingDirectory(db.folder());
                p->start(QCoreApplication::applicationFilePath(), {});
                starts.push_back(std::move(p));
            }
            for (auto &p : starts) {
                QVERIFY(p->waitForFinished(60000));
                const QString said = QString::fromUtf8(p->readAllStandardOutput()).trimmed();
                // A child that met an error prints its text instead of "started", and the text
                // appears in the failure message.
                QVERIFY2(p->exitCode() == 0 && said == u"started", qPrintable(said));
            }
            // Checked after each round, so a result left behind is noticed before the next round's
            // programs could deliver it.
            QVERIFY2(Outbox::waiting() == 0, qPrintable(QStringLiteral("round %1").arg(round)));
        }
        Outbox::useFolderForTests({});
        QSqlQuery q(db.db());
        QVERIFY(q.exec(QStringLiteral("SELECT fio, count(*) FROM Result GROUP BY fio")));
        QHash<QString, int> stored;
        while (q.next())
            stored.insert(q.value(0).toString(), q.value(1).toInt());
        // Zero would mean a lost result, two a result delivered by both programs. The size
        // comparison after the loop rules out names that were never kept.
        for (const QString &fio : kept)
            QVERIFY2(stored.value(fio) == 1, qPrintable(QStringLiteral("%1: %2 times").arg(fio).arg(stored.value(fio))));
        QCOMPARE(stored.size(), kept.size());
    }

    // The server drops the connection before the hand-in: the step logs in
    // again and lands, no box shown.
    void lostConnection()
    {
        ProgramFixture program;
        if (!program.database.onServer())
            QSKIP("a file's connection is not lost");
        addQuestions(program.database, 10);
        QVERIFY(program.start());
        enter();
        answerAll([](int) { return 0; });
        // Ends the program's connections to this database, chosen by application name so that the
        // fixture's own stays. The 5000 makes the server wait up to that many milliseconds for
        // each to be gone, so the hand-in meets a connection that is really lost.
        program.database.exec(QStringLiteral("SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE "
                                             "datname = current_database() AND application_name = 'praktika'"));
        handIn();
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QVERIFY(Form4->isVisible());
        // All 20 count, including the answer at position 20, which was still pending when the
        // connection went.
        QCOMPARE(shown("Edit2"), QStringLiteral("20"));
        QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 1);
        QCOMPARE(Outbox::waiting(), 0);
    }
};

// The child branch comes after the QApplication is made, because the child creates the program's
// windows. It returns before any test runs, so a child does not start children of its own.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PRAKTIKA_HANDIN_CHILD"))
        return child();
    TestHandIn test;
    return runOnBothEngines(&test, argc, argv);
}

#include "tst_handin.moc"
