// Words and questions from spreadsheet files, checked and added in one
// transaction; the teacher's tables written as CSV and read back.
#include "data/connection.h"
#include "data/errors.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "data/rowsource.h"
#include "exchange/sheetsize.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "office/office.h"
#include "support/sheets.h"
#include "support/testdb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QLocale>
#include <QTest>
#include <QXmlStreamReader>

#ifdef PRAKTIKA_LIBZIP
#include <zip.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The program's tables on a test database, as the import and export see them.
struct Tables
{
    // The order of the members is the order of their making, and they are destroyed in reverse:
    // sources, connection, database. The sources work through the connection and the connection on
    // the database's file, so keep it.
    TestDatabase db;
    Connection connection{QStringLiteral("ADOConnection1")};
    RowSource words{QStringLiteral("tblLeksika"), QStringLiteral("Leksika")};
    RowSource bank{QStringLiteral("tblTest"), QStringLiteral("Test")};
    RowSource results{QStringLiteral("tblResult"), QStringLiteral("Result")};

    Tables()
    {
        // Opened before the loop, as the sources know the connection only by name and are opened
        // there at once.
        connection.open(db.path());
        for (RowSource *rs : {&words, &bank, &results}) {
            // declaredFields finds the list of fields by the source's object name, so the names
            // given to the members above must be the ones it knows.
            rs->setDeclaredFields(TDataModule2::declaredFields(rs->objectName()));
            rs->setConnectionName(connection.connectionName());
            rs->open();
        }
    }
    // Whatever is not Words is taken for a question and goes to the bank; results are exported but
    // not imported.
    RowSource &target(Import::Kind kind) { return kind == Import::Kind::Words ? words : bank; }
    // Makes the sources read their tables again. A test needs it after inserting through db, since
    // such rows do not pass through the sources.
    void reopen()
    {
        for (RowSource *rs : {&words, &bank, &results})
            rs->open();
    }
};

QString fixture(const QString &name)
{
    const QString path = QFINDTESTDATA(QStringLiteral("spreadsheets/") + name);
    // An empty path is QFINDTESTDATA's way of saying that nothing was found. The caller has to
    // check for it; the warning tells which file it was.
    if (path.isEmpty())
        qWarning("fixture %s not found", qPrintable(name));
    return path;
}

// Added rows as "value|value|...", refused ones as "row: problem".
QStringList added(const Import::Preview &p)
{
    // The order of the preview is kept, so the list can be compared with the stored rows read by
    // id.
    QStringList out;
    for (const Import::Entry &e : p.entries)
        if (e.added())
            out << e.values.join(u'|');
    return out;
}

QStringList refused(const Import::Preview &p)
{
    QStringList out;
    // Every entry that is not added is listed, be it faulty or a duplicate. Rows are counted with
    // the titles as row 1, so "2:" is the first line of data.
    for (const Import::Entry &e : p.entries)
        if (!e.added())
            out << QStringLiteral("%1: %2").arg(e.row).arg(e.problem);
    return out;
}

// Turns a thrown PraktikaError into its message, so that a test can examine it. An empty result
// means that f ran to its end; other exceptions pass through and fail the test.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PraktikaError &e) {
        return e.message();
    }
    return {};
}

// Converted in the same way as the exported bytes it is compared with, so a leading mark is
// treated alike on both sides.
const QString Bom = QString::fromUtf8("\xEF\xBB\xBF");

