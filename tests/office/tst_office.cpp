// The word-processor layer against a real headless LibreOffice.
#include "officetest.h"

#include "office/office.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using Call = std::function<void(office::Font &)>;
// Lets a font call travel in a data column: addColumn and QFETCH work only on types known to the
// meta-type system.
Q_DECLARE_METATYPE(Call)

namespace {
// Both name the country, so they are read back as kk-KZ and ru-RU, and both land in the Western
// setting, which covers Cyrillic.
const QLocale Kazakh(QLocale::Kazakh, QLocale::Kazakhstan);
const QLocale Russian(QLocale::Russian, QLocale::Russia);
} // namespace

// Drives the office layer and checks its effect through TestOffice, whose own UNO connection reads
// back what the layer wrote. One office serves the whole suite: initTestCase() starts it, init()
// empties it before every test function and data row, cleanupTestCase() ends it. A null m_office
// means no office can be had, and the tests that need one skip with m_why;
// withoutTheSdkTheCallsSaySo() and moduleThatDoesNotLoadIsReported() decide for themselves. Tests
// that change the global options put them back before checking anything, because a failed check
// returns at once.
class TestOfficeLayer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestOffice> m_office;
    QString m_why;

    // Writes a small lesson with the marker as its only paragraph outside the table;
    // readDocument() skips the table, so the marker is the text a test gets back. Folders in the
    // name are created as needed. A file that cannot be opened ends the whole run through qFatal.
    static QString writeHtml(const QString &folder, const QString &name, const QString &marker)
    {
        const QString path = QDir(folder).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write the fixture %s", qPrintable(path));
        // A table and a style as a lesson has them: a save by the office
        // would write them anew.
        f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><style>td { color: #336; }</style></head>"
                               "<body><p>%1</p><table border=\"1\"><tr><td>сөз</td><td>слово</td></tr></table>"
                               "</body></html>")
                    .arg(marker)
                    .toUtf8());
        return path;
    }

    // Gives the message of the OfficeError that f throws, or an empty string when it throws none,
    // so a check for some text in the message also fails when the call went through. Other
    // exceptions pass on to the caller.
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

