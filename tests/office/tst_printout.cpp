// The vocabulary print-out, typed into a real headless LibreOffice and read back.
#include "officetest.h"

#include "app/startup.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "office/office.h"
#include "support/guitest.h"
#include "ui/controls/radiogroup.h"
#include "ui/main/printout.h"
#include "ui/main/topicfilter.h"
#include "ui/main/unit1.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include "ui/controls/topictree.h"
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {

// Written only with letters that Russian has too, so a heading with this topic is expected in
// Russian although the word is Kazakh.
const QString Family = QStringLiteral("Отбасы");

// Three words of one topic and one of another, in this row order.
struct Word
{
    QString kaz, rus, tema;
};
// The word of the other topic stands second, between those of Family, so a print-out under the
// filter has to step over a row in the middle and not merely stop early.
const QList<Word> Words = {
    {QStringLiteral("ана"), QStringLiteral("мать"), Family},
    {QStringLiteral("нан"), QStringLiteral("хлеб"), QStringLiteral("Тағам")},
    {QStringLiteral("әке"), QStringLiteral("отец"), Family},
    {QStringLiteral("бала"), QStringLiteral("ребёнок"), Family},
};

// Inserts in list order, which the expected lines of the tests rely on. The values are bound and
// not pasted into the statement.
void fill(TestDatabase &db)
{
    for (const Word &w : Words)
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"), {w.kaz, w.rus, w.tema});
}

const QString Kazakh = QStringLiteral("kk-KZ");
const QString Russian = QStringLiteral("ru-RU");

// Builds the look that a run is expected to have. The Asian and complex languages are not set
// here; compareRuns() fills them in from the run that was read.
TextRun look(const QString &text, double height, bool bold, bool italic, int color, const QString &language)
{
    TextRun run;
    run.language = language;
    run.text = text;
    run.fontName = QStringLiteral("Times New Roman");
    run.height = height;
    run.weight = bold ? 150 : 100;
    run.posture = italic ? 2 : 0;
    run.underline = 0;
    run.color = color;
    return run;
}

// Puts all runs on one line for the failure messages, parted by bars.
QString describe(const QList<TextRun> &runs)
{
    QStringList out;
    for (const TextRun &r : runs)
        out << r.toString();
    return out.join(QStringLiteral(" | "));
}

// The print-out types Cyrillic only: the Asian and complex languages stay
// those of the new document.
void compareRuns(const QList<TextRun> &got, QList<TextRun> expected, const QString &where)
{
    // Stops at the shorter list, because the sizes are compared only afterwards and may differ
    // here.
    for (qsizetype i = 0; i < expected.size() && i < got.size(); ++i) {
        expected[i].asianLanguage = got[i].asianLanguage;
        expected[i].complexLanguage = got[i].complexLanguage;
    }
    const QString message = where + QStringLiteral(": got ") + describe(got) + QStringLiteral(", expected ") +
                            describe(expected);
    // A failure returns from this helper only; the calling test function goes on with its next
    // statement, so one run of a test can report several lines. The loop below relies on the sizes
    // being equal.
    QVERIFY2(got.size() == expected.size(), qPrintable(message));
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(got[i].text == expected[i].text && got[i].sameLook(expected[i]), qPrintable(message));
}

} // namespace

// Skips the test function where there is no office to type into.
#define REQUIRE_OFFICE()                                                                                               \
    do {                                                                                                               \
        if (!m_office)                                                                                                 \
            QSKIP(qPrintable(m_why));                                                                                  \
    } while (false)

// One office serves the whole run, as starting it is slow, while the database and the row source
// are made anew for each test function and each data row. Tests that type into the office begin
// with REQUIRE_OFFICE; those about an office that fails to start run without one.
class TestPrintout : public QObject
{
    Q_OBJECT

private:
    // Null when no office can be used; m_why then holds the reason that the skipped tests show.
    std::unique_ptr<TestOffice> m_office;
    QString m_why;
    std::unique_ptr<TestDatabase> m_db;
    // Declared after m_db, whose connection it reads through, so it is also destroyed first.
    std::unique_ptr<RowSource> m_words;