// Spreadsheet files as the office writes them, small enough to make here.
namespace Files {

// Used in both directions: it is the type put into the files made here, and the one expected in
// the files the program writes.
const QByteArray OdsType = "application/vnd.oasis.opendocument.spreadsheet";

// A zip file's entries: name and contents.
using Entries = QList<QPair<QByteArray, QByteArray>>;

// Wraps the rows in the least that makes a spreadsheet document: one sheet, named Лист1. The size
// tests expect that name in the message, so the two must change together.
QByteArray odsContent(const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
           R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
           R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">)"
           R"(<office:body><office:spreadsheet><table:table table:name="Лист1">)" +
           rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// A flat ODS is the same document as one XML file with another root. The replace changes the
// opening and the closing tag alike, so the XML stays well formed.
QByteArray flatOds(const QByteArray &rows)
{
    QByteArray content = odsContent(rows);
    content.replace("office:document-content", "office:document");
    return content;
}

// Describes a block of cells by repeat counts alone: odsRow(10000, 1000) is one short row element
// that stands for 10,000,000 filled cells. An empty text makes cells without a value, as styled
// but unused rows have.
QByteArray odsRow(int repeatRows, int repeatColumns, const QByteArray &text = "су")
{
    const QByteArray cell = text.isEmpty() ? QByteArray("<table:table-cell/>")
                                           : "<table:table-cell office:value-type=\"string\"><text:p>" + text +
                                                 "</text:p></table:table-cell>";
    QByteArray row = "<table:table-row table:number-rows-repeated=\"" + QByteArray::number(repeatRows) + "\">";
    row += cell;
    // The search text includes the "<", so only the opening tag of the cell gets the attribute,
    // not the closing one. A single column needs no count.
    if (repeatColumns > 1)
        row.replace("<table:table-cell", "<table:table-cell table:number-columns-repeated=\"" +
                                             QByteArray::number(repeatColumns) + "\"");
    return row + "</table:table-row>";
}

// Takes ready row elements, so a test can leave gaps between the row numbers.
QByteArray xlsxSheet(const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

// One row of an XLSX sheet with inline texts in the first columns.
QByteArray xlsxRow(int row, int columns)
{
    QByteArray out = "<row r=\"" + QByteArray::number(row) + "\">";
    for (int c = 0; c < columns; ++c) {
        QByteArray name;
        // Builds the column's letters from the last to the first, with no digit for zero. Column 1
        // gives A, and 27 gives A with 1 left, so AA. For the 51st, 50 % 26 = 24 gives Y, then 50
        // / 26 = 1 gives A: AY.
        for (int n = c + 1; n > 0; n = (n - 1) / 26)
            name.prepend(char('A' + (n - 1) % 26));
        // An inline string keeps the text in the cell itself, so the archive needs no table of
        // shared strings.
        out += "<c r=\"" + name + QByteArray::number(row) + "\" t=\"inlineStr\"><is><t>су</t></is></c>";
    }
    return out + "</row>";
}

// The parts form a chain: the workbook gives the sheet's name and the id rId1, and the
// relationships lead from rId1 to the sheet's file. The target is relative to the xl folder. The
// name Сөздер is the one the size message must show.
Entries xlsx(const QByteArray &sheet)
{
    return {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
            {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                R"(<sheets><sheet name="Сөздер" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                                           R"(<Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml", sheet}};
}

// The type comes first, as an ODS requires. It can be replaced, to make an archive that has a
// sheet inside but calls itself something else.
Entries ods(const QByteArray &content, const QByteArray &type = OdsType)
{
    return {{"mimetype", type}, {"content.xml", content}};
}

// Writes the entries as a zip file; false when this build cannot.
bool writeZip(const QString &path, const Entries &entries)
{
#ifdef PRAKTIKA_LIBZIP
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto &[name, data] : entries) {
        // The last argument, 0, leaves the bytes with the caller. libzip reads them only when the
        // archive is closed, so the entries have to live until then; the loop's references into
        // the list see to that.
        zip_source_t *source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // zip_file_add takes over the source only when it succeeds. After a failure it is still
        // ours to free, and the archive is dropped without being written.
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    // The file is written here, not when the entries are added, so the result of closing decides
    // whether there is an archive.
    return zip_close(archive) == 0;
#else
    // A build without libzip makes no archives; the tests that get false skip the row.
    Q_UNUSED(path);
    Q_UNUSED(entries);
    return false;
#endif
}

} // namespace Files


} // namespace

// Besides the import and the CSV, these tests cover the ODS and XLSX files. Writing them is
// checked on the finished archive, and reading them on files built here, up to the point where the
// office would be asked. Tables, folders and files are made anew in each test, so the order of the
// tests does not matter.
class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    // The last column decides what is tested: a text there means that the whole file is refused
    // with it, and an empty one that the two lists of rows must match.
    void importsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<QString>("failure");
        const int words = int(Import::Kind::Words), questions = int(Import::Kind::Questions);
        // The last word holds a semicolon in each of two cells, and the file is separated by
        // semicolons; commaWords does the same with commas. Splitting inside a cell would break it
        // into more columns.
        const QStringList threeWords{QStringLiteral("су|вода|Табиғат"), QStringLiteral("тау|гора|Табиғат"),
                                     QStringLiteral("ақ; сары|белый; жёлтый|Түстер")};
        // Word, translation, topic is the order of the table. The file has another, so the columns
        // must have been found by their titles.
        const QStringList commaWords{QStringLiteral("су|вода|Табиғат"), QStringLiteral("тау|гора|Табиғат"),
                                     QStringLiteral("ақ, сары|белый, жёлтый|Түстер")};
        QTest::newRow("spreadsheet program: BOM, semicolons, Russian titles")
            << u"words_bom_semicolon.csv"_s << words << threeWords << QStringList() << QString();
        QTest::newRow("no BOM, commas, column names in another order")
            << u"words_columns_comma.csv"_s << words << commaWords << QStringList() << QString();
        // Two line breaks lie within cells, in the question and in the third answer. Neither may
        // end the row, so exactly one question is expected.
        QTest::newRow("quoted line breaks and quotes")
            << u"questions_line_breaks.csv"_s << questions
            << QStringList{QStringLiteral("Переведите:\n\"Мен студентпін\"|Я студент|Я учитель|Он\nстудент|"
                                          "Мы студенты|Ты студент|A")}
            << QStringList() << QString();
        // The longest form allowed is 50 characters. These letters take two bytes each in UTF-8,
        // so a limit counted in bytes would already refuse the row that is taken here.
        QTest::newRow("a form one character too long")
            << u"words_too_long.csv"_s << words << QStringList{QString(50, QChar(0x049B)) + QStringLiteral("|ровно|Табиғат")}
            << QStringList{QStringLiteral("2: «Казахский» длиннее 50 символов (51)")} << QString();
        // Each wrong letter gets its own reason, as the cure differs: another case, another
        // letter, another alphabet. The good question in the same file is still added.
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
        // The text is cut off within the brackets on purpose, as only a part of the message is
        // compared.
        QTest::newRow("old Cyrillic code page") << u"words_cp1251.csv"_s << words << QStringList() << QStringList()
                                                << QStringLiteral("не в кодировке UTF-8 (первая ошибка в строке 1");
    }

    void importsFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        // Fetched under the names of the helper functions and hiding them, so the helpers are
        // called with :: below.
        QFETCH(QStringList, added);
        QFETCH(QStringList, refused);
        QFETCH(QString, failure);
        Tables t;
        const QString path = fixture(file);
        QVERIFY(!path.isEmpty());
        Import::Preview preview;
        // The two steps share one failureOf, since either may refuse the file; the preview lives
        // outside the lambda because apply uses it afterwards.
        const QString failed = failureOf([&] {
            preview = Import::prepare(Import::Kind(kind), Spreadsheet::readFile(path), t.target(Import::Kind(kind)), path);
        });
        if (!failure.isEmpty()) {
            QVERIFY2(failed.contains(failure), qPrintable(failed));
            // Holds as long as the fixtures refused as a whole are named "words_…"; it shows that
            // the message names its file.
            QVERIFY(failed.contains(QStringLiteral("words_")));
            return;
        }
        QCOMPARE(failed, QString());
        QCOMPARE(::added(preview), added);
        QCOMPARE(::refused(preview), refused);

        // Only the rows shown as added reach the table.
        QCOMPARE(Import::apply(preview, t.connection, t.target(Import::Kind(kind))), added.size());
        // For words this gives kaz || '|' || rus || '|' || tema, one text for each row in the same
        // form as added(). In SQL a NULL part makes the whole text NULL, so a null column would
        // show up as an empty line.
        const QString columns = Import::columnsOf(Import::Kind(kind)).join(QStringLiteral(" || '|' || "));
        const QString table = kind == int(Import::Kind::Words) ? QStringLiteral("Leksika") : QStringLiteral("Test");
        // Asked through the test's own connection, so rows that the import left uncommitted would
        // not be found.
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
        // The blank line counts as a row with one empty cell. Dropping it would shift the row
        // numbers in the messages after it.
        QTest::newRow("empty cells and a blank line kept in place")
            << QByteArray("a;;b\n\n;c;\n") << R{{u"a"_s, u""_s, u"b"_s}, {u""_s}, {u""_s, u"c"_s, u""_s}};
        // Quotes have a meaning only at the start of a cell, so neither of these two opens one.
        QTest::newRow("a quote inside a cell is a quote") << QByteArray("5\";x\"y\n") << R{{u"5\""_s, u"x\"y"_s}};
        QTest::newRow("text after a closing quote goes on") << QByteArray("\"ab\"c;d\n") << R{{u"abc"_s, u"d"_s}};
        // There are two commas and one semicolon, so the line is split at the commas and "b;c"
        // stays one cell. A tie goes to the semicolon.
        QTest::newRow("commas win only when they are more")
            << QByteArray("a,b;c,d\n") << R{{u"a"_s, u"b;c"_s, u"d"_s}};
        // The two commas within the quotes must be left out of the count. If they won, the line
        // would come out as the single cell "a,b,c;d".
        QTest::newRow("separators inside quotes do not count")
            << QByteArray("\"a,b,c\";d\n") << R{{u"a,b,c"_s, u"d"_s}};
        // The CR inside the quotes becomes a line feed, while the CR LF after them ends the row.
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
        // Reads the inserted word into the source, against which the check is made.
        t.words.open();
        const QByteArray file = "kaz;rus;tema\n"
                                "су;вода;Табиғат\n"   // there already
                                " су ;вода;Су\n"      // another topic; spaces around are typing
                                "тау;гора;Табиғат\n"
                                "тау;гора;Табиғат\n"; // again in the file
        const Import::Preview p = Import::prepare(Import::Kind::Words, Spreadsheet::Csv::parse(file, QStringLiteral("w.csv")),
                                                  t.words, QStringLiteral("w.csv"));
        // The topic is part of what makes a word a duplicate. Spaces around a value are cut off
        // before it is stored.
        QCOMPARE(added(p), (QStringList{QStringLiteral("су|вода|Су"), QStringLiteral("тау|гора|Табиғат")}));
        QCOMPARE(refused(p), (QStringList{QStringLiteral("2: это слово уже есть в разделе «Табиғат»"),
                                          QStringLiteral("5: повторяет строку 4")}));
        // Both entries left out are duplicates, one of a stored word and one of row 4; neither
        // counts as refused.
        QCOMPARE(p.duplicateCount(), 2);
        QCOMPARE(p.refusedCount(), 0);
    }

    void importedQuestionsContinueTheNumbering()
    {
        Tables t;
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
        // Three questions are stored, so the first new one is number 4, whatever the file's own
        // column says.
        QCOMPARE(p.firstNumber, 4);
        QCOMPARE(p.unusedTitles, QStringList{QStringLiteral("№")});
        QCOMPARE(Import::apply(p, t.connection, t.bank), 2);
        QSqlQuery q(t.db.db());
        // Asks for ot5 twice, as a null test and as a value, since a NULL and an empty text look
        // the same after toString().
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
        // apply has brought the source up to date: three questions from before and two new ones.
        QCOMPARE(t.bank.recordCount(), 5);

        // A bank whose numbers skip one would get a number twice: refused.
        t.db.exec(QStringLiteral("UPDATE Test SET nom = 7 WHERE nom = 5"));
        t.bank.open();
        // The numbers are now 1, 2, 3, 4, 7. Two more questions after a count of five would be 6
        // and 7, the second of them in use already.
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
        // prepare finds no fault in any of the three rows, as the trigger acts only on the insert
        // itself.
        QCOMPARE(p.addedCount(), 3);
        const QString failed = failureOf([&] { Import::apply(p, t.connection, t.words); });
        QVERIFY2(failed.contains(QStringLiteral("Импорт из «w.csv» не выполнен, в базе данных ничего не изменено")),
                 qPrintable(failed));
        // ABORT cancels the failing insert alone, so the first row, «жел», would remain if the
        // import did not roll back its transaction.
        QCOMPARE(t.db.scalar(QStringLiteral("SELECT group_concat(kaz) FROM Leksika")).toString(), QStringLiteral("су"));
        QCOMPARE(t.words.recordCount(), 1);
        // The failure came in the middle of an insert, and the source must have left that state.
        QCOMPARE(t.words.state(), RowSource::State::Browse);
    }

    void exportedCsvStartsWithTheBomAndReadsBack()
    {
        Tables t;
        // Signs that would start a formula, a word that already begins with an apostrophe, and one
        // with the separator, quotes and a line break.
        const QStringList tricky{QStringLiteral("-лар"), QStringLiteral("=СУММ(A1:A9)"), QStringLiteral("'=уже"),
                                 QStringLiteral("@ат"), QStringLiteral("+7"), QStringLiteral("ақ; \"сары\"\nжасыл")};
        for (const QString &kaz : tricky)
            t.db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, 'слово', 'Қосымшалар')"), {kaz});
        t.db.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Әлия Серікова', '2024-05-17', 20, 'B+')"));
        // A result with nothing filled in has to come out as a row with its number and four empty
        // cells.
        t.db.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (NULL, NULL, NULL, NULL)"));
        t.reopen();

        const QByteArray words = Spreadsheet::Csv::write(Export::words(t.words));
        // Looked for in the bytes, because the text read back does not show it. The split below
        // pays no heed to quotes, which makes the check stricter, as pieces of quoted cells are
        // tested too.
        QVERIFY(words.startsWith("\xEF\xBB\xBF"));
        // No cell starts as a formula would in a spreadsheet program.
        for (const QByteArray &line : words.mid(3).split('\n'))
            for (const QByteArray &cell : line.split(';'))
                QVERIFY2(cell.isEmpty() || !QByteArray("=+-@").contains(cell.front()), cell.constData());
        QStringList back;
        for (const QStringList &row : Spreadsheet::Csv::parse(words, QStringLiteral("w.csv")))
            back << row.join(u'|');
        QStringList expected{QStringLiteral("Казахский|Русский|Раздел")};
        // Nothing of the guard against formulas may be left after reading, and the apostrophe of
        // «'=уже» must not be taken for one.
        for (const QString &kaz : tricky)
            expected << kaz + QStringLiteral("|слово|Қосымшалар");
        QCOMPARE(back, expected);

        // The date is stored as 2024-05-17 and comes out as 17.05.2024, the form that
        // csvDatesFollowTheGrid checks for date columns.
        const QByteArray results = Spreadsheet::Csv::write(Export::results(t.results));
        QCOMPARE(QString::fromUtf8(results), Bom + QStringLiteral("№;ФИО студента;Дата;Кол-во;Оценка\r\n"
                                                                  "1;Әлия Серікова;17.05.2024;20;B+\r\n"
                                                                  "2;;;;\r\n"));
    }

