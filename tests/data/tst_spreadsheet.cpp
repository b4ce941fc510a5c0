// Words and questions from spreadsheet files, checked and added in one
// transaction; the teacher's tables written as CSV and read back.
#include "data/connection.h"
#include "data/errors.h"
#include "data/export.h"
#include "data/import.h"
#include "data/rowsource.h"
#include "data/spreadsheet.h"
#include "data/unit2.h"
#include "support/testdb.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The program's tables on a test database, as the import and export see them.
struct Tables
{
    // Members are destroyed in the reverse of this order: the row sources first, then the
    // connection, then the test database. Keep it so, since the sources work through the
    // connection and the connection on the database's file.
    TestDatabase db;
    Connection connection{QStringLiteral("ADOConnection1")};
    RowSource words{QStringLiteral("tblLeksika"), QStringLiteral("Leksika")};
    RowSource bank{QStringLiteral("tblTest"), QStringLiteral("Test")};
    RowSource results{QStringLiteral("tblResult"), QStringLiteral("Result")};

    Tables()
    {
        // The connection has to be open before the loop, because the sources are given only its
        // name and are opened at once.
        connection.open(db.path());
        for (RowSource *rs : {&words, &bank, &results}) {
            // The object names serve as keys here: declaredFields picks the list of fields by
            // them, so renaming a source above changes what is looked up.
            rs->setDeclaredFields(TDataModule2::declaredFields(rs->objectName()));
            rs->setConnectionName(connection.connectionName());
            rs->open();
        }
    }
    // Whatever is not Words goes to the question bank; the results table is no target of an
    // import.
    RowSource &target(Import::Kind kind) { return kind == Import::Kind::Words ? words : bank; }
    // Rows put in by plain SQL through db bypass the row sources. Opening a source again makes it
    // read the table anew, which a test needs before it exports such rows or checks a file against
    // them.
    void reopen()
    {
        for (RowSource *rs : {&words, &bank, &results})
            rs->open();
    }
};

QString fixture(const QString &name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("spreadsheets/") + name);
    // QFINDTESTDATA gives an empty path when it finds nothing. The name is printed here because
    // the caller's own check would not show it.
    if (path.isEmpty())
        qWarning("fixture %s not found", qPrintable(name));
    return path;
}

// Added rows as "value|value|...", refused ones as "row: problem".
QStringList added(const Import::Preview &p)
{
    // Entries are taken in the order of the preview, so importsFiles can compare this list
    // directly with the stored rows read by id.
    QStringList out;
    for (const Import::Entry &e : p.entries)
        if (e.added())
            out << e.values.join(u'|');
    return out;
}

QStringList refused(const Import::Preview &p)
{
    QStringList out;
    // Duplicates are listed along with faulty rows, as neither is added. The title line counts as
    // row 1, so the first line of data is row 2. The row fills %1 before the problem fills %2, so
    // a percent sign in the problem is left alone.
    for (const Import::Entry &e : p.entries)
        if (!e.added())
            out << QStringLiteral("%1: %2").arg(e.row).arg(e.problem);
    return out;
}

// Runs f and gives back the message of the PraktikaError it throws. An empty string stands for
// "nothing was thrown". An exception of another type is not caught here and fails the test.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PraktikaError &e) {
        return e.message();
    }
    return {};
}

// Made by the same fromUtf8 as the exported text it is compared with, so a leading mark is treated
// alike on both sides.
const QString Bom = QString::fromUtf8("\xEF\xBB\xBF");


} // namespace

