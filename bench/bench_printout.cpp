// The print-out of a 1,000-word topic into a headless office of the
// benchmark's own, already running, in each layout: from the click to the
// last line in the document (target: under 1 s, and within 3x of the bare
// job). The bare job, timed beside it iteration by iteration, makes the same
// new document and types the print-out's text in one insertString, without
// any look or language.
#include "data/rowsource.h"
#include "data/schema.h"
#include "office/office.h"
#include "office/office_uno.h"
#include "ui/main/printout.h"

#include "verdict.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// The words under Topic; the fixture adds 200 more under another topic.
constexpr int WordCount = 1000;
constexpr double TargetMs = 1000;
constexpr double TargetRatio = 3.0;
const QString Topic = QStringLiteral("Үлкен тақырып");

// Closes whatever the office has open, not just the last print-out, so it suits only an office
// that the benchmark has to itself.
void closeAllDocuments()
{
    const auto desktop = office::uno::connectDesktop(office::effectiveOptions(), false);
    const auto e = desktop->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
        // UNO_QUERY gives an empty reference for a component that cannot be closed this way, where
        // UNO_QUERY_THROW would throw; hence the is() test.
        const Reference<util::XCloseable> c(e->nextElement(), css::uno::UNO_QUERY);
        if (c.is())
            c->close(true);
    }
}

struct Fixture
{
    // Declared before words, so the row source is destroyed before the folder with the database is
    // removed.
    QTemporaryDir dir;
    std::unique_ptr<RowSource> words;

