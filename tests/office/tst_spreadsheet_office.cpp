// ODS and XLSX through a real headless LibreOffice Calc: read as the CSV of
// the same rows, and the program's own ODS and XLSX opened by the office and
// read back.
#include "data/connection.h"
#include "data/errors.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "data/rowsource.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "office/calc.h"
#include "office/office.h"
#include "support/sheets.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace {

// An empty result means QFINDTESTDATA did not find the file, so a caller can check the path before
// reading it.
QString fixture(const QString &name)
{
    return QFINDTESTDATA(u"../exchange/spreadsheets/"_s + name);
}

// The cells of the first table of a flat ODS: "type:value" each, the value
// being the typed one (a date, a number) or the text; an empty cell as "",
// the empty rest of a row left out.
QList<QStringList> typedCells(const QString &fods)
{
    QFile file(fods);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<QStringList> rows;
    int tables = 0;
    const QString office = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s;
    const QString table = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The second table's start tag ends the reading, so a further sheet in the document adds
        // no rows.
        if (xml.name() == u"table" && xml.namespaceUri() == table && ++tables > 1)
            break;
        if (xml.name() == u"table-row")
            rows.append(QStringList());
        if (xml.name() != u"table-cell" || rows.isEmpty())
            continue;
        // Taken while the reader still stands on the start tag: readElementText() below moves it
        // on to the end tag, and the formula attribute is looked up after that.
        const QXmlStreamAttributes a = xml.attributes();
        const QString type = a.value(office, u"value-type"_s).toString();
        // A missing attribute converts to 0, which qMax turns into the single cell it stands for.
        const int repeated = qMax(1, a.value(table, u"number-columns-repeated"_s).toInt());
        if (type.isEmpty()) {
            // One repeated empty cell may pad a row out to the sheet's last column. At most 64 of
            // them are kept, enough to hold the place of a gap between filled cells in these
            // narrow tables; those at the end are trimmed below.
            for (int i = 0; i < repeated && i < 64; ++i)
                rows.last() << QString();
            continue;
        }
        // Dates and numbers come from their attributes, not from the text on show, so neither cell
        // format nor language matters: a date displayed as 17.05.2024 still gives
        // "date:2024-05-17". Other types take their text, which lies in child elements of the
        // cell.
        QString value = type == u"date"    ? a.value(office, u"date-value"_s).toString()
                        : type == u"float" ? a.value(office, u"value"_s).toString()
                                           : xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        // The mark makes a formula differ from every expected value: if "=1+1" had been written as
        // a formula instead of a text, the comparison would fail.
        if (a.hasAttribute(table, u"formula"_s))
            value += u" (formula)"_s;
        for (int i = 0; i < repeated; ++i)
            rows.last() << type + u':' + value;
    }
    // Only cells without a type are empty here, since a typed one has at least "type:". A Result
    // row with an empty ocenka therefore ends after four cells, while blanks before a filled cell
    // keep their place.
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    while (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}

