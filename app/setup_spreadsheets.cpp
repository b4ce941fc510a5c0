#include "app/setup_spreadsheets.h"

#include "app/setup.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/export.h"
#include "data/import.h"
#include "data/openlock.h"
#include "data/rowsource.h"
#include "data/spreadsheet.h"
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

void importFile(Import::Kind kind, const QString &file, Connection &connection, RowSource &target,
                QTextStream &out)
{
    const Import::Preview preview = Import::prepare(kind, Spreadsheet::readFile(file), target, file);
    QStringList skipped;
    for (const Import::Entry &e : preview.entries)
        if (!e.added())
            skipped << QStringLiteral("  строка %1: %2").arg(e.row).arg(e.problem);
    if (!skipped.isEmpty())
        out << "Не добавлены строки файла «" << shown(file) << "»:\n" << skipped.join(u'\n') << Qt::endl;
    const int added = Import::apply(preview, connection, target);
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
    struct EndOffice
    {
        ~EndOffice() { office::terminateStartedOffice(); }
    } endOffice;

    try {
        const bool changes = !work.importWords.isEmpty() || !work.importQuestions.isEmpty();
        // Never under a program that has the file open, nor one that opens it meanwhile.
        std::optional<OpenLock> alone;
        if (changes)
            alone.emplace(path, OpenLock::Mode::Exclusive);
        if (changes && !work.databaseJustCreated) {
            const QString copy = backUpBeforeChange(path, QStringLiteral("import"));
            if (!copy.isEmpty())
                out << "Копия базы данных перед изменением: «" << shown(copy) << "»." << Qt::endl;
        }
        Connection connection(QStringLiteral("SetupConnection"));
        connection.open(path);
        auto open = [&](const QString &name, const QString &table) {
            auto rs = std::make_unique<RowSource>(name, table);
            rs->setDeclaredFields(TDataModule2::declaredFields(name));
            rs->setConnection(&connection);
            rs->open();
            return rs;
        };
        if (!work.importWords.isEmpty()) {
            auto words = open(QStringLiteral("tblLeksika"), QStringLiteral("Leksika"));
            importFile(Import::Kind::Words, work.importWords, connection, *words, out);
        }
        if (!work.importQuestions.isEmpty()) {
            auto bank = open(QStringLiteral("tblTest"), QStringLiteral("Test"));
            importFile(Import::Kind::Questions, work.importQuestions, connection, *bank, out);
        }
        if (!work.exportResults.isEmpty()) {
            auto results = open(QStringLiteral("tblResult"), QStringLiteral("Result"));
            const Spreadsheet::Sheet sheet = Export::results(*results);
            Spreadsheet::writeFile(work.exportResults, sheet);
            out << "Сохранено результатов: " << sheet.rows.size() << " в «" << shown(work.exportResults) << "»."
                << Qt::endl;
        }
    } catch (const PraktikaError &e) {
        out << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}

} // namespace Setup