    Fixture()
    {
        // The connection stays registered as "bench" after db goes out of scope, and the row
        // source finds it by that name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("praktika.db")));
        db.open();
        Schema::create(db);
        db.transaction();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES (?, ?, ?)"));
        for (int i = 0; i < WordCount + 200; ++i) {
            q.bindValue(0, QStringLiteral("сөз-%1 қазақша").arg(i));
            q.bindValue(1, QStringLiteral("слово-%1 по-русски").arg(i));
            // Rows 0 to 999 get Topic and rows 1000 to 1199 another one, so the filter below has
            // rows to leave out.
            q.bindValue(2, i < WordCount ? Topic : QStringLiteral("Басқа"));
            q.exec();
        }
        db.commit();
        words = std::make_unique<RowSource>(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        words->setConnectionName(QStringLiteral("bench"));
        words->open();
        // Topic goes into the expression between single quotes unescaped, which holds as long as
        // it contains no quote itself.
        words->setFilter(QStringLiteral("tema='") + Topic + QLatin1Char('\''));
        words->setFiltered(true);
    }

    // The text the print-out types in a layout, its paragraph ends as CR.
    QString text(int layout) const
    {
        QString out = QStringLiteral("Тема: ") + Topic + QStringLiteral("\r\r");
        for (int row = 0; row < words->recordCount(); ++row) {
            const QString kaz = words->valueAt(row, words->fieldIndex(QStringLiteral("kaz"))).toString();
            const QString rus = words->valueAt(row, words->fieldIndex(QStringLiteral("rus"))).toString();
            // Row 0 gives "слово-0 по-русски - " in layout 0, "сөз-0 қазақша - " in layout 1 and
            // "сөз-0 қазақша - слово-0 по-русски" in layout 2. Layout -1 matches no branch, so
            // each of its rows is an empty line.
            if (layout == 0)
                out += rus + QStringLiteral(" - ");
            else if (layout == 1)
                out += kaz + QStringLiteral(" - ");
            else if (layout == 2)
                out += kaz + QStringLiteral(" - ") + rus;
            out += QLatin1Char('\r');
        }
        return out;
    }
};

// Points at the Fixture inside main's try block. The benchmarks are registered before main runs,
// so they reach it through this pointer, which must be set before they start.
Fixture *fixture = nullptr;

// The bare job: a new document as the program makes one, the text in one call.
void bareInsertString(const Reference<frame::XDesktop2> &desktop, const rtl::OUString &text)
{
    css::uno::Sequence<beans::PropertyValue> properties(1);
    // Hidden is set to false, so the document gets a visible window as far as the office shows
    // any.
    properties.getArray()[0].Name = rtl::OUString("Hidden");
    properties.getArray()[0].Value <<= false;
    // Each call opens a fresh Writer document in a new frame; the query throws if the result is
    // not a text document. The caller has to close it.
    const Reference<text::XTextDocument> document(
        desktop->loadComponentFromURL(rtl::OUString("private:factory/swriter"), rtl::OUString("_blank"), 0,
                                      properties),
        UNO_QUERY_THROW);
    const Reference<text::XText> body = document->getText();
    // False means that the text is inserted at the end position and replaces nothing.
    body->insertString(body->getEnd(), text, false);
}

// Takes a copy, so sorting leaves the caller's list in its order of measurement. Five values give
// the third smallest, an even count the upper of the middle two, an empty list 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

QString layoutName(int layout)
{
    switch (layout) {
    case 0:
        return QStringLiteral("«русский»");
    case 1:
        return QStringLiteral("«казахский»");
    case 2:
        return QStringLiteral("«оба»");
    default:
        return QStringLiteral("none chosen");
    }
}

// From the click to the last line typed, the office already running; the
// bare job right after, on the same office.
void BM_PrintOut1000Words(benchmark::State &state)
{
    const int layout = int(state.range(0));
    // The text is put together before the loop, so the bare job's time holds only the new document
    // and the insertion.
    const rtl::OUString text = office::uno::toUno(fixture->text(layout));
    const auto desktop = office::uno::connectDesktop(office::effectiveOptions(), false);
    std::vector<double> program, bare;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The callback answers with the layout under test; -1 stands for no layout chosen.
        PrintWordList(Topic, *fixture->words, [layout] { return layout; });
        program.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The list holds milliseconds and the library wants seconds: 850 ms is passed as 0.85.
        // Only the program's time is reported this way, the bare job's appears in the counters.
        state.SetIterationTime(program.back() / 1e3);
        // Closing falls outside both timers, and each job starts without the documents of the one
        // before.
        closeAllDocuments();

        timer.restart();
        bareInsertString(desktop, text);
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        closeAllDocuments();
    }
    // Medians keep one slow run out of five from deciding the verdict.
    const double p = median(program), b = median(bare);
    state.counters["program_ms"] = p;
    state.counters["bare_ms"] = b;
    state.counters["ratio"] = p / b;
    // Both conditions must hold: 900 ms against a bare 250 ms is under a second but fails at a
    // ratio of 3.6, while a ratio of exactly 3 passes.
    Verdicts::record(QStringLiteral("print-out of %1 words, layout %2").arg(WordCount).arg(layoutName(layout)),
                     QStringLiteral("%1, bare insertString %2, ratio %3")
                         .arg(millis(p), millis(b))
                         .arg(p / b, 0, 'f', 2),
                     QStringLiteral("under %1 s and within %2x of the bare job").arg(TargetMs / 1000).arg(TargetRatio),
                     p < TargetMs && p <= TargetRatio * b);
}
// With a fixed number of iterations the library need not call the function repeatedly to find one,
// so each layout records one verdict. Manual time keeps the bare job and the closing out of the
// reported figure.
BENCHMARK(BM_PrintOut1000Words)
    ->ArgName("layout")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without an office the run ends with 0, so a computer that lacks one does not count as a
    // failure.
    if (!office::isAvailable() || office::officeExecutable().isEmpty()) {
        fprintf(stderr, "LibreOffice or the praktika_office module beside the benchmark is not available: "
                        "nothing to measure\n");
        return 0;
    }
    // Lives outside the try block, so the profile folder is still there when the office is ended
    // below.
    QTemporaryDir profile;
    office::Options options;
    // The process number in the pipe name keeps two runs at the same time from meeting in one
    // office.
    options.pipeName = QStringLiteral("praktika-bench-%1").arg(QCoreApplication::applicationPid());
    options.profileFolder = profile.path();
    options.headless = true;
    // Set before the office is started; the benchmarks later connect through effectiveOptions().
    office::setOptions(options);
    int rc = 0;
    try {
        office::createApplication(); // the office started once, outside the measure
        Fixture f;
        fixture = &f;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        Verdicts::print();
        fixture = nullptr;
    } catch (const office::OfficeError &e) {
        fprintf(stderr, "%s\n", e.what());
        rc = 1;
    } catch (const css::uno::Exception &e) {
        // UNO exceptions do not derive from std::exception and carry their text in Message, so
        // they need a handler of their own.
        fprintf(stderr, "%s\n", qPrintable(office::uno::fromUno(e.Message)));
        rc = 1;
    }
    // Reached after success and after either caught error, so a failed run also asks its office to
    // end.
    office::terminateStartedOffice();
    return rc;
}