    void exportedWordsImportIntoAnotherDatabaseAsTheyWere()
    {
        Tables from, into;
        // A word with a leading hyphen goes through the guard on the way out and has to lose it on
        // the way in.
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

    // Dates as the grid shows them, which a Russian spreadsheet reads as
    // dates; a time of day only where there is one.
    void csvDatesFollowTheGrid()
    {
        Spreadsheet::Sheet sheet;
        sheet.titles = {QStringLiteral("Дата")};
        sheet.kinds = {Spreadsheet::Kind::Date};
        // One day in three forms: a plain date, a date with the time 00:00, which counts as having
        // no time, and a date with a real time, written with leading zeros as 09:05:07.
        sheet.rows = {{QDate(2024, 3, 12)},
                      {QDateTime(QDate(2024, 3, 12), QTime(0, 0))},
                      {QDateTime(QDate(2024, 3, 12), QTime(9, 5, 7))}};
        QCOMPARE(QString::fromUtf8(Spreadsheet::Csv::write(sheet)),
                 Bom + u"Дата\r\n12.03.2024\r\n12.03.2024\r\n12.03.2024 09:05:07\r\n"_s);
    }

    void otherFormatsAreNotWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("XLS") << u"r.xls"_s;
        QTest::newRow("text") << u"r.txt"_s;
        QTest::newRow("no suffix") << u"r"_s;
    }