private slots:
    void initTestCase()
    {
        // Without the SDK only the check that the calls say so runs.
        m_why = TestOffice::unavailableReason();
        if (!m_why.isEmpty())
            return;
        m_office = std::make_unique<TestOffice>();
        // start() reports a failure with QFAIL, and Qt Test runs no test functions once
        // initTestCase() has failed.
        m_office->start();
    }

    void init()
    {
        if (m_office)
            m_office->closeAll();
    }

    void cleanupTestCase() { m_office.reset(); }

    void withoutTheSdkTheCallsSaySo()
    {
        if (office::isAvailable())
            QSKIP("built with LibreOffice: the office is there");
        const QString message = officeErrorOf([] { office::createApplication(); });
        QVERIFY2(message.contains(QStringLiteral("Текстовый процессор недоступен")), qPrintable(message));
    }

    // The program's calls load the module from its folder; one that is missing,
    // no library, or from another build must say so, and the calls go on
    // working once the module is found again.
    void moduleThatDoesNotLoadIsReported_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("expected");
        // Only the start of the message is given, as the path of the temporary folder, different
        // on every run, comes after it.
        const QString notLoaded = QStringLiteral("Текстовый процессор недоступен: не удалось загрузить модуль "
                                                 "«praktika_office» из папки программы");
        QTest::newRow("missing") << QString() << notLoaded;
        QTest::newRow("not a library") << QStringLiteral("garbage") << notLoaded;
        // This library loads, but its table has Version + 1 and null entries, so the layer must
        // turn it down before calling through it, with a message of its own.
        QTest::newRow("another build") << QStringLiteral("stale")
                                       << QStringLiteral("Текстовый процессор недоступен: модуль «praktika_office» "
                                                         "в папке программы");
    }

    void moduleThatDoesNotLoadIsReported()
    {
#ifndef PRAKTIKA_HAVE_UNO
        QSKIP("built without the LibreOffice SDK: there is no module to load");
#else
        QFETCH(QString, fixture);
        QFETCH(QString, expected);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        if (fixture == u"garbage") {
            QFile file(folder.filePath(QStringLiteral("praktika_office.so")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a library\n");
        } else if (fixture == u"stale") {
            QVERIFY(QFile::copy(QStringLiteral(PRAKTIKA_STALE_MODULE),
                                folder.filePath(QStringLiteral("praktika_office.so"))));
        }
        const office::Options saved = office::options();
        office::Options elsewhere = saved;
        elsewhere.moduleFolder = folder.path();
        office::setOptions(elsewhere);
        // All three results are collected while the other folder is in force and checked only
        // after the options are back: a failed QVERIFY returns at once, and later tests would go
        // on with the wrong folder.
        const QString message = officeErrorOf([] { office::createApplication(); });
        const bool available = office::isAvailable();
        const QString executable = office::officeExecutable();
        office::setOptions(saved);

        QVERIFY2(message.startsWith(expected), qPrintable(message));
        QVERIFY2(message.contains(folder.path()), qPrintable(message));
        QVERIFY(!available);
        QVERIFY(executable.isEmpty());
        // With the old folder back the same calls must succeed, so a failed load must not be
        // remembered.
        QVERIFY(office::isAvailable());
        QVERIFY(!office::officeExecutable().isEmpty());
#endif
    }

    void fontCallsReachTheText_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QVariant>("expected");
        // The property names the TextRun field to compare, and the expected value has that field's
        // type: double for height and weight, int for posture, underline and color.
        auto row = [](const char *name, Call c, const char *property, QVariant expected) {
            QTest::newRow(name) << c << QString::fromLatin1(property) << expected;
        };
        row("name", [](office::Font &f) { f.setName(QStringLiteral("Times New Roman")); }, "fontName",
            QStringLiteral("Times New Roman"));
        row("size", [](office::Font &f) { f.setSize(18); }, "height", 18.0);
        row("bold", [](office::Font &f) { f.setBold(true); }, "weight", 150.0);
        row("not bold", [](office::Font &f) { f.setBold(false); }, "weight", 100.0);
        // Both 1 and -1 count as true and must give the same slant, 2.
        row("italic 1", [](office::Font &f) { f.setItalic(1); }, "posture", 2);
        row("italic -1", [](office::Font &f) { f.setItalic(-1); }, "posture", 2);
        row("italic 0", [](office::Font &f) { f.setItalic(0); }, "posture", 0);
        row("underline", [](office::Font &f) { f.setUnderline(true); }, "underline", 1);
        row("no underline", [](office::Font &f) { f.setUnderline(false); }, "underline", 0);
        // The old numbers are blue-green-red; UNO's are red-green-blue.
        row("255 is red", [](office::Font &f) { f.setColor(255); }, "color", 0xFF0000);
        row("0 is black", [](office::Font &f) { f.setColor(0); }, "color", 0);
        row("blue", [](office::Font &f) { f.setColor(0xFF0000); }, "color", 0x0000FF);
        // Three different bytes show up a wrong order: blue 0x12, green 0x34 and red 0x56 become
        // red 0x56, green 0x34 and blue 0x12, which is 0x563412.
        row("mixed", [](office::Font &f) { f.setColor(0x123456); }, "color", 0x563412);
        // The automatic colour lies outside the three-byte range and must become UNO's own
        // automatic value, -1, with no bytes swapped.
        row("automatic", [](office::Font &f) { f.setColor(-16777216); }, "color", -1);
    }

    void fontCallsReachTheText()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(Call, call);
        QFETCH(QString, property);
        QFETCH(QVariant, expected);
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        call(*selection->font());
        selection->typeText(QStringLiteral("Сөз"), Kazakh);
        // The selection is dropped before the reading back, as the text must have reached the
        // document by then; typedTextArrivesAsTyped() calls send() at this point instead.
        selection.reset();
        const QList<OfficeDocument> docs = m_office->documents();
        // The sizes are checked first: a failed QCOMPARE returns, so the indexing below stays
        // within the lists.
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].texts(), QStringList{QStringLiteral("Сөз")});
        QCOMPARE(docs[0].paragraphs[0].runs.size(), 1);
        const TextRun run = docs[0].paragraphs[0].runs[0];
        // Any name not listed falls through to color, so a row for a new property needs a branch
        // of its own here.
        const QVariant got = property == u"fontName"  ? QVariant(run.fontName)
                             : property == u"height"  ? QVariant(run.height)
                             : property == u"weight"  ? QVariant(run.weight)
                             : property == u"posture" ? QVariant(run.posture)
                             : property == u"underline" ? QVariant(run.underline)
                                                        : QVariant(run.color);
        QCOMPARE(got, expected);
    }

    void colourOutOfRangeIsRefused()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        auto app = office::createApplication();
        app->documents()->add();
        // 0x1000000 is one more than 0xFFFFFF, the largest value three colour bytes can hold.
        const QString message = officeErrorOf([&] { app->selection()->font()->setColor(0x1000000); });
        QVERIFY2(message.contains(QStringLiteral("цвет")), qPrintable(message));
    }

    // Like the old word processor: what was set goes on in force until changed,
    // across paragraph ends too; a change applies only to what follows.
    void fontStaysUntilChanged()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        selection->font()->setName(QStringLiteral("Times New Roman"));
        selection->font()->setSize(18);
        selection->font()->setBold(true);
        selection->typeText(QStringLiteral("бір"), Kazakh);
        selection->typeParagraph();
        // The second paragraph end in a row leaves an empty paragraph between the words, which
        // moves "екі" to index 2.
        selection->typeParagraph();
        selection->typeText(QStringLiteral("екі"), Kazakh);
        selection->font()->setBold(false);
        selection->typeText(QStringLiteral(" үш"), Kazakh);
        selection.reset();
        const QList<OfficeDocument> docs = m_office->documents();
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].texts(),
                 (QStringList{QStringLiteral("бір"), QString(), QStringLiteral("екі үш")}));
        // Only the weight changed between the two pieces, so the line splits into "екі" at 150 and
        // " үш" at 100, while name and size, set once before the first paragraph, still hold.
        const QList<TextRun> &last = docs[0].paragraphs[2].runs;
        QCOMPARE(last.size(), 2);
        for (const TextRun &run : last) {
            QCOMPARE(run.fontName, QStringLiteral("Times New Roman"));
            QCOMPARE(run.height, 18.0);
        }
        QCOMPARE(last[0].weight, 150.0);
        QCOMPARE(last[1].weight, 100.0);
        QCOMPARE(docs[0].paragraphs[0].runs[0].weight, 150.0);
    }

    // What is typed reaches the document character for character, however it
    // was cut into pieces and languages: spaces at either end of a paragraph,
    // side by side or alone between pieces, tabs, line breaks, characters of
    // markup, letters beyond the first plane.
    void typedTextArrivesAsTyped_data()
    {
        QTest::addColumn<QStringList>("pieces"); // typed in turn in Kazakh and Russian; "\r" ends a paragraph
        QTest::addColumn<QStringList>("paragraphs");
        auto row = [](const char *name, QStringList pieces, QStringList paragraphs) {
            QTest::newRow(name) << pieces << paragraphs;
        };
        // Where the pieces meet, one space ends the first and one begins the second, and both must
        // survive: "- " and " мать" give "-  мать".
        row("spaces at the ends and doubled", {QStringLiteral(" ана  - "), QStringLiteral(" мать ")},
            {QStringLiteral(" ана  -  мать ")});
        row("a space alone between pieces", {QStringLiteral("ана"), QStringLiteral(" "), QStringLiteral("мать")},
            {QStringLiteral("ана мать")});
        row("only spaces", {QStringLiteral("   ")}, {QStringLiteral("   ")});
        row("markup characters", {QStringLiteral("<b>&amp; \"'</b>")}, {QStringLiteral("<b>&amp; \"'</b>")});
        // A line break stays inside its paragraph, unlike the paragraph ends typed with
        // typeParagraph().
        row("tab and line break", {QStringLiteral("сөз\tслово"), QStringLiteral("\nекі")},
            {QStringLiteral("сөз\tслово\nекі")});
        // Each of these two characters takes two QChars, a surrogate pair that must not be cut or
        // replaced.
        row("beyond the first plane", {QStringLiteral("\U0001D538 \U0001F600")}, {QStringLiteral("\U0001D538 \U0001F600")});
        row("paragraph ends", {QStringLiteral("бір "), QStringLiteral("\r"), QStringLiteral("\r"), QStringLiteral(" екі")},
            {QStringLiteral("бір "), QString(), QStringLiteral(" екі")});
    }

    void typedTextArrivesAsTyped()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(QStringList, pieces);
        QFETCH(QStringList, paragraphs);
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        bool kazakh = true;
        for (const QString &piece : pieces) {
            // A paragraph end has no language, so it does not take a turn: in the "paragraph ends"
            // row "бір " goes in Kazakh and " екі", the next text, in Russian.
            if (piece == u"\r") {
                selection->typeParagraph();
                continue;
            }
            selection->typeText(piece, kazakh ? Kazakh : Russian);
            kazakh = !kazakh;
        }
        selection->send();
        const QList<OfficeDocument> docs = m_office->documents();
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].texts(), paragraphs);
    }

    // Each language goes to the office's setting for its kind of script, and
    // only there.
    void languageReachesTheText_data()
    {
        QTest::addColumn<QLocale>("language");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("tag");
        QTest::newRow("Kazakh") << Kazakh << QStringLiteral("western") << QStringLiteral("kk-KZ");
        QTest::newRow("Russian") << Russian << QStringLiteral("western") << QStringLiteral("ru-RU");
        QTest::newRow("Chinese") << QLocale(QLocale::Chinese, QLocale::China) << QStringLiteral("asian")
                                 << QStringLiteral("zh-CN");
        QTest::newRow("Arabic") << QLocale(QLocale::Arabic, QLocale::Egypt) << QStringLiteral("complex")
                                << QStringLiteral("ar-EG");
    }

    void languageReachesTheText()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(QLocale, language);
        QFETCH(QString, property);
        QFETCH(QString, tag);
        auto app = office::createApplication();
        app->documents()->add();
        // The word is Cyrillic in every row, so what is tested is which setting the language goes
        // to, not the script of the text.
        app->selection()->typeText(QStringLiteral("Сөз"), language);
        const QList<OfficeDocument> docs = m_office->documents();
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].paragraphs.value(0).runs.size(), 1);
        const TextRun run = docs[0].paragraphs[0].runs[0];
        // Each line checks both ways. For Chinese, asianLanguage must be zh-CN, while language and
        // complexLanguage must be something else.
        QCOMPARE(run.language == tag, property == u"western");
        QCOMPARE(run.asianLanguage == tag, property == u"asian");
        QCOMPARE(run.complexLanguage == tag, property == u"complex");
    }

    // A language holds, across paragraph ends and font changes, until text
    // comes in another; a change of language alone splits a line. What
    // changed within a paragraph holds in the next one too, though that
    // one begins from the attributes its predecessor began with.
    void languageStaysUntilChanged()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        selection->typeText(QStringLiteral("ана"), Kazakh);
        selection->typeText(QStringLiteral(" - "), Kazakh);
        selection->typeText(QStringLiteral("мать"), Russian);
        selection->typeParagraph();
        // Bold comes before the paragraph's first text, so this paragraph begins bold and Russian,
        // while the next one has to come out in normal weight and Kazakh.
        selection->font()->setBold(true);
        selection->typeText(QStringLiteral("отец"), Russian);
        selection->font()->setBold(false);
        selection->typeText(QStringLiteral(" әке"), Kazakh);
        selection->typeParagraph();
        selection->typeText(QStringLiteral("бала"), Kazakh);
        selection.reset();
        const QList<OfficeDocument> docs = m_office->documents();
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].texts(), (QStringList{QStringLiteral("ана - мать"), QStringLiteral("отец әке"),
                                                QStringLiteral("бала")}));
        QStringList runs;
        for (const Paragraph &p : docs[0].paragraphs) {
            for (const TextRun &run : p.runs)
                runs << QStringLiteral("%1 %2 %3").arg(run.text, run.language).arg(run.weight);
        }
        // The two Kazakh pieces of the first line come back as one run ending in a space; with the
        // space of the pattern that makes two before kk-KZ.
        QCOMPARE(runs, (QStringList{QStringLiteral("ана -  kk-KZ 100"), QStringLiteral("мать ru-RU 100"),
                                    QStringLiteral("отец ru-RU 150"), QStringLiteral(" әке kk-KZ 100"),
                                    QStringLiteral("бала kk-KZ 100")}));
    }

    // The course's file is opened as a new, untitled document made from it:
    // a save in place is refused (the student's Ctrl+S asks where to), a
    // save elsewhere leaves the file as shipped, byte for byte, and no lock
    // file beside it.
    void opensAnUntitledCopyOfTheGivenFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("Glava/lesson1.htm");
        QTest::newRow("cyrillic and spaces") << QStringLiteral("Glava/Text/Қазақ тілі 1.htm");
    }

    void opensAnUntitledCopyOfTheGivenFile()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = writeHtml(dir.path(), name, QStringLiteral("Мәтін %1").arg(name));
        const QByteArray shipped = fileContents(path);
        office::createApplication()->documents()->open(path);

        const QList<OfficeDocument> docs = m_office->documents();
        QCOMPARE(docs.size(), 1);
        QCOMPARE(docs[0].url, QString());
        // Joined and trimmed so that empty paragraphs around the marker do not count.
        QCOMPARE(docs[0].texts().join(QLatin1Char('\n')).trimmed(), QStringLiteral("Мәтін %1").arg(name));

        // The refused save has to come first: once saveOnlyDocumentAs() has worked, the document
        // has a location and a save in place would no longer be refused for want of one.
        QVERIFY(!m_office->saveOnlyDocument().isEmpty());
        // Saved at the top of dir while the lesson lies in a subfolder, so the listing below does
        // not pick it up.
        const QString elsewhere = dir.filePath(QStringLiteral("saved.htm"));
        const QString saved = m_office->saveOnlyDocumentAs(elsewhere);
        QVERIFY2(saved.isEmpty(), qPrintable(saved));
        QVERIFY(!fileContents(elsewhere).isEmpty());
        QCOMPARE(fileContents(path), shipped);
        // The document is still open here, when a lock file could still be lying about.
        // LibreOffice's lock files begin with a dot, so QDir::Hidden is needed to see them.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }

    void openFailsClearly_data()
    {
        // A QVariant column, so that a null variant and an empty string can both be passed; the
        // two must give the same message.
        QTest::addColumn<QVariant>("path");
        QTest::addColumn<QString>("says");
        QTest::newRow("null") << QVariant() << QStringLiteral("не указан файл");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("не указан файл");
        QTest::newRow("missing file") << QVariant(QStringLiteral("/nonexistent/Glava/нет.htm"))
                                      << QStringLiteral("нет.htm");
    }

    void openFailsClearly()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(QVariant, path);
        QFETCH(QString, says);
        auto app = office::createApplication();
        const QString message = officeErrorOf([&] { app->documents()->open(path); });
        QVERIFY2(message.contains(says), qPrintable(message));
        // init() left the office empty, so a count above zero would be a document the failed open
        // left behind.
        QCOMPARE(m_office->documentCount(), 0);
    }

    void everyApplicationAddsItsOwnDocument()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        // Each application object is gone before the next is created, yet its document must stay
        // open.
        for (const QString &word : {QStringLiteral("бірінші"), QStringLiteral("екінші")}) {
            auto app = office::createApplication();
            app->setVisible(true);
            app->documents()->add();
            app->selection()->typeText(word, Kazakh);
        }
        QStringList texts;
        for (const OfficeDocument &doc : m_office->documents())
            texts << doc.texts().join(QLatin1Char('|'));
        // Sorted, as the order in which the office lists its documents is not part of what is
        // tested.
        texts.sort();
        QCOMPARE(texts, (QStringList{QStringLiteral("бірінші"), QStringLiteral("екінші")}));
    }

    void selectionNeedsADocument()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        auto app = office::createApplication();
        // init() closed everything and nothing was added, so selection() itself must throw.
        const QString message = officeErrorOf([&] { app->selection(); });
        QVERIFY2(message.contains(QStringLiteral("нет документа")), qPrintable(message));
    }

    // The student closes the document while we type: the next call fails
    // with a clear message, and the office lives on.
    void closedDocumentEndsTheTyping_data()
    {
        // Picks the calls made after the closing: 0 types text and ends the paragraph, 1 only ends
        // the paragraph, 2 types text and sets the font.
        QTest::addColumn<int>("next");
        QTest::newRow("text, paragraph") << 0;
        QTest::newRow("paragraph") << 1;
        QTest::newRow("text, font") << 2;
    }

    void closedDocumentEndsTheTyping()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        QFETCH(int, next);
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        selection->typeText(QStringLiteral("бір"), Kazakh);
        selection->typeParagraph();
        // Closed over the helper's own connection, while the selection on the document is still
        // held.
        m_office->closeAll();
        // The check holds whichever of the calls throws; if the first one does, the second is not
        // reached.
        const QString message = officeErrorOf([&] {
            if (next != 1)
                selection->typeText(QStringLiteral("екі"), Kazakh);
            if (next == 2)
                selection->font()->setBold(true);
            else
                selection->typeParagraph();
        });
        QVERIFY2(message.contains(QStringLiteral("LibreOffice")), qPrintable(message));
        selection.reset();
        auto again = office::createApplication();
        again->documents()->add();
        again->selection()->typeText(QStringLiteral("үш"), Kazakh);
        QCOMPARE(m_office->documents().value(0).texts(), QStringList{QStringLiteral("үш")});
    }

    // The student quits the office while we type: the next call fails with
    // a clear message (the program lives on), and the next application
    // object starts the office again.
    void endedOfficeEndsTheTyping()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        auto app = office::createApplication();
        app->documents()->add();
        auto selection = app->selection();
        selection->typeText(QStringLiteral("бір"), Kazakh);
        selection->typeParagraph();
        m_office->end();
        const QString message = officeErrorOf([&] {
            selection->typeText(QStringLiteral("екі"), Kazakh);
            selection->typeParagraph();
        });
        QVERIFY2(message.contains(QStringLiteral("LibreOffice")), qPrintable(message));
        // The objects of the ended office are released before a new one starts; the read-back
        // connection was already cleared by end() and is made anew in documents().
        selection.reset();
        app.reset();
        m_office->start();
        auto again = office::createApplication();
        again->documents()->add();
        again->selection()->typeText(QStringLiteral("үш"), Kazakh);
        QCOMPARE(m_office->documents().value(0).texts(), QStringList{QStringLiteral("үш")});
    }

    void officeThatDoesNotStartIsReported()
    {
        if (!m_office)
            QSKIP(qPrintable(m_why));
        const office::Options saved = office::options();
        office::Options broken = saved;
        // The suite's office still listens on the old pipe; a name of its own keeps the layer from
        // finding that office, so that it has to try the missing program.
        broken.pipeName = saved.pipeName + QStringLiteral("-none");
        broken.program = QStringLiteral("/nonexistent/soffice");
        office::setOptions(broken);
        const QString message = officeErrorOf([] { office::createApplication(); });
        // Put back before the check, which may return early; the helper's own connection is made
        // with the options in force.
        office::setOptions(saved);
        QVERIFY2(message.contains(QStringLiteral("Не удалось запустить текстовый процессор")), qPrintable(message));
    }
};

// Gives the tests a QCoreApplication and no GUI, so they need no display. The moc include after it
// is needed because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TestOfficeLayer)
#include "tst_office.moc"
