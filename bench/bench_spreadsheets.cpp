// The teacher's spreadsheets: 10,000 words imported from a CSV file, the
// preview shown (target: under 2 s together), and from an ODS through the
// office where it is installed; the results register of 100,000 hand-ins
// exported to CSV (target: under 2 s), to ODS and to XLSX (targets: each
// within 3x of the CSV, its peak memory under 50 MB above the program's own).
// A small ODS that declares a very large sheet refused before it is read.
#include "benchapp.h"
#include "data/connection.h"
#include "data/errors.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "office/calc.h"
#include "office/office.h"
#include "ui/dialogs/importpreview.h"

#include "verdict.h"

#include <benchmark/benchmark.h>

#ifdef PRAKTIKA_LIBZIP
#include <zip.h>
#endif

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int Words = 10000;
constexpr int Results = 100000;

void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString inFolder(const QString &name)
{
    return QDir(folder().path()).filePath(name);
}

// A database with the schema, filled by fill.
void makeDatabase(const QString &path, const std::function<void(QSqlDatabase)> &fill = {})
{
    const QString name = QStringLiteral("bench-sheets");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            fail(db.lastError().text());
        Schema::create(db);
        if (fill) {
            db.transaction();
            fill(db);
            db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// 10,000 words in 100 topics, as a spreadsheet program writes them.
QString wordsFile()
{
    const QString path = inFolder(QStringLiteral("words.csv"));
    if (QFile::exists(path))
        return path;
    QByteArray csv = "\xEF\xBB\xBFКазахский;Русский;Раздел\r\n";
    for (int i = 0; i < Words; ++i)
        csv += QStringLiteral("сөз %1 қазақша;слово %1 по-русски;Тақырып %2\r\n").arg(i).arg(i % 100).toUtf8();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size())
        fail(QStringLiteral("cannot write %1").arg(path));
    return path;
}

// The program's word table on a fresh copy of an empty database.
struct WordTable
{
    explicit WordTable(const QString &path)
    {
        QFile::remove(path);
        if (!QFile::copy(inFolder(QStringLiteral("empty.db")), path))
            fail(QStringLiteral("cannot copy the empty database"));
        connection.open(path);
        words.setDeclaredFields(TDataModule2::declaredFields(words.objectName()));
        words.setConnectionName(connection.connectionName());
        words.open();
    }
    Connection connection{QStringLiteral("ADOConnection1")};
    RowSource words{QStringLiteral("tblLeksika"), QStringLiteral("Leksika")};
};

// Read, checked, shown to the teacher (laid out and painted), added.
void importWords(benchmark::State &state, const QString &file)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<WordTable>(inFolder(QStringLiteral("import-%1.db").arg(round++)));
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const Import::Preview preview =
            Import::prepare(Import::Kind::Words, Spreadsheet::readFile(file), table->words, file);
        ImportPreview::confirm(nullptr, preview);
        const int added = Import::apply(preview, table->connection, table->words);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (added != Words)
            state.SkipWithError("not every word was added");
    }
}

void BM_ImportWordsCsv(benchmark::State &state)
{
    importWords(state, wordsFile());
}
BENCHMARK(BM_ImportWordsCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same words in an ODS, read through the office; the office's first
// start is not timed.
void BM_ImportWordsOds(benchmark::State &state)
{
    const QString ods = inFolder(QStringLiteral("words.ods"));
    if (!QFile::exists(ods)) {
        const Spreadsheet::Rows rows = Spreadsheet::readFile(wordsFile()).rows;
        Spreadsheet::Sheet sheet;
        sheet.titles = rows.first();
        for (qsizetype i = 0; i < sheet.titles.size(); ++i)
            sheet.kinds << Spreadsheet::Kind::Text;
        for (qsizetype i = 1; i < rows.size(); ++i)
            sheet.rows << QVariantList(rows[i].begin(), rows[i].end());
        Spreadsheet::writeFile(ods, sheet);
    }
    importWords(state, ods);
}

// The register as the teacher's grid holds it, read once.
struct Register
{
    Register()
    {
        const QString path = inFolder(QStringLiteral("results.db"));
        makeDatabase(path, [](QSqlDatabase db) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, 20, ?)"));
            const QDate first(2020, 9, 1);
            for (int i = 0; i < Results; ++i) {
                q.addBindValue(QStringLiteral("Студент Әлиев-%1").arg(i));
                q.addBindValue(first.addDays(i % 1500).toString(Qt::ISODate));
                q.addBindValue(QStringLiteral("B+"));
                if (!q.exec())
                    fail(q.lastError().text());
            }
        });
        connection.open(path);
        results.setDeclaredFields(TDataModule2::declaredFields(results.objectName()));
        results.setConnectionName(connection.connectionName());
        results.open();
        if (results.recordCount() != Results)
            fail(QStringLiteral("the register is not filled"));
    }
    Connection connection{QStringLiteral("ADOConnection1")};
    RowSource results{QStringLiteral("tblResult"), QStringLiteral("Result")};
};

Register &theRegister()
{
    static Register r;
    return r;
}