    void otherFormatsAreNotWritten()
    {
        QFETCH(QString, name);
        Tables t;
        QTemporaryDir dir;
        const QString failed =
            failureOf([&] { Spreadsheet::writeFile(dir.filePath(name), Export::results(t.results)); });
        // The refusal has to tell the user which formats are possible, not just that this one is
        // not.
        QVERIFY2(failed.contains(u"в форматах CSV, ODS и XLSX"_s) && failed.contains(u".xlsx"_s), qPrintable(failed));
        QVERIFY(!QFile::exists(dir.filePath(name)));
    }

    void writtenFilesAreWellFormedArchives_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("ODS") << u"ods"_s;
        QTest::newRow("XLSX") << u"xlsx"_s;
    }

    // Whole archives that any unzip takes; an ODS with its type first, stored
    // as it is and without extra fields, where readers look for it; an
    // earlier file of the name replaced.
    void writtenFilesAreWellFormedArchives()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"таблица."_s + suffix);
        {
            // The inner block closes this file before the program writes to the same path. The
            // signature check further down then shows that its text is gone.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier file, longer than nothing");
        }
        Spreadsheet::writeFile(path, hostileSheet());
        const QString unzip = QStandardPaths::findExecutable(u"unzip"_s);
        // Where unzip is not installed this check is left out; the header checks below still run.
        // With -t it reads every entry and compares the checksums without unpacking to disk.
        if (!unzip.isEmpty()) {
            QProcess test;
            test.start(unzip, {u"-t"_s, path});
            QVERIFY(test.waitForFinished());
            QVERIFY2(test.exitCode() == 0, test.readAll().constData());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4096);
        QVERIFY(head.startsWith("PK\x03\x04"));
        // Users outside the owner's group must not be able to write to the new file.
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());
        if (suffix != u"ods")
            return;
        // Stored, the name's and the extra field's lengths, then the type itself.
        QCOMPARE(quint8(head[8]) | quint8(head[9]) << 8, 0);
        // The fields are two bytes, low byte first. The name "mimetype" has 8 letters.
        QCOMPARE(quint8(head[26]) | quint8(head[27]) << 8, 8);
        QCOMPARE(quint8(head[28]) | quint8(head[29]) << 8, 0);
        // The fixed part of a zip entry's header takes 30 bytes, then come the name and the extra
        // field. With 8 bytes of name and no extra field the contents start at byte 38, right
        // behind "mimetype".
        QCOMPARE(head.mid(30, 8 + Files::OdsType.size()), "mimetype" + Files::OdsType);