    // The only document in the office, read back.
    OfficeDocument onlyDocument()
    {
        const QList<OfficeDocument> docs = m_office->documents();
        if (docs.size() != 1)
            qWarning("expected one document, found %d", int(docs.size()));
        // With no document at all, value(0) gives an empty one, so the caller's comparison fails
        // instead of reading past the list.
        return docs.value(0);
    }

    // Returns the message of the office error that the call throws, or an empty string if it
    // throws none. Other exceptions pass through to the caller.
    template <typename F>
    static QString officeErrorOf(F &&f)
    {
        try {
            f();
        } catch (const office::OfficeError &e) {
            return e.message();
        }
        return {};
    }

    // Counts as zero without an office, so that the tests of a failing start can use it in either
    // case.
    int documentCount() { return m_office ? m_office->documentCount() : 0; }

    // The message of an office that is missing or does not start.
    static bool saysNoOffice(const QString &message)
    {
        // Either wording will do. The texts are matched literally, so a change of the program's
        // messages has to be made here as well.
        return message.contains(QStringLiteral("Не удалось запустить текстовый процессор")) ||
               message.contains(QStringLiteral("Текстовый процессор недоступен"));
    }

    void failingOffice()
    {
        // Changes the shared options for everything that follows; a caller must save them first
        // and put them back afterwards.
        office::Options broken = office::options();
        // The pipe is changed along with the program: under the old name the running test office
        // could still answer, and nothing would fail.
        broken.pipeName += QStringLiteral("-none");
        broken.program = QStringLiteral("/nonexistent/soffice");
        office::setOptions(broken);
    }

private slots:
    void initTestCase()
    {
        // Without an office only the failures run.
        m_why = TestOffice::unavailableReason();
        // Returns instead of skipping, because a QSKIP in initTestCase would skip every test
        // function, those for a missing office included.
        if (!m_why.isEmpty())
            return;
        m_office = std::make_unique<TestOffice>();
        m_office->start();
    }