// Runs f and returns the message of the PraktikaError it throws, or an empty string when it throws
// nothing. Exceptions of other types pass through to the caller.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const PraktikaError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test calls initTestCase() first, and a QSKIP there leaves out all the tests of the class. A
// function ending in _data supplies the rows for the test of the same name, here one row for each
// file format.
class TestSpreadsheetOffice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!office::calc::isAvailable())
            QSKIP("built without the LibreOffice SDK (install libreoffice-dev and reconfigure)");
        if (office::officeExecutable().isEmpty())
            QSKIP("LibreOffice is not installed (install libreoffice-calc)");
        office::Options options;
        // The process number in the pipe name and the temporary profile keep this office apart
        // from one the user has open and from another run of the tests at the same time.
        options.pipeName = u"praktika-sheets-%1"_s.arg(QCoreApplication::applicationPid());
        options.profileFolder = m_profile.path();
        options.headless = true;
        office::setOptions(options);
    }

    void cleanupTestCase() { office::terminateStartedOffice(); }

    void odsAndXlsxReadAsTheCsvOfTheSameRows_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("ODS") << u"words.ods"_s;
        QTest::newRow("XLSX") << u"words.xlsx"_s;
    }

    void odsAndXlsxReadAsTheCsvOfTheSameRows()
    {
        QFETCH(QString, file);
        const QString path = fixture(file);
        // Stops here if the fixture was not found, before an empty path is handed to the reader.
        QVERIFY(!path.isEmpty());
        // Both formats are held to the same CSV fixture, so they must also agree with each other.
        const Spreadsheet::Rows csv = Spreadsheet::readFile(fixture(u"words_bom_semicolon.csv"_s)).rows;
        QCOMPARE(Spreadsheet::readFile(path).rows, csv);
    }

    void writtenFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("ODS") << u"ods"_s;
        QTest::newRow("XLSX") << u"xlsx"_s;
    }

    // What the office shows of a written file, as its CSV, is the program's
    // own CSV of the same rows, cell for cell.
    void writtenFilesReadBackAsTheProgramsCsv_data() { writtenFiles_data(); }
    void writtenFilesReadBackAsTheProgramsCsv()
    {
        QFETCH(QString, suffix);
        const Spreadsheet::Sheet sheet = hostileSheet();
        QTemporaryDir dir;
        // The Cyrillic name also takes a path with non-ASCII characters through writing and
        // reading.
        const QString path = dir.filePath(u"таблица."_s + suffix);
        Spreadsheet::writeFile(path, sheet);
        // The expected rows are written as CSV and parsed again, not taken from the sheet, so both
        // sides have become plain text by way of a file format before they are compared.
        const Spreadsheet::Rows csv = Spreadsheet::Csv::parse(Spreadsheet::Csv::write(sheet), u"таблица.csv"_s);
        const Spreadsheet::Rows back = Spreadsheet::readFile(path).rows;
        // The sizes must match before the loop indexes back with the row numbers of csv. Comparing
        // row by row then makes a failure show the row concerned.
        QCOMPARE(back.size(), csv.size());
        for (qsizetype r = 0; r < csv.size(); ++r)
            QCOMPARE(back[r], csv[r]);
    }

    // Written words go into another database as they were.
    void writtenWordsImportAsTheyWere_data() { writtenFiles_data(); }
    void writtenWordsImportAsTheyWere()
    {
        QFETCH(QString, suffix);
        TestDatabase from, into;
        // The words include "-дар" and "=су", which a spreadsheet could take for the start of a
        // formula, and a text holding both a semicolon and quotes.
        from.exec(u"INSERT INTO Leksika (kaz, rus, tema) VALUES ('-дар', 'окончание мн. ч.', 'Грамматика')"_s);
        from.exec(u"INSERT INTO Leksika (kaz, rus, tema) VALUES ('үй', 'дом', 'Үй')"_s);
        from.exec(u"INSERT INTO Leksika (kaz, rus, tema) VALUES ('=су', 'вода; \"су\"', 'Табиғат')"_s);
        Connection fromConnection(u"from"_s), intoConnection(u"ADOConnection1"_s);
        fromConnection.open(from.path());
        intoConnection.open(into.path());
        auto open = [](RowSource &rs, Connection &c) {
            // The declared fields are looked up by object name, so both row sources below carry
            // the name tblLeksika although they read different databases.
            rs.setDeclaredFields(TDataModule2::declaredFields(rs.objectName()));
            rs.setConnectionName(c.connectionName());
            rs.open();
        };
        // Object name and table are the same for both; the connection name given in open() is what
        // ties each one to its database.
        RowSource source(u"tblLeksika"_s, u"Leksika"_s), target(u"tblLeksika"_s, u"Leksika"_s);
        open(source, fromConnection);
        open(target, intoConnection);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"сөздер."_s + suffix);
        Spreadsheet::writeFile(file, Export::words(source));
        const Import::Preview p = Import::prepare(Import::Kind::Words, Spreadsheet::readFile(file), target, file);
        // All three words must go in: one refused or passed over on the way would lower the count.
        QCOMPARE(Import::apply(p, intoConnection, target), 3);
        // Joins the whole table into one string, such as "-дар/окончание мн. ч./Грамматика" for
        // the first word, so a single comparison catches a missing, added or altered row.
        const QString all = u"SELECT group_concat(kaz || '/' || rus || '/' || tema, ';') FROM Leksika"_s;
        QCOMPARE(into.scalar(all).toString(), from.scalar(all).toString());
    }

    void exportedFilesOpenInTheOfficeTyped_data() { writtenFiles_data(); }
    void exportedFilesOpenInTheOfficeTyped()
    {
        QFETCH(QString, suffix);
        TestDatabase db;
        db.exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Әлия Серікова', '2024-05-17', 20, 'B+')"_s);
        db.exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('=1+1', '2024-05-20', 20, '-A')"_s);
        // Texts that Calc would take for numbers, dates or formulas if typed
        // in; a time of day; empty fields.
        db.exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('+7 701', '2024-05-21 10:30:00', 19, '@A')"_s);
        // The doubled quote is SQL escaping: the stored text is '=2 with one leading apostrophe.
        // Calc takes an apostrophe typed in front as a sign for text, so the test checks that this
        // one survives as part of the value.
        db.exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('0123', NULL, NULL, '''=2')"_s);
        db.exec(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES ('2024-05-17', '2024-05-22', 5, '')"_s);
        Connection connection(u"ADOConnection1"_s);
        connection.open(db.path());
        RowSource results(u"tblResult"_s, u"Result"_s);
        results.setDeclaredFields(TDataModule2::declaredFields(results.objectName()));
        results.setConnectionName(connection.connectionName());
        results.open();

        QTemporaryDir dir;
        const QString written = dir.filePath(u"журнал."_s + suffix);
        Spreadsheet::writeFile(written, Export::results(results));
        const QString fods = dir.filePath(u"журнал.fods"_s);
        // Flat ODS is a single uncompressed XML file, so typedCells() can read the cell types
        // straight from it, whichever format was written.
        office::calc::toFlatOds(written, fods);
        // Numbers as numbers, dates as dates, a text that looks like a formula as text.
        QCOMPARE(typedCells(fods),
                 (QList<QStringList>{
                     {u"string:№"_s, u"string:ФИО студента"_s, u"string:Дата"_s, u"string:Кол-во"_s, u"string:Оценка"_s},
                     {u"float:1"_s, u"string:Әлия Серікова"_s, u"date:2024-05-17"_s, u"float:20"_s, u"string:B+"_s},
                     {u"float:2"_s, u"string:=1+1"_s, u"date:2024-05-20"_s, u"float:20"_s, u"string:-A"_s},
                     {u"float:3"_s, u"string:+7 701"_s, u"date:2024-05-21T10:30:00"_s, u"float:19"_s, u"string:@A"_s},
                     {u"float:4"_s, u"string:0123"_s, QString(), QString(), u"string:'=2"_s},
                     {u"float:5"_s, u"string:2024-05-17"_s, u"date:2024-05-22"_s, u"float:5"_s},
                 }));
        // Shown as the grid shows them.
        const Spreadsheet::Rows back = Spreadsheet::readFile(written).rows;
        // The header and the five records.
        QCOMPARE(back.size(), 6);
        QCOMPARE(back[1], (QStringList{u"1"_s, u"Әлия Серікова"_s, u"17.05.2024"_s, u"20"_s, u"B+"_s}));
        // Row 0 is the header, so back[3] is the third record; mid(1, 2) takes its name and date.
        // The time of day is shown here, unlike in row 1, whose date has none.
        QCOMPARE(back[3].mid(1, 2), (QStringList{u"+7 701"_s, u"21.05.2024 10:30:00"_s}));
    }

    void aFileThatIsNoSpreadsheetIsSaidSo()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"сломанный.xlsx"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("PK\x03\x04 not really a workbook", 30));
        file.close();
        // If the file were read without a PraktikaError, the message would be empty and the check
        // below would fail.
        const QString failed = failureOf([&] { Spreadsheet::readFile(path); });
        QVERIFY2(failed.contains(u"сломанный.xlsx"_s) && failed.contains(u"не прочитан"_s), qPrintable(failed));
    }

    // Cells whose formulas failed hold the office's error text, in the
    // office's language: their rows are refused with the cell and the text,
    // and the other rows go in. An error in a column the import does not
    // take stops nothing.
    void cellsWithErrorsAreRefusedWithTheirRow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"қателер.fods"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        auto text = [](const char *t) {
            return "<table:table-cell office:value-type=\"string\"><text:p>" + QByteArray(t) + "</text:p></table:table-cell>";
        };
        // The cell has a formula but no stored value, so its error has to come from the office's
        // own calculation.
        auto formula = [](const char *f) { return "<table:table-cell table:formula=\"of:" + QByteArray(f) + "\"/>"; };
        auto row = [](const QByteArray &cells) { return "<table:table-row>" + cells + "</table:table-row>"; };
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?><office:document )"
                   R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                   R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                   R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" )"
                   R"(office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>)"
                   R"(<table:table table:name="Сөздер">)" +
                   row(text("Казахский") + text("Русский") + text("Раздел") + text("Заметка")) +
                   row(text("су") + formula("=1/0") + text("Табиғат")) +
                   row(formula("=NA()") + text("гора") + text("Табиғат")) +
                   row(text("тау") + text("гора") + text("Табиғат") + formula("=FOO()")) +
                   row(text("от") + text("огонь") + formula("=[.Z99999999]")) +
                   "</table:table></office:spreadsheet></office:body></office:document>");
        file.close();

        const Spreadsheet::Table table = Spreadsheet::readFile(path);
        // One error for each formula, in cells B2, A3, D4 and C5. D4 lies under "Заметка", a
        // column the import does not take, so four errors lead to only three refused rows.
        QCOMPARE(table.errors.size(), 4);
        TestDatabase db;
        Connection connection(u"ADOConnection1"_s);
        connection.open(db.path());
        RowSource words(u"tblLeksika"_s, u"Leksika"_s);
        words.setDeclaredFields(TDataModule2::declaredFields(words.objectName()));
        words.setConnectionName(connection.connectionName());
        words.open();
        const Import::Preview preview = Import::prepare(Import::Kind::Words, table, words, path);
        QStringList refused, added;
        for (const Import::Entry &e : preview.entries)
            (e.added() ? added : refused) << (e.added() ? e.values.join(u'|') : u"%1: %2"_s.arg(e.row).arg(e.problem));
        QCOMPARE(added, QStringList{u"тау|гора|Табиғат"_s});
        // Must hold before refused[0] to refused[2] are indexed below.
        QCOMPARE(refused.size(), 3);
        for (const QString &r : refused)
            QVERIFY2(r.contains(u"ошибка формулы «"_s), qPrintable(refused.join(u'\n')));
        QVERIFY2(refused[0].startsWith(u"2: в ячейке B2 "_s) && refused[1].startsWith(u"3: в ячейке A3 "_s) &&
                     refused[2].startsWith(u"5: в ячейке C5 "_s),
                 qPrintable(refused.join(u'\n')));
        // The office's own texts, whatever its language: not the words of the file.
        for (const Spreadsheet::CellError &e : table.errors)
            QCOMPARE(table.rows[e.row].value(e.column), e.shown);
    }

private:
    // Removed with the test object, after cleanupTestCase() has ended the office that uses it.
    QTemporaryDir m_profile;
};

// A QCoreApplication is enough, as the tests show no window and the office runs headless.
QTEST_GUILESS_MAIN(TestSpreadsheetOffice)
#include "tst_spreadsheet_office.moc"