#ifdef PRAKTIKA_LIBZIP
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        QVERIFY(archive);
        QStringList names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
            names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        zip_discard(archive);
        // The exact list in its order: a part added to the written file has to be added here as
        // well.
        QCOMPARE(names, (QStringList{u"mimetype"_s, u"META-INF/manifest.xml"_s, u"styles.xml"_s, u"meta.xml"_s,
                                     u"content.xml"_s}));
#endif
    }

    // The cells of the ODS typed as their columns: numbers as floats, dates
    // as dates, every text a string and no cell a formula, empty ones
    // without a value; a bold header; the column of the longest text the
    // widest.
    void odsCellsAreTypedByTheirColumns()
    {
#ifndef PRAKTIKA_LIBZIP
        QSKIP("built without libzip");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(u"таблица.ods"_s);
        Spreadsheet::Sheet sheet = hostileSheet();
        // Five rows are kept, which with the titles makes the six expected below. The titles and
        // column kinds stay as they are.
        sheet.rows.resize(5);
        Spreadsheet::writeFile(path, sheet);
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        QVERIFY(archive);
        zip_stat_t stat;
        QCOMPARE(zip_stat(archive, "content.xml", 0, &stat), 0);
        // The size is that of the unpacked entry, so one read fills the buffer.
        QByteArray content(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t *entry = zip_fopen(archive, "content.xml", 0);
        QCOMPARE(zip_fread(entry, content.data(), stat.size), zip_int64_t(stat.size));
        zip_fclose(entry);
        zip_discard(archive);

        const QString office = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s;
        const QString table = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s;
        const QString style = u"urn:oasis:names:tc:opendocument:xmlns:style:1.0"_s;
        const QString fo = u"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"_s;
        QXmlStreamReader xml(content);
        // Each row becomes one string of its cells, joined by "|" as type and value; an empty cell
        // leaves nothing between its bars.
        QStringList rows, widths, bold;
        QString name;
        while (!xml.atEnd()) {
            // A syntax error ends the loop too, just like the end of the document, so the reader
            // is asked for errors afterwards.
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            // A copy, needed because readElementText moves the reader past the cell, while the
            // style name is still looked up after that.
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"style")
                name = a.value(style, u"name"_s).toString();
            else if (xml.name() == u"table-column-properties")
                widths << a.value(style, u"column-width"_s).toString();
            else if (xml.name() == u"text-properties" && a.value(fo, u"font-weight"_s) == u"bold")
                bold << name;
            else if (xml.name() == u"table-row")
                rows << QString();
            else if (xml.name() == u"table-cell") {
                QVERIFY(!a.hasAttribute(table, u"formula"_s));
                const QString type = a.value(office, u"value-type"_s).toString();
                QString cell = type;
                if (type == u"float")
                    cell += u':' + a.value(office, u"value"_s).toString();
                else if (type == u"date")
                    cell += u':' + a.value(office, u"date-value"_s).toString();
                else if (type == u"string")
                    cell += u':' + xml.readElementText(QXmlStreamReader::IncludeChildElements);
                // The first row holds the titles. The styles stand before the table in the
                // document, so the list of bold ones is complete by now.
                if (rows.size() == 1)
                    QVERIFY(bold.contains(a.value(table, u"style-name"_s).toString()));
                rows.last() += (rows.last().isEmpty() ? u""_s : u"|"_s) + cell;
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The kind of the column decides, not the look of the value: 0123 keeps its zero as a
        // string, and =2+2 is text. A date carries a time only where it has one.
        QCOMPARE(rows, (QStringList{u"string:Текст|string:Число|string:Дата"_s,
                                    u"string:=2+2|float:4|date:2024-03-12"_s,
                                    u"string:+7 701|float:0|date:2024-03-12T10:15:00"_s,
                                    u"string:@A|float:-5|"_s,
                                    u"string:0123||date:2024-12-31"_s,
                                    u"string:'=2|float:123456789|date:2024-03-12"_s}));
        QCOMPARE(widths.size(), 3);
        // Cuts off the unit, two letters, and leaves the number.
        auto cm = [](const QString &w) { return w.chopped(2).toDouble(); };
        // "Текст" and "+7 701" against "123456789" and "12.03.2024 10:15:00".
        QVERIFY2(cm(widths[0]) < cm(widths[1]) && cm(widths[1]) < cm(widths[2]), qPrintable(widths.join(u' ')));
#endif
    }

    // Where the office cannot be reached, ODS and XLSX are still written;
    // reading them says what is missing and offers CSV.
    void withoutTheOfficeExportWorksAndReadingOffersCsv()
    {
        QTemporaryDir dir, noModule;
        // The options belong to the whole program, so they are saved here and put back by the
        // guard below even when a check returns early. Otherwise the tests after this one would
        // have no office either.
        const office::Options before = office::options();
        office::Options without = before;
        // An existing but empty folder, so the office's module cannot be found there.
        without.moduleFolder = noModule.path();
        office::setOptions(without);
        const auto restore = qScopeGuard([&] { office::setOptions(before); });
        for (const QString &name : {u"таблица.ods"_s, u"таблица.xlsx"_s}) {
            const QString path = dir.filePath(name);
            Spreadsheet::writeFile(path, hostileSheet());
            QVERIFY(QFileInfo(path).size() > 0);
            const QString failed = failureOf([&] { Spreadsheet::readFile(path); });
            QVERIFY2(failed.contains(u"ODS и XLSX не читаются"_s) && failed.contains(u"CSV (UTF-8)"_s),
                     qPrintable(failed));
        }
    }

    // Nothing half-written: a file that cannot be made says why, in Russian,
    // and names itself.
    void aFileThatCannotBeWrittenIsSaidSo_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("CSV") << u"csv"_s;
        QTest::newRow("ODS") << u"ods"_s;
        QTest::newRow("XLSX") << u"xlsx"_s;
    }

    void aFileThatCannotBeWrittenIsSaidSo()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        // The folder in this path does not exist, so the file cannot be created whatever rights
        // the user has.
        const QString path = dir.filePath(u"нет-папки/таблица."_s + suffix);
        const QString failed = failureOf([&] { Spreadsheet::writeFile(path, hostileSheet()); });
        QVERIFY2(failed.startsWith(u"Не удалось записать файл «"_s) && failed.contains(u"таблица."_s + suffix),
                 qPrintable(failed));
        // Neither a temporary file nor the folder itself may have been made along the way.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A sheet's filled size is read from the file before the office reads
    // it, a little at a time: a file that fills more than the program reads
    // is refused with its size, however small the file; what only looks
    // filled (styled empty rows to the sheet's end) is not counted.
    void sheetSizeIsCheckedFirst_data()
    {
        using namespace Files;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents"); // the file itself, unless entries are given
        QTest::addColumn<Files::Entries>("entries");
        // When a file is too large, these are the counts that the message must give.
        QTest::addColumn<qint64>("rows"); // the size said; -1: taken
        QTest::addColumn<qint64>("columns");
        QTest::addColumn<QString>("sheet"); // the sheet the message names
        const Entries none;
        const QByteArray header = odsRow(1, 3, "Казахский");
        QTest::newRow("ODS: one cell over 1,000 columns and 10,000 rows")
            << u"bomb.ods"_s << QByteArray() << ods(odsContent(odsRow(10000, 1000))) << qint64(10000) << qint64(1000) << u"Лист1"_s;
        // The title row and 200,000 more make 200,001, one over the most rows that are taken.
        QTest::newRow("ODS: 200,001 rows") << u"rows.ods"_s << QByteArray()
                                            << ods(odsContent(header + odsRow(200000, 3))) << qint64(200001) << qint64(3) << u"Лист1"_s;
        QByteArray twoSheets = odsContent(header + odsRow(3, 3));
        // The text is put in after the first sheet's closing tag. That sheet is small, so the
        // refusal shows that the check goes on to later sheets.
        twoSheets.replace("</table:table>", "</table:table><table:table table:name=\"Екінші\">" + odsRow(1, 200) +
                                                "</table:table>");
        QTest::newRow("ODS: the second sheet too large") << u"sheets.ods"_s << QByteArray() << ods(twoSheets)
                                                         << qint64(1) << qint64(200) << u"Екінші"_s;
        // One column over the limit of 50 is enough, even with a single row.
        QTest::newRow("ODS: 51 columns") << u"columns.ods"_s << QByteArray() << ods(odsContent(odsRow(1, 51)))
                                         << qint64(1) << qint64(51) << u"Лист1"_s;
        // Both limits are reached at once and not passed, so the file is taken.
        QTest::newRow("ODS: 200,000 rows of 50 columns, the most")
            << u"most.ods"_s << QByteArray() << ods(odsContent(odsRow(200000, 50))) << qint64(-1) << qint64(-1) << QString();
        // 1 + 2 + 1,048,573 makes 1,048,576 rows, but only the first three have contents, so the
        // size is 3 rows by 3 columns.
        QTest::newRow("ODS: styled empty rows to the sheet's end")
            << u"styled.ods"_s << QByteArray()
            << ods(odsContent(header + odsRow(2, 3) + odsRow(1048573, 1024, QByteArray()))) << qint64(-1) << qint64(-1) << QString();
        // A flat file needs no archive, so this row runs in a build without libzip too.
        QTest::newRow("flat ODS: one cell over 1,000 columns and 10,000 rows")
            << u"bomb.fods"_s << flatOds(odsRow(10000, 1000)) << none << qint64(10000) << qint64(1000) << u"Лист1"_s;
        // The row count comes from the row's own number, though the file has just two rows. The
        // three columns come from the first row, so the size is the furthest row by the widest
        // one.
        QTest::newRow("XLSX: one cell in row 1,000,000") << u"far.xlsx"_s << QByteArray()
                                                         << xlsx(xlsxSheet(xlsxRow(1, 3) + xlsxRow(1000000, 1)))
                                                         << qint64(1000000) << qint64(3) << u"Сөздер"_s;
        QTest::newRow("XLSX: 51 columns") << u"wide.xlsx"_s << QByteArray() << xlsx(xlsxSheet(xlsxRow(1, 51)))
                                          << qint64(1) << qint64(51) << u"Сөздер"_s;
        QTest::newRow("XLSX: a small sheet") << u"small.xlsx"_s << QByteArray()
                                             << xlsx(xlsxSheet(xlsxRow(1, 3) + xlsxRow(2, 3))) << qint64(-1) << qint64(-1) << QString();
    }

    void sheetSizeIsCheckedFirst()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(Files::Entries, entries);
        QFETCH(qint64, rows);
        QFETCH(qint64, columns);
        QFETCH(QString, sheet);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!entries.isEmpty()) {
            // The archive cannot be made in this build, so there is nothing to check for this row.
            if (!Files::writeZip(path, entries))
                QSKIP("built without libzip: the office bounds these files");
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        if (rows < 0) {
            // The files that fit are given to the size check alone, since reading them would go on
            // to the office.
            const QString failed = failureOf([&] { Spreadsheet::checkSize(path); });
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            return;
        }
        // Through the program's own way in: refused before any office is asked.
        const QString failed = failureOf([&] { Spreadsheet::readFile(path); });
        // The message groups digits in the Russian way, so 200001 is not found in it as plain
        // digits. The expected numbers are formatted by the same locale.
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        QVERIFY2(failed.contains(name) && failed.contains(u"слишком велика"_s) &&
                     failed.contains(u"на листе «%1»"_s.arg(sheet)) &&
                     failed.contains(u"строк: %1, столбцов: %2"_s.arg(russian.toString(rows), russian.toString(columns))),
                 qPrintable(failed));
    }

    // A file named as an ODS or XLSX that holds something else is said to
    // be none, before the office is asked.
    void aFileThatIsNoSpreadsheetIsSaidSo_data()
    {
        using namespace Files;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<Files::Entries>("entries");
        const Entries none;
        QTest::newRow("a text renamed .xlsx") << u"слова.xlsx"_s << QByteArray("су;вода\n") << none;
        QTest::newRow("a text renamed .ods") << u"слова.ods"_s << QByteArray("су;вода\n") << none;
        // The contents are those of a spreadsheet; only the declared type is a text document's.
        // The type entry alone must be enough for the refusal.
        QTest::newRow("a text document renamed .ods")
            << u"сабақ.ods"_s << QByteArray()
            << ods(odsContent(QByteArray()), "application/vnd.oasis.opendocument.text");
        // A proper zip archive, but with no workbook in it, so the zip signature must not be taken
        // as proof of an XLSX.
        QTest::newRow("a Word document renamed .xlsx")
            << u"сабақ.xlsx"_s << QByteArray()
            << Entries{{"word/document.xml", "<?xml version=\"1.0\"?><document/>"}};
        // The XML is well formed and has the right root; only the body holds a text in place of a
        // spreadsheet.
        QTest::newRow("XML without a sheet named .fods")
            << u"мәтін.fods"_s
            << QByteArray("<?xml version=\"1.0\"?><office:document "
                          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"><office:body>"
                          "<office:text/></office:body></office:document>")
            << none;
    }

    void aFileThatIsNoSpreadsheetIsSaidSo()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(Files::Entries, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (!entries.isEmpty()) {
            if (!Files::writeZip(path, entries))
                QSKIP("built without libzip: the office says what these files are");
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        const QString failed = failureOf([&] { Spreadsheet::readFile(path); });
        // All five files get the same wording, whether they are no archive at all or one of
        // another kind.
        QVERIFY2(failed.contains(name) && failed.contains(u"не является таблицей ODS/XLSX"_s), qPrintable(failed));
    }
};

// No GUI application is needed. The moc output has to follow because the Q_OBJECT class is defined
// in this source file.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