    void init()
    {
        // Closes what the previous test left open; onlyDocument() counts on finding just the
        // print-out of the present one.
        if (m_office)
            m_office->closeAll();
        m_db = std::make_unique<TestDatabase>();
        fill(*m_db);
        m_words = std::make_unique<RowSource>(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        // The connection has to be named before open(), so that the rows come from this test's
        // database.
        m_words->setConnectionName(m_db->db().connectionName());
        m_words->open();
    }

    void cleanup()
    {
        // The row source goes before the database it reads from.
        m_words.reset();
        m_db.reset();
    }

    void cleanupTestCase() { m_office.reset(); }

    void layouts_data()
    {
        // The index that the layout callback returns: 0 prints the Russian words, 1 the Kazakh
        // ones, 2 both, and -1 stands for no choice.
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("русский") << 0 << QStringList{QStringLiteral("мать - "), QStringLiteral("отец - "),
                                                     QStringLiteral("ребёнок - ")};
        QTest::newRow("казахский") << 1 << QStringList{QStringLiteral("ана - "), QStringLiteral("әке - "),
                                                       QStringLiteral("бала - ")};
        QTest::newRow("оба") << 2 << QStringList{QStringLiteral("ана - мать"), QStringLiteral("әке - отец"),
                                                 QStringLiteral("бала - ребёнок")};
        // With nothing chosen each of the three words still takes a paragraph, but an empty one.
        QTest::newRow("none chosen") << -1 << QStringList{QString(), QString(), QString()};
    }

    void layouts()
    {
        REQUIRE_OFFICE();
        QFETCH(int, layout);
        QFETCH(QStringList, lines);
        m_words->setFilter(topicFilterText(Family));
        m_words->setFiltered(true);
        // Starts on the middle one of the three rows, so the test also shows that the print-out
        // goes back to the first row by itself.
        m_words->moveTo(1);
        PrintWordList(Family, *m_words, [layout] { return layout; });

        const OfficeDocument doc = onlyDocument();
        // Heading, blank paragraph, the lines, and an empty paragraph after the last line's end:
        // six paragraphs for the three words of Family.
        QCOMPARE(doc.texts(), QStringList{QStringLiteral("Тема: Отбасы")} << QString() << lines << QString());
        compareRuns(doc.paragraphs[0].runs,
                    {look(QStringLiteral("Тема: Отбасы"), 18, true, false, 0xFF0000, Russian)},
                    QStringLiteral("heading"));
        QVERIFY(doc.paragraphs[1].runs.isEmpty());
        for (int i = 0; i < lines.size(); ++i) {
            QList<TextRun> expected;
            // With both languages a line has two runs, and the dash belongs to the first. "ана -
            // мать" is expected as "ана - " in bold italics marked Kazakh, then "мать" in plain
            // italics marked Russian.
            if (layout == 2) {
                const QStringList parts = lines[i].split(QStringLiteral(" - "));
                expected << look(parts[0] + QStringLiteral(" - "), 14, true, true, 0, Kazakh)
                         << look(parts[1], 14, false, true, 0, Russian);
            } else if (layout >= 0) {
                expected << look(lines[i], 14, false, true, 0, layout == 0 ? Russian : Kazakh);
            }
            // The lines begin at paragraph 2, after the heading and the blank one. For layout -1
            // the expected list stays empty, so the paragraph must hold no runs.
            compareRuns(doc.paragraphs[2 + i].runs, expected, QStringLiteral("line %1").arg(i + 1));
        }
        // Walked from the first row to the last.
        QCOMPARE(m_words->recordNo(), 2);
    }

    void typesTheRowsUnderThePresentFilter_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a topic") << Family << true
                                 << QStringList{QStringLiteral("мать - "), QStringLiteral("отец - "),
                                                QStringLiteral("ребёнок - ")};
        // Before any topic was chosen: no filter, every word, the heading as it is.
        QTest::newRow("no topic chosen") << QString() << false
                                         << QStringList{QStringLiteral("мать - "), QStringLiteral("хлеб - "),
                                                        QStringLiteral("отец - "), QStringLiteral("ребёнок - ")};
        // A topic without words still gives a document: the heading, the blank paragraph and the
        // empty last one.
        QTest::newRow("topic without words") << QStringLiteral("Жоқ") << true << QStringList{};
        // The apostrophe is also the quote sign of a filter's text, so topicFilterText() has to
        // carry it through without breaking the expression. No word has this topic, hence no
        // lines.
        QTest::newRow("quote in the topic") << QStringLiteral("Ата'ның") << true << QStringList{};
    }

    void typesTheRowsUnderThePresentFilter()
    {
        REQUIRE_OFFICE();
        QFETCH(QString, topic);
        QFETCH(bool, filtered);
        QFETCH(QStringList, lines);
        // Without a filter all four words are printed, the one from the other topic included.
        if (filtered) {
            m_words->setFilter(topicFilterText(topic));
            m_words->setFiltered(true);
        }
        PrintWordList(topic, *m_words, [] { return 0; });
        QCOMPARE(onlyDocument().texts(),
                 QStringList{QStringLiteral("Тема: ") + topic} << QString() << lines << QString());
    }