// A figure of this process's memory from /proc/self/status, in MB:
// "VmHWM" its peak since the last reset, "VmRSS" now.
double memoryMegabytes(const char *figure = "VmHWM:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(figure))
            return line.mid(qsizetype(qstrlen(figure))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

double peakMegabytes()
{
    return memoryMegabytes();
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The register exported; for ODS and XLSX, the peak memory of the export
// above what the program held before it, against its target.
void exportResults(benchmark::State &state, const QString &file, const QString &format = {})
{
    RowSource &results = theRegister().results;
    double growth = 0;
    for (auto _ : state) {
#ifdef __GLIBC__
        // What earlier runs freed goes back to the system first, so that the
        // figure is this export's own and not hidden in a reused heap.
        malloc_trim(0);
#endif
        resetPeak();
        const double before = memoryMegabytes("VmRSS:");
        try {
            Spreadsheet::writeFile(file, Export::results(results));
        } catch (const PraktikaError &e) {
            state.SkipWithError(qPrintable(e.message()));
            return;
        }
        growth = std::max(growth, peakMegabytes() - before);
    }
    if (QFile(file).size() < Results)
        state.SkipWithError("the file is too small");
    state.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["peak_growth_MB"] = growth;
    if (!format.isEmpty())
        Verdicts::record(QStringLiteral("peak memory of the export of 100,000 results to %1 above the program's own")
                             .arg(format),
                         QStringLiteral("%1 MB").arg(growth, 0, 'f', 1), QStringLiteral("under 50 MB"), growth < 50);
}

void BM_ExportResultsCsv(benchmark::State &state)
{
    exportResults(state, inFolder(QStringLiteral("results.csv")));
}
BENCHMARK(BM_ExportResultsCsv)->Unit(benchmark::kMillisecond)->Iterations(5);

// Written by the program itself, no office asked.
void BM_ExportResultsOds(benchmark::State &state)
{
    exportResults(state, inFolder(QStringLiteral("results.ods")), QStringLiteral("ODS"));
}
BENCHMARK(BM_ExportResultsOds)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExportResultsXlsx(benchmark::State &state)
{
    exportResults(state, inFolder(QStringLiteral("results.xlsx")), QStringLiteral("XLSX"));
}
BENCHMARK(BM_ExportResultsXlsx)->Unit(benchmark::kMillisecond)->Iterations(5);

#ifdef PRAKTIKA_LIBZIP

// An ODS of under a kilobyte whose one cell repeats over 1,000 columns and
// 10,000 rows: refused with its size before any office reads it (target:
// within a second and 50 MB; the office took seconds and most of a GB).
void BM_RefuseRepeatedCellOds(benchmark::State &state)
{
    const QString file = inFolder(QStringLiteral("repeated.ods"));
    static const QByteArray type = "application/vnd.oasis.opendocument.spreadsheet";
    static const QByteArray content =
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )"
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
        R"(<table:table table:name="Лист1"><table:table-row table:number-rows-repeated="10000">)"
        R"(<table:table-cell table:number-columns-repeated="1000" office:value-type="string"><text:p>су</text:p>)"
        R"(</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>)"
        R"(</office:document-content>)";
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        fail(QStringLiteral("no zip file %1").arg(file));
    zip_file_add(archive, "mimetype", zip_source_buffer(archive, type.constData(), zip_uint64_t(type.size()), 0), 0);
    zip_file_add(archive, "content.xml", zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0), 0);
    zip_close(archive);

    resetPeak();
    const double before = peakMegabytes();
    for (auto _ : state) {
        try {
            Spreadsheet::readFile(file);
            state.SkipWithError("the file was read");
        } catch (const PraktikaError &e) {
            if (!e.message().contains(QStringLiteral("слишком велика")))
                state.SkipWithError(qPrintable(e.message()));
        }
    }
    state.counters["file_bytes"] = double(QFile(file).size());
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["peak_growth_MB"] = peakMegabytes() - before;
}
BENCHMARK(BM_RefuseRepeatedCellOds)->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char **argv)
{
    drawOffscreenByDefault();
    QApplication app(argc, argv);
    makeDatabase(inFolder(QStringLiteral("empty.db")));
    // The preview laid out and painted, then confirmed.
    ImportPreview::setHook([](ImportPreview &dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        return true;
    });
    QTemporaryDir profile;
    const bool withOffice = office::calc::isAvailable() && !office::officeExecutable().isEmpty();
    if (withOffice) {
        office::Options options;
        options.pipeName = QStringLiteral("praktika-bench-sheets-%1").arg(QCoreApplication::applicationPid());
        options.profileFolder = profile.path();
        options.headless = true;
        office::setOptions(options);
        benchmark::RegisterBenchmark("BM_ImportWordsOds", BM_ImportWordsOds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }

    benchmark::Initialize(&argc, argv);
    TargetReporter reporter({
        {"BM_ImportWordsCsv", QStringLiteral("10,000 words imported from a CSV file, the preview shown"), 2000.0, {}, 0},
        {"BM_ExportResultsCsv", QStringLiteral("100,000 results exported to a CSV file"), 2000.0, {}, 0},
        {"BM_ImportWordsOds", QStringLiteral("10,000 words imported from an ODS file through the office"), 2000.0, {}, 0},
        {"BM_ExportResultsOds", QStringLiteral("100,000 results exported to an ODS file, against the CSV"), 0,
         "BM_ExportResultsCsv", 3.0},
        {"BM_ExportResultsXlsx", QStringLiteral("100,000 results exported to an XLSX file, against the CSV"), 0,
         "BM_ExportResultsCsv", 3.0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ImportPreview::clearHook();
    if (withOffice)
        office::terminateStartedOffice();
    return 0;
}
