/*
 * Carries out the spreadsheet imports and exports of one setup command on a single database file.
 * Input tables are read in full and, where needed, the database is copied before the connection
 * opens. Imports then go in ahead of the exports, so an exported file also contains rows added by
 * the same command. Each import is first prepared as a preview and then applied from it. Reports
 * go to the caller's stream, and a PraktikaError from any step ends the work with code 1.
 */
#include "app/setup_spreadsheets.h"

#include "app/setup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "data/openlock.h"
#include "data/rowsource.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "office/office.h"

#include <QDir>
#include <QTextStream>

#include <memory>
#include <optional>

namespace Setup {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Rows listed one by one; a file that goes wrong everywhere needs no more.
constexpr int ListedRows = 20;

// Picks the Russian word form by the last digits: 1 and 21 take «строка», 2 to 4 and 22 «строки»,
// the rest «строк». The teens are the exception, hence the test on n % 100: 11 and 112 take
// «строк» although they end in 1 and 2.
QString rowsWord(qsizetype n)
{
    if (n % 10 == 1 && n % 100 != 11)
        return QStringLiteral("строка");
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
        return QStringLiteral("строки");
    return QStringLiteral("строк");
}

void importFile(Import::Kind kind, const QString &file, const Spreadsheet::Table &table, Connection &connection,
                RowSource &target, QTextStream &out)
{
    // Decides for each row whether it can be added and why not. A refused row does not stop the
    // others; the refusals are printed before apply() writes the rest.
    const Import::Preview preview = Import::prepare(kind, table, target, file);
    QStringList skipped;
    qsizetype unlisted = 0;
    for (const Import::Entry &e : preview.entries) {
        if (e.added())
            continue;
        // With 25 refused rows, 20 are listed and the last line says that 5 more follow.
        if (skipped.size() < ListedRows)
            skipped << QStringLiteral("  строка %1: %2").arg(e.row).arg(e.problem);
        else
            ++unlisted;
    }
    if (unlisted > 0)
        skipped << QStringLiteral("  …и ещё %1 %2").arg(unlisted).arg(rowsWord(unlisted));
    if (!skipped.isEmpty())
        out << "Не добавлены строки файла «" << shown(file) << "»:\n" << skipped.join(u'\n') << Qt::endl;
    const int added = Import::apply(preview, connection, target);
    // Questions are reported with their range of numbers: a first number of 41 and 3 added give 41
    // to 43. Zero added has its own message, since the range would run backwards, 41 to 40.
    if (kind == Import::Kind::Words)
        out << "Добавлено слов: " << added << " из «" << shown(file) << "»." << Qt::endl;
    else if (added > 0)
        out << "Добавлено вопросов: " << added << " из «" << shown(file) << "», с номерами с " << preview.firstNumber
            << " по " << preview.firstNumber + added - 1 << "." << Qt::endl;
    else
        out << "Добавлено вопросов: 0 из «" << shown(file) << "»." << Qt::endl;
}

} // namespace

int runSpreadsheetWork(const QString &path, const SpreadsheetWork &work, QTextStream &out)
{
    // Calc runs unseen for the command and ends with it, if the command started it.
    office::Options options = office::options();
    if (!options.headless)
        options.headless = true;
    office::setOptions(options);
    // The destructor runs on each way out, also after an error. The object stands outside the try
    // block, so the office ends after the row sources, the connection and the lock are gone.
    struct EndOffice
    {
        ~EndOffice() { office::terminateStartedOffice(); }
    } endOffice;

    try {
        // Only imports write to the database. A command that just exports takes no exclusive lock
        // and makes no copy.
        const bool changes = !work.importWords.isEmpty() || !work.importQuestions.isEmpty();
        // Never under a program that has the file open, nor one that opens it meanwhile.
        std::optional<OpenLock> alone;
        // Taken before the copy and the connection, and released after the connection closes,
        // because alone is declared earlier in the block.
        if (changes)
            alone.emplace(path, OpenLock::Mode::Exclusive);
        // A name no format goes with is refused before anything is done.
        for (const QString &file : {work.exportWords, work.exportQuestions, work.exportResults})
            if (!file.isEmpty())
                Spreadsheet::checkWritableName(file);
        // The files are read first: one that cannot be read changes nothing, not even a copy.
        const Spreadsheet::Table words = work.importWords.isEmpty() ? Spreadsheet::Table()
                                                                    : Spreadsheet::readFile(work.importWords);
        // An empty table just fills the place when there is no import; it is not used, as the file
        // name is tested again below.
        const Spreadsheet::Table questions = work.importQuestions.isEmpty()
                                                 ? Spreadsheet::Table()
                                                 : Spreadsheet::readFile(work.importQuestions);
        // A database made by this same command has no earlier data to keep, so it is not copied.
        if (changes && !work.databaseJustCreated) {
            const QString copy = backUpBeforeChange(path, QStringLiteral("import"));
            if (!copy.isEmpty())
                out << "Копия базы данных перед изменением: «" << shown(copy) << "»." << Qt::endl;
        }
        Connection connection(QStringLiteral("SetupConnection"));
        connection.open(path);
        // The name selects the declared fields and the second argument the database table; the
        // fields are set before open(). The row source holds a pointer to connection, so it must
        // not outlive it. In the exports below, the temporary lives until the whole save()
        // statement ends, so the source stays open while its rows are read.
        auto open = [&](const QString &name, const QString &table) {
            auto rs = std::make_unique<RowSource>(name, table);
            rs->setDeclaredFields(TDataModule2::declaredFields(name));
            rs->setConnection(&connection);
            rs->open();
            return rs;
        };
        // The block closes the word table before the questions are opened.
        if (!work.importWords.isEmpty()) {
            auto target = open(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
            importFile(Import::Kind::Words, work.importWords, words, connection, *target, out);
        }
        if (!work.importQuestions.isEmpty()) {
            auto bank = open(QStringLiteral("tblTest"), QStringLiteral("Test"));
            importFile(Import::Kind::Questions, work.importQuestions, questions, connection, *bank, out);
        }
        // The count in the message is that of the sheet's rows, and it is printed only after
        // writeFile has returned without an error.
        auto save = [&](const QString &file, const Spreadsheet::Sheet &sheet, const char *what) {
            Spreadsheet::writeFile(file, sheet);
            out << "Сохранено " << what << ": " << sheet.rows.size() << " в «" << shown(file) << "»." << Qt::endl;
        };
        if (!work.exportWords.isEmpty())
            save(work.exportWords, Export::words(*open(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"))), "слов");
        if (!work.exportQuestions.isEmpty())
            save(work.exportQuestions, Export::questions(*open(QStringLiteral("tblTest"), QStringLiteral("Test"))),
                 "вопросов");
        if (!work.exportResults.isEmpty())
            save(work.exportResults, Export::results(*open(QStringLiteral("tblResult"), QStringLiteral("Result"))),
                 "результатов");
    } catch (const PraktikaError &e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace Setup
