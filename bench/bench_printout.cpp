// The print-out of a long topic into a headless office of the benchmark's own.
#include "data/rowsource.h"
#include "data/schema.h"
#include "office/office.h"
#include "office/office_uno.h"
#include "ui/main/printout.h"

#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace com::sun::star;

namespace {

constexpr int WordCount = 1000;
const QString Topic = QStringLiteral("Үлкен тақырып");

void closeAllDocuments()
{
    const auto desktop = office::uno::connectDesktop(office::effectiveOptions(), false);
    const auto e = desktop->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
        const css::uno::Reference<util::XCloseable> c(e->nextElement(), css::uno::UNO_QUERY);
        if (c.is())
            c->close(true);
    }
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<RowSource> words;

    Fixture()
    {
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
            q.bindValue(2, i < WordCount ? Topic : QStringLiteral("Басқа"));
            q.exec();
        }
        db.commit();
        words = std::make_unique<RowSource>(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
        words->setConnectionName(QStringLiteral("bench"));
        words->open();
        words->setFilter(QStringLiteral("tema='") + Topic + QLatin1Char('\''));
        words->setFiltered(true);
    }
};

Fixture *fixture = nullptr;

// From the click to the last line typed, the office already running.
void BM_PrintOut1000Words(benchmark::State &state)
{
    const int layout = int(state.range(0));
    for (auto _ : state) {
        PrintWordList(Topic, *fixture->words, [layout] { return layout; });
        state.PauseTiming();
        closeAllDocuments();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * WordCount);
}
BENCHMARK(BM_PrintOut1000Words)
    ->ArgName("layout")
    ->Arg(0)
    ->Arg(2)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!office::isAvailable() || office::officeExecutable().isEmpty()) {
        fprintf(stderr, "LibreOffice or the praktika_office module beside the benchmark is not available: "
                        "nothing to measure\n");
        return 0;
    }
    QTemporaryDir profile;
    office::Options options;
    options.pipeName = QStringLiteral("praktika-bench-%1").arg(QCoreApplication::applicationPid());
    options.profileFolder = profile.path();
    options.headless = true;
    office::setOptions(options);
    int rc = 0;
    try {
        office::createApplication(); // the office started once, outside the measure
        Fixture f;
        fixture = &f;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        fixture = nullptr;
    } catch (const office::OfficeError &e) {
        fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    office::terminateStartedOffice();
    return rc;
}