// An import goes in two steps: Import::prepare checks the parsed rows against the target table and
// gives a Preview, and Import::apply stores the entries the preview marks as added. Export goes
// the other way, from a row source to a sheet and then to bytes or a file. A test that needs
// tables makes its own, so no rows pass from one test to the next.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    // A row with a failure text expects the whole file to be refused, and its added and refused
    // lists are then not looked at. A row without one expects both lists to match exactly.
    void importsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("failure");
        const int words = int(Import::Kind::Words), questions = int(Import::Kind::Questions);
        // The third word has the file's own separator inside its cells: semicolons here, commas in
        // the list below. It comes out whole only if separators within a cell do not split it.
        const QStringList threeWords{QStringLiteral("су|вода|Табиғат"), QStringLiteral("тау|гора|Табиғат"),
                                     QStringLiteral("ақ; сары|белый; жёлтый|Түстер")};
        // The values are expected as word, translation, topic although this file has its columns
        // in another order: they are arranged by title, not by place.
        const QStringList commaWords{QStringLiteral("су|вода|Табиғат"), QStringLiteral("тау|гора|Табиғат"),
                                     QStringLiteral("ақ, сары|белый, жёлтый|Түстер")};
        QTest::newRow("spreadsheet program: BOM, semicolons, Russian titles")
            << u"words_bom_semicolon.csv"_s << words << threeWords << QStringList() << QString();
        QTest::newRow("no BOM, commas, column names in another order")
            << u"words_columns_comma.csv"_s << words << commaWords << QStringList() << QString();
        // A line break within a cell must not end the row. The question and the third answer both
        // hold one, and still a single entry comes out, with the quotation marks of the question
        // kept.
        QTest::newRow("quoted line breaks and quotes")
            << u"questions_line_breaks.csv"_s << questions
            << QStringList{QStringLiteral("Переведите:\n\"Мен студентпін\"|Я студент|Я учитель|Он\nстудент|"
                                          "Мы студенты|Ты студент|A")}
            << QStringList() << QString();
        // The limit of 50 is inclusive and counts characters, not bytes: 50 letters of two UTF-8
        // bytes each are taken, and 51 are refused.
        QTest::newRow("a form one character too long")
            << u"words_too_long.csv"_s << words << QStringList{QString(50, QChar(0x049B)) + QStringLiteral("|ровно|Табиғат")}
            << QStringList{QStringLiteral("2: «Казахский» длиннее 50 символов (51)")} << QString();
        // One faulty row does not stop the file, as the fourth question is still taken. The
        // Cyrillic С looks just like the Latin C, so the message has to say which alphabet it is
        // from.
        QTest::newRow("letters a, F, Cyrillic С refused; E taken")
            << u"questions_letters.csv"_s << questions << QStringList{QStringLiteral("Төрт|1|2|3|4|5|E")}
            << QStringList{QStringLiteral("2: буква правильного ответа «a» строчная: нужна заглавная латинская A"),
                           QStringLiteral("3: «F» — не буква ответа: допускаются только латинские A, B, C, D, E"),
                           QStringLiteral("4: буква правильного ответа «С» русская: нужна латинская C")}
            << QString();
        QTest::newRow("a control character")
            << u"words_control.csv"_s << words << QStringList()
            << QStringList{QStringLiteral("2: недопустимый символ U+0007 в столбце «Русский» (знак 3)")} << QString();
        QTest::newRow("no topic column") << u"words_no_topic.csv"_s << words << QStringList() << QStringList()
                                         << QStringLiteral("нет заголовков «Раздел»");
        // The expected text stops inside the brackets: importsFiles looks for it as a part of the
        // message, so what follows is left open.
        QTest::newRow("old Cyrillic code page") << u"words_cp1251.csv"_s << words << QStringList() << QStringList()
                                                << QStringLiteral("не в кодировке UTF-8 (первая ошибка в строке 1");
    }

    void importsFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        // These lists hide the helper functions of the same names, which is why the comparisons
        // below call ::added and ::refused.
        QFETCH(QStringList, added);
        QFETCH(QStringList, refused);
        QFETCH(QString, failure);
        Tables t;
        const QString path = fixture(file);
        QVERIFY(!path.isEmpty());
        Import::Preview preview;
        // Reading and checking run under one failureOf, since a file may be refused at either
        // step. The preview is declared outside because apply needs it later.
        const QString failed = failureOf([&] {
            preview = Import::prepare(Import::Kind(kind), Spreadsheet::readFile(path), t.target(Import::Kind(kind)), path);
        });
        if (!failure.isEmpty()) {
            QVERIFY2(failed.contains(failure), qPrintable(failed));
            // The message must name the file. Both fixtures that fail as a whole begin with
            // "words_"; one with another beginning would need this check changed.
            QVERIFY(failed.contains(QStringLiteral("words_")));
            return;
        }
        // Comparing with an empty string, rather than testing for one, prints the unexpected
        // message when a good file is refused.
        QCOMPARE(failed, QString());
        QCOMPARE(::added(preview), added);
        QCOMPARE(::refused(preview), refused);

        // Only the rows shown as added reach the table.
        QCOMPARE(Import::apply(preview, t.connection, t.target(Import::Kind(kind))), added.size());
        // Joins the columns into one SQL expression, for words kaz || '|' || rus || '|' || tema,
        // so that each stored row reads like a line of added(). A NULL in one column would make
        // the whole line empty.
        const QString columns = Import::columnsOf(Import::Kind(kind)).join(QStringLiteral(" || '|' || "));
        const QString table = kind == int(Import::Kind::Words) ? QStringLiteral("Leksika") : QStringLiteral("Test");
        // The query runs on the test database's own connection, not the one used for the import,
        // so it finds only rows that were committed.
        QSqlQuery q(t.db.db());
        QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY id").arg(columns, table)));
        QStringList stored;
        while (q.next())
            stored << q.value(0).toString();
        QCOMPARE(stored, added);
    }

    void parsesCsv_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        using R = QList<QStringList>;
        QTest::newRow("last line without its end") << QByteArray("a;b\r\nc;d") << R{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}};
        // A blank line becomes a row of one empty cell, so the rows after it keep their numbers
        // for the messages. The line end that closes the file starts no fourth row.
        QTest::newRow("empty cells and a blank line kept in place")
            << QByteArray("a;;b\n\n;c;\n") << R{{u"a"_s, u""_s, u"b"_s}, {u""_s}, {u""_s, u"c"_s, u""_s}};
        // A quote opens a quoted cell only as the first character; later in the cell it is plain
        // text.
        QTest::newRow("a quote inside a cell is a quote") << QByteArray("5\";x\"y\n") << R{{u"5\""_s, u"x\"y"_s}};
        QTest::newRow("text after a closing quote goes on") << QByteArray("\"ab\"c;d\n") << R{{u"abc"_s, u"d"_s}};
        // Two commas against one semicolon: the comma is the separator, and the semicolon stays in
        // the middle cell. With equal counts the semicolon would win.
        QTest::newRow("commas win only when they are more")
            << QByteArray("a,b;c,d\n") << R{{u"a"_s, u"b;c"_s, u"d"_s}};
        // Counting all the commas would give two against one semicolon and choose the comma. Only
        // the semicolon stands outside the quotes, so it separates.
        QTest::newRow("separators inside quotes do not count")
            << QByteArray("\"a,b,c\";d\n") << R{{u"a,b,c"_s, u"d"_s}};
        QTest::newRow("a lone CR in a cell is a line break") << QByteArray("\"a\rb\"\r\n") << R{{u"a\nb"_s}};
    }

    void parsesCsv()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(Spreadsheet::Csv::parse(bytes, QStringLiteral("t.csv")), rows);
    }

    void anUnclosedQuoteIsRefusedWithItsLine()
    {
        const QString failed =
            failureOf([] { Spreadsheet::Csv::parse("kaz;rus;tema\nсу;\"вода;Табиғат\nтау;гора;Табиғат\n", QStringLiteral("w.csv")); });
        QVERIFY2(failed.contains(QStringLiteral("кавычка в строке 2 файла не закрыта")), qPrintable(failed));
    }

    void aWordAlreadyInItsTopicIsNotAddedTwice()
    {
        Tables t;
        t.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        // The word was inserted behind the source's back; without this the check would not see it
        // and row 2 would be added.
        t.words.open();
        const QByteArray file = "kaz;rus;tema\n"
                                "су;вода;Табиғат\n"   // there already
                                " су ;вода;Су\n"      // another topic; spaces around are typing
                                "тау;гора;Табиғат\n"
                                "тау;гора;Табиғат\n"; // again in the file
        const Import::Preview p = Import::prepare(Import::Kind::Words, Spreadsheet::Csv::parse(file, QStringLiteral("w.csv")),
                                                  t.words, QStringLiteral("w.csv"));
        // A word is a duplicate only within its topic, so «су» under another one is taken, with
        // the spaces around it cut off.
        QCOMPARE(added(p), (QStringList{QStringLiteral("су|вода|Су"), QStringLiteral("тау|гора|Табиғат")}));
        QCOMPARE(refused(p), (QStringList{QStringLiteral("2: это слово уже есть в разделе «Табиғат»"),
                                          QStringLiteral("5: повторяет строку 4")}));
        // Duplicates are counted apart from refused rows: the two entries not added here are both
        // duplicates, so the count of refused rows stays 0.
        QCOMPARE(p.duplicateCount(), 2);
        QCOMPARE(p.refusedCount(), 0);
    }

    void importedQuestionsContinueTheNumbering()
    {
        Tables t;
        // Three questions numbered 1 to 3 are in the bank, so the import has to go on with 4.
        for (int k = 1; k <= 3; ++k)
            t.db.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                     "VALUES (?, 'q', 'a', 'b', 'c', 'd', 'e', 'A')"),
                      {k});
        t.bank.open();
        // Four answers only, and a number column that the numbering overrides.
        const QByteArray file = "№;Вопрос;Ответ 1;Ответ 2;Ответ 3;Ответ 4;Правильный ответ\n"
                                "1;Бірінші;а;ә;б;в;B\n"
                                "1;Екінші;г;ғ;д;е;D\n";
        const Import::Preview p = Import::prepare(Import::Kind::Questions, Spreadsheet::Csv::parse(file, QStringLiteral("q.csv")),
                                                  t.bank, QStringLiteral("q.csv"));
        QCOMPARE(p.firstNumber, 4);
        // The file's own numbers, 1 and 1, are not used, and the preview reports their column as
        // unused.
        QCOMPARE(p.unusedTitles, QStringList{QStringLiteral("№")});
        QCOMPARE(Import::apply(p, t.connection, t.bank), 2);
        QSqlQuery q(t.db.db());
        // The null test has a column of its own because toString() turns a NULL into an empty text
        // as well; the 0 in the expected rows proves that ot5 is not null.
        QVERIFY(q.exec(QStringLiteral("SELECT nom, vop, ot5 IS NULL, ot5, ot FROM Test WHERE nom > 3 ORDER BY nom")));
        QStringList rows;
        while (q.next())
            rows << QStringLiteral("%1 %2 %3 '%4' %5")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString())
                        .arg(q.value(2).toInt())
                        .arg(q.value(3).toString(), q.value(4).toString());
        // A missing answer is an empty text, not a null the editor could not show.
        QCOMPARE(rows, (QStringList{QStringLiteral("4 Бірінші 0 '' B"), QStringLiteral("5 Екінші 0 '' D")}));
        // Three rows before and two imported; the source shows them without being opened again by
        // the test.
        QCOMPARE(t.bank.recordCount(), 5);

        // A bank whose numbers skip one would get a number twice: refused.
        t.db.exec(QStringLiteral("UPDATE Test SET nom = 7 WHERE nom = 5"));
        t.bank.open();
        // The five numbers are now 1, 2, 3, 4 and 7. Going on from the count would give the two
        // new questions 6 and 7, and 7 is taken.
        const QString failed = failureOf([&] {
            Import::prepare(Import::Kind::Questions, Spreadsheet::Csv::parse(file, QStringLiteral("q.csv")), t.bank,
                            QStringLiteral("q.csv"));
        });
        QVERIFY2(failed.contains(QStringLiteral("не идут подряд от 1 до 5 (у вопроса «Екінші» номер «7»)")),
                 qPrintable(failed));
    }

    void anImportFailingHalfWayLeavesTheDatabaseAsItWas()
    {
        Tables t;
        t.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        // The database refuses the second row itself, after the first went in.
        t.db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Leksika WHEN NEW.kaz = 'тау' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
        t.words.open();
        const QByteArray file = "kaz;rus;tema\nжел;ветер;Табиғат\nтау;гора;Табиғат\nкөл;озеро;Табиғат\n";
        const Import::Preview p = Import::prepare(Import::Kind::Words, Spreadsheet::Csv::parse(file, QStringLiteral("w.csv")),
                                                  t.words, QStringLiteral("w.csv"));
        // The check knows nothing of the trigger, so all three rows pass it and the failure comes
        // only while they are being stored.
        QCOMPARE(p.addedCount(), 3);
        const QString failed = failureOf([&] { Import::apply(p, t.connection, t.words); });
        QVERIFY2(failed.contains(QStringLiteral("Импорт из «w.csv» не выполнен, в базе данных ничего не изменено")),
                 qPrintable(failed));
        // RAISE(ABORT) undoes just the statement that failed and leaves the transaction open, so
        // «жел» is gone only if the import rolls back.
        QCOMPARE(t.db.scalar(QStringLiteral("SELECT group_concat(kaz) FROM Leksika")).toString(), QStringLiteral("су"));
        // The row source must be back in step with the table too, and not left in the middle of an
        // insert.
        QCOMPARE(t.words.recordCount(), 1);
        QCOMPARE(t.words.state(), RowSource::State::Browse);
    }

    void exportedCsvStartsWithTheBomAndReadsBack()
    {
        Tables t;
        // Five words start with a sign that matters to a spreadsheet program or with an
        // apostrophe; the last holds the separator, quotes and a line break at once.
        const QStringList tricky{QStringLiteral("-лар"), QStringLiteral("=СУММ(A1:A9)"), QStringLiteral("'=уже"),
                                 QStringLiteral("@ат"), QStringLiteral("+7"), QStringLiteral("ақ; \"сары\"\nжасыл")};
        for (const QString &kaz : tricky)
            t.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, 'слово', 'Қосымшалар')"), {kaz});
        t.db.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Әлия Серікова', '2024-05-17', 20, 'B+')"));
        t.db.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (NULL, NULL, NULL, NULL)"));
        t.reopen();

        const QByteArray words = Spreadsheet::Csv::write(Export::words(t.words));
        // Checked on the raw bytes, as reading the text back would not show whether the mark was
        // there. The loop below splits without regard to quotes, so pieces of quoted cells are
        // examined too.
        QVERIFY(words.startsWith("\xEF\xBB\xBF"));
        // No cell starts as a formula would in a spreadsheet program.
        for (const QByteArray &line : words.mid(3).split('\n'))
            for (const QByteArray &cell : line.split(';'))
                QVERIFY2(cell.isEmpty() || !QByteArray("=+-@").contains(cell.front()), cell.constData());
        QStringList back;
        for (const QStringList &row : Spreadsheet::Csv::parse(words, QStringLiteral("w.csv")))
            back << row.join(u'|');
        QStringList expected{QStringLiteral("Казахский|Русский|Раздел")};
        // The words are expected exactly as stored: what write puts in front of a cell to guard
        // it, parse takes off again, while an apostrophe that belongs to the word stays.
        for (const QString &kaz : tricky)
            expected << kaz + QStringLiteral("|слово|Қосымшалар");
        QCOMPARE(back, expected);

        const QByteArray results = Spreadsheet::Csv::write(Export::results(t.results));
        QCOMPARE(QString::fromUtf8(results), Bom + QStringLiteral("№;ФИО студента;Дата;Кол-во;Оценка\r\n"
                                                                  "1;Әлия Серікова;2024-05-17;20;B+\r\n"
                                                                  "2;;;;\r\n"));
    }

    void exportedWordsImportIntoAnotherDatabaseAsTheyWere()
    {
        Tables from, into;
        // The leading hyphen makes this word one that the export guards, so the file tests that
        // the guard does not get into the second database.
        from.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('-дар', 'окончание мн. ч.', 'Грамматика')"));
        from.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('үй', 'дом', 'Үй')"));
        from.reopen();
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("сөздер.csv"));
        Spreadsheet::writeFile(file, Export::words(from.words));
        const Import::Preview p =
            Import::prepare(Import::Kind::Words, Spreadsheet::readFile(file), into.words, file);
        QCOMPARE(Import::apply(p, into.connection, into.words), 2);
        const QString all = QStringLiteral("SELECT group_concat(kaz || '/' || rus || '/' || tema, ';') FROM Leksika");
        QCOMPARE(into.db.scalar(all).toString(), from.db.scalar(all).toString());
    }

    void otherFormatsAreNotWritten()
    {
        Tables t;
        QTemporaryDir dir;
        const QString failed =
            failureOf([&] { Spreadsheet::writeFile(dir.filePath(QStringLiteral("r.xlsx")), Export::results(t.results)); });
        QVERIFY2(failed.contains(QStringLiteral("в форматах CSV и ODS")), qPrintable(failed));
        // The refusal has to come before the file is created, or an empty one would be left
        // behind.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("r.xlsx"))));
    }
};

// Runs without a GUI application. The moc file has to be included below because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