    // The heading is Kazakh when it holds a letter that only Kazakh has;
    // otherwise it reads as Russian, as "Тема: " does.
    void headingLanguageFollowsItsScript_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("language");
        QTest::newRow("Russian topic") << QStringLiteral("Город") << Russian;
        QTest::newRow("Kazakh letter") << QStringLiteral("Тағам") << Kazakh;
        QTest::newRow("Kazakh capital") << QStringLiteral("ҮЙ") << Kazakh;
        QTest::newRow("Kazakh і") << QStringLiteral("Тіл") << Kazakh;
        // A Kazakh word, yet none of its letters tells it from Russian, so the Russian marking is
        // the expected result.
        QTest::newRow("Kazakh, letters Russian shares") << Family << Russian;
        QTest::newRow("no topic chosen") << QString() << Russian;
    }

    void headingLanguageFollowsItsScript()
    {
        REQUIRE_OFFICE();
        QFETCH(QString, topic);
        QFETCH(QString, language);
        // The rows stay those of Family while the topic passed in changes: the heading comes from
        // the argument, the lines from the filter. That is why the first line is "ана - " in every
        // row.
        m_words->setFilter(topicFilterText(Family));
        m_words->setFiltered(true);
        PrintWordList(topic, *m_words, [] { return 1; });
        const OfficeDocument doc = onlyDocument();
        compareRuns(doc.paragraphs.value(0).runs,
                    {look(QStringLiteral("Тема: ") + topic, 18, true, false, 0xFF0000, language)},
                    QStringLiteral("heading"));
        // The words after it keep their own language.
        compareRuns(doc.paragraphs.value(2).runs, {look(QStringLiteral("ана - "), 14, false, true, 0, Kazakh)},
                    QStringLiteral("line 1"));
    }

    void layoutIsReadAnewForEveryRow()
    {
        REQUIRE_OFFICE();
        m_words->setFilter(topicFilterText(Family));
        m_words->setFiltered(true);
        // One answer for each of the three rows: "ана" in both languages, "әке" as an empty
        // paragraph, "бала" in Kazakh only. A fourth question would get 0 and be caught by the
        // count below.
        QList<int> layouts{2, -1, 1};
        int asked = 0;
        PrintWordList(Family, *m_words, [&] { return layouts.value(asked++, 0); });
        QCOMPARE(asked, 3);
        QCOMPARE(onlyDocument().texts(), (QStringList{QStringLiteral("Тема: Отбасы"), QString(),
                                                      QStringLiteral("ана - мать"), QString(),
                                                      QStringLiteral("бала - "), QString()}));
    }

    void everyPrintOutGetsItsOwnDocument()
    {
        REQUIRE_OFFICE();
        // No filter is set, so both print-outs hold all the words; the topic serves just to tell
        // the two documents apart.
        PrintWordList(QStringLiteral("бір"), *m_words, [] { return 1; });
        PrintWordList(QStringLiteral("екі"), *m_words, [] { return 1; });
        QStringList headings;
        for (const OfficeDocument &doc : m_office->documents())
            headings << doc.texts().value(0);
        // Sorted so that the comparison does not depend on the order in which the office lists its
        // documents.
        headings.sort();
        QCOMPARE(headings, (QStringList{QStringLiteral("Тема: бір"), QStringLiteral("Тема: екі")}));
    }

    // The student closes the document during the typing: the print-out ends
    // there, and the row source stays on the row it had reached. The line of
    // the second row fails with its paragraph end, after the move.
    void failingCallEndsThePrintOut()
    {
        REQUIRE_OFFICE();
        int asked = 0;
        const QString message = officeErrorOf([&] {
            PrintWordList(Family, *m_words, [&] {
                // Closes the document from inside the print-out, when it asks for the layout of
                // the second row, so the typing that follows has nothing to type into.
                if (++asked == 2)
                    m_office->closeAll();
                return 0;
            });
        });
        QVERIFY2(message.contains(QStringLiteral("LibreOffice")), qPrintable(message));
        QCOMPARE(asked, 2);
        // Rows count from 0 and no filter is set, so there are four. The second row is number 1;
        // the move to number 2 was made before the call failed, and the last row, number 3, is
        // never reached.
        QCOMPARE(m_words->recordNo(), 2);
    }

    void officeThatDoesNotStartChangesNothing()
    {
        const office::Options saved = office::options();
        // Any row but the first would do: a print-out that moved before reaching the office would
        // be seen by its number.
        m_words->moveTo(2);
        failingOffice();
        int asked = 0;
        // The comma expression counts the question and then answers 0; the count must stay 0, as
        // no row may be asked about.
        const QString message = officeErrorOf([&] { PrintWordList(Family, *m_words, [&] { return ++asked, 0; }); });
        // Put back before the checks, because a failing check returns at once and would leave the
        // broken options to the tests after it.
        office::setOptions(saved);
        QVERIFY2(saysNoOffice(message), qPrintable(message));
        QCOMPARE(asked, 0);
        QCOMPARE(m_words->recordNo(), 2);
        QCOMPARE(documentCount(), 0);
    }

    // The button on the vocabulary tab: the search box emptied first, the
    // layout from RadioGroup1, the words of tblLeksika under its filter.
    void buttonPrintsTheTopicOnShow_data()
    {
        QTest::addColumn<bool>("officeStarts");
        QTest::newRow("office starts") << true;
        QTest::newRow("office does not start") << false;
    }

    void buttonPrintsTheTopicOnShow()
    {
        QFETCH(bool, officeStarts);
        // Only the first row needs an office. The second one tests the failure and runs on
        // machines that have none.
        if (officeStarts)
            REQUIRE_OFFICE();
        // The program runs on the fixture's own database, so the words are put there too; m_db and
        // m_words play no part in this test.
        ProgramFixture program;
        fill(program.database);
        QVERIFY(program.start());
        auto *tabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
        // A tab is no widget of its own, so the click goes to the middle of its rectangle on the
        // tab bar.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        QCOMPARE(tabs->currentIndex(), 2);
        auto *button = ProgramFixture::find<QAbstractButton>(QStringLiteral("BitBtn3"));
        auto *edit = ProgramFixture::find<QLineEdit>(QStringLiteral("Edit1"));
        auto *layout = ProgramFixture::find<RadioGroup>(QStringLiteral("RadioGroup1"));
        QVERIFY2(button && edit && layout, "a control of the vocabulary tab is missing");
        // Some text has to be there beforehand, or the check that the click empties the box would
        // prove nothing.
        edit->setText(QStringLiteral("ан"));
        layout->setItemIndex(2);
        // The selection and the filter are set separately, and both must name the topic: setting
        // one here does not stand in for the other.
        Form1->CurrentSelection = Family;
        DataModule2->tblLeksika->setFilter(topicFilterText(Family));
        DataModule2->tblLeksika->setFiltered(true);
        const office::Options saved = office::options();
        if (!officeStarts)
            failingOffice();
        button->click();
        // Restored straight after the click, before any check can leave the function.
        office::setOptions(saved);

        // Holds for both rows: the box is emptied even when the office then fails to start.
        QCOMPARE(edit->text(), QString());
        if (officeStarts) {
            QCOMPARE(program.messages.texts(), QStringList{});
            QCOMPARE(onlyDocument().texts(),
                     (QStringList{QStringLiteral("Тема: Отбасы"), QString(), QStringLiteral("ана - мать"),
                                  QStringLiteral("әке - отец"), QStringLiteral("бала - ребёнок"), QString()}));
            QCOMPARE(DataModule2->tblLeksika->recordNo(), 2);
        } else {
            // The button reports the failure as a single error message, and no document is left
            // behind.
            QCOMPARE(program.messages.errors(), 1);
            QVERIFY2(saysNoOffice(program.messages.texts().value(0)), qPrintable(program.messages.texts().value(0)));
            QCOMPARE(documentCount(), 0);
        }
    }

    // The printer buttons of "Задания" and "Тексты": the document of the title
    // chosen last, composed beside the program, opened and shown.
    void printerButtonsOpenTheChosenDocument_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("folder");
        QTest::newRow("assignment") << QStringLiteral("BitBtn1") << 0 << QStringLiteral("Glava/");
        QTest::newRow("text") << QStringLiteral("BitBtn2") << 1 << QStringLiteral("Glava/Text/");
    }

    void printerButtonsOpenTheChosenDocument()
    {
        QFETCH(QString, button);
        QFETCH(int, tab);
        QFETCH(QString, folder);
        REQUIRE_OFFICE();
        // The folder of the test program, where the program under test looks for its documents as
        // well.
        const QDir programFolder(QCoreApplication::applicationDirPath());
        const QString names[] = {QStringLiteral("printout-open-1.htm"), QStringLiteral("printout-open-2.htm")};
        QStringList paths;
        QList<QByteArray> shipped;
        // Two files that differ in their text, so that opening the wrong one shows in the document
        // read back. The contents are kept for the comparison at the end.
        for (const QString &name : names) {
            const QString path = programFolder.filePath(folder + name);
            QVERIFY(programFolder.mkpath(folder));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            shipped << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>" + name.toUtf8() +
                           "</p><table border=\"1\"><tr><td>сөз</td><td>слово</td></tr></table></body></html>";
            f.write(shipped.last());
            paths << path;
        }
        // Declared before the program fixture, so the files are removed after the program has
        // gone, also when a check fails.
        const auto removeFiles = qScopeGuard([&] {
            for (const QString &p : paths)
                QFile::remove(p);
        });

        ProgramFixture program;
        // The two tabs read different tables with differently named columns. The table part is put
        // into the statement as text, since only values can be bound; the file names are bound.
        const QString table = tab == 0 ? QStringLiteral("Teoria (nom, file, glava)") : QStringLiteral("Glava (nom, file, tema)");
        program.database.exec(QStringLiteral("INSERT INTO %1 VALUES (1, ?, 'Бірінші'), (2, ?, 'Екінші')").arg(table),
                              {names[0], names[1]});
        QVERIFY(program.start());
        auto *tabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
        // The first tab is expected to be on show from the start, so only the other one needs a
        // click.
        if (tab != 0)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
        auto *tree = ProgramFixture::find<TopicTree>(tab == 0 ? QStringLiteral("TreeView1") : QStringLiteral("TreeView2"));
        // Node 0 is the title from the first row, whose file is names[0].
        clickNode(tree, 0);
        QTest::mouseClick(ProgramFixture::find<QAbstractButton>(button), Qt::LeftButton);

        QCOMPARE(program.messages.texts(), QStringList{});
        const OfficeDocument doc = onlyDocument();
        // Only the paragraph's text is expected, without the words in the table's cells.
        QCOMPARE(doc.texts().join(QString()).trimmed(), names[0]);
        // A new document made from the course's file: the student's save
        // cannot overwrite the lesson.
        QCOMPARE(doc.url, QString());
        // The save calls return the error's message, or an empty string on success. A document
        // without a location of its own cannot simply be saved, so here a message is wanted.
        QVERIFY(!m_office->saveOnlyDocument().isEmpty());
        QTemporaryDir elsewhere;
        // Saving under a chosen name has to work, even with the lesson's own file name in another
        // folder.
        const QString saved = m_office->saveOnlyDocumentAs(elsewhere.filePath(names[0]));
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        // Compared byte by byte with what was written above, after both attempts to save.
        QCOMPARE(fileContents(paths[0]), shipped[0]);
    }

    // A stored name that leads out of the documents' folder opens nothing.
    void printerButtonKeepsToTheDocumentsFolder()
    {
        REQUIRE_OFFICE();
        ProgramFixture program;
        // Ten steps up, written with backslashes, so the name has to be understood with that
        // separator too before it can be judged.
        program.database.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (1, ?, 'Сыртқы')"),
                              {QStringLiteral("..\\").repeated(10) + QStringLiteral("etc\\passwd")});
        QVERIFY(program.start());
        clickNode(ProgramFixture::find<TopicTree>(QStringLiteral("TreeView1")), 0);
        // Drops whatever starting the program or choosing the title has reported, so that the one
        // error counted below is the button's.
        program.messages.clear();
        QTest::mouseClick(ProgramFixture::find<QAbstractButton>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        QCOMPARE(program.messages.errors(), 1);
        QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("вне папки документов")),
                 qPrintable(program.messages.texts().constFirst()));
        QCOMPARE(m_office->documentCount(), 0);
    }
};

// Written out instead of using a QTest macro because prepareApplication() has to run before the
// QApplication is made. The tests work with real widgets, so a QCoreApplication would not be
// enough.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestPrintout test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_printout.moc"
