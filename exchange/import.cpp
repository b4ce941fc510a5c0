/*
 * Checks spreadsheet rows against a table and then adds the ones that pass. One list of expected
 * columns per kind drives the header matching, the messages and the titles the export writes.
 * prepare finds the header, maps each expected column to a column of the file and turns each later
 * non-blank row into an entry with its problems, writing nothing to the table. apply takes that
 * preview and writes the entries without a problem in one transaction. It does not repeat the row
 * checks, so it must be given the same table prepare read.
 */
#include "exchange/import.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/values.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace Import {

namespace {

const QString Kaz = QStringLiteral("kaz"), Rus = QStringLiteral("rus"), Tema = QStringLiteral("tema");
const QString Letter = QStringLiteral("ot");

// One column the import looks for. Positions in the list of these are shared by Preview::columns,
// Entry::values and prepare's cellOf and sizes, so the order set in expectedColumnsOf holds for
// them all.
struct ExpectedColumn
{
    QString name;
    QString title;
    QStringList aliases; // besides the name and the title
    // Without a required column the file is refused; a missing optional one gives an empty value
    // in each row.
    bool required;
};

// The order matters for words: prepare builds its duplicate key from values 0, 1 and 2 as kaz, rus
// and tema. A title changed here also changes what the export writes, so the old one must stay as
// an alias if earlier files are still to be read.
QList<ExpectedColumn> expectedColumnsOf(Kind kind)
{
    if (kind == Kind::Words)
        return {
            {Kaz, QStringLiteral("Казахский"),
             {QStringLiteral("По-казахски"), QStringLiteral("Казахское слово"), QStringLiteral("Қазақша")}, true},
            {Rus, QStringLiteral("Русский"),
             {QStringLiteral("По-русски"), QStringLiteral("Русское слово"), QStringLiteral("Орысша")}, true},
            {Tema, QStringLiteral("Раздел"), {QStringLiteral("Тема"), QStringLiteral("Тақырып")}, true},
        };
    QList<ExpectedColumn> expected{{QStringLiteral("vop"), QStringLiteral("Вопрос"), {QStringLiteral("Текст вопроса")}, true}};
    // Answers by their letter or number; the Cyrillic look-alikes of A, B,
    // C and E are taken too, since a Russian keyboard types those.
    const QStringList latin{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                            QStringLiteral("E")};
    // D has no look-alike, so its place holds an empty string that the loop skips; the places must
    // match those of latin.
    const QStringList cyrillic{QStringLiteral("А"), QStringLiteral("В"), QStringLiteral("С"), QString(),
                               QStringLiteral("Е")};
    for (int k = 1; k <= 5; ++k) {
        const QString &letter = latin[k - 1];
        QStringList aliases{QStringLiteral("Ответ %1").arg(k), QStringLiteral("Вариант %1").arg(k),
                            QStringLiteral("Вариант ") + letter};
        if (!cyrillic[k - 1].isEmpty())
            aliases << QStringLiteral("Ответ ") + cyrillic[k - 1] << QStringLiteral("Вариант ") + cyrillic[k - 1];
        // For k = 2 this is ot2 with the title «Ответ B», also found as «Ответ 2», «Вариант 2»,
        // «Вариант B» and the two forms with a Cyrillic В.
        expected.append({QStringLiteral("ot%1").arg(k), QStringLiteral("Ответ ") + letter, aliases, false});
    }
    expected.append({Letter, QStringLiteral("Правильный ответ"),
                  {QStringLiteral("Верный ответ"), QStringLiteral("Буква правильного ответа")}, true});
    return expected;
}

// Titles compared without letter case, spaces, hyphens, a closing colon,
// and with ё as е.
QString normalized(QString title)
{
    // Folding comes first, so a capital Ё is already ё when it is replaced. Underscores and
    // asterisks are dropped too: «Раздел *» becomes «раздел». Latin and Cyrillic letters stay
    // different, which is why the look-alikes need aliases.
    title = title.toCaseFolded();
    title.replace(u'ё', u'е');
    QString out;
    for (QChar c : title)
        if (!c.isSpace() && c != u'-' && c != u'_' && c != u':' && c != u'*')
            out += c;
    return out;
}

// Returns why a letter is not accepted, or an empty string when it is. Nothing is corrected: a
// lower-case or Cyrillic letter is refused, and the message names the one to type.
QString letterProblem(const QString &letter)
{
    if (letter.isEmpty())
        return QStringLiteral("не указана буква правильного ответа (A, B, C, D или E)");
    static const QString Latin = QStringLiteral("ABCDE");
    if (letter.size() == 1 && Latin.contains(letter))
        return {};
    if (letter.size() == 1 && Latin.contains(letter.toUpper()))
        return QStringLiteral("буква правильного ответа «%1» строчная: нужна заглавная латинская %2")
            .arg(letter, letter.toUpper());
    // The two strings run in parallel: в stands at index 5 of Cyrillic, and index 5 of AsLatin is
    // B.
    static const QString Cyrillic = QStringLiteral("АВСЕавсе"), AsLatin = QStringLiteral("ABCEABCE");
    if (letter.size() == 1 && Cyrillic.contains(letter))
        return QStringLiteral("буква правильного ответа «%1» русская: нужна латинская %2")
            .arg(letter, AsLatin.mid(Cyrillic.indexOf(letter), 1));
    return QStringLiteral("«%1» — не буква ответа: допускаются только латинские A, B, C, D, E").arg(letter);
}

bool blank(const QStringList &row)
{
    return std::all_of(row.cbegin(), row.cend(), [](const QString &cell) { return cell.trimmed().isEmpty(); });
}

QString quotedTitles(const QList<ExpectedColumn> &expected, bool requiredOnly)
{
    QStringList out;
    for (const ExpectedColumn &s : expected)
        if (!requiredOnly || s.required)
            out << QStringLiteral("«%1» (или %2)").arg(s.title, s.name);
    return out.join(QStringLiteral(", "));
}

} // namespace

int Preview::addedCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const Entry &e) { return e.added(); }));
}

int Preview::refusedCount() const
{
    // Duplicates carry a problem text as well, so they are taken out here; added, refused and
    // duplicate then add up to the number of entries.
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const Entry &e) { return !e.added() && !e.duplicate; }));
}

int Preview::duplicateCount() const
{
    return int(std::count_if(entries.cbegin(), entries.cend(), [](const Entry &e) { return e.duplicate; }));
}

QStringList columnsOf(Kind kind)
{
    QStringList out;
    for (const ExpectedColumn &s : expectedColumnsOf(kind))
        out << s.name;
    return out;
}

QStringList titlesOf(Kind kind)
{
    QStringList out;
    for (const ExpectedColumn &s : expectedColumnsOf(kind))
        out << s.title;
    return out;
}

namespace {

// A cell's name as a spreadsheet program shows it: "B5".
QString cellName(int row, int column)
{
    QString letters;
    // Column letters have no zero, hence the minus 1 at each step: column 27, counted from 0,
    // starts as c = 28 and gives B, then c = 1 gives A, so with row 4 the name is AB5.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

} // namespace

Preview prepare(Kind kind, const Spreadsheet::Table &table, RowSource &target, const QString &source)
{
    const Spreadsheet::Rows &rows = table.rows;
    const QList<ExpectedColumn> expected = expectedColumnsOf(kind);
    const QString shown = QDir::toNativeSeparators(source);
    Preview preview;
    preview.kind = kind;
    preview.source = source;
    preview.columns = columnsOf(kind);
    preview.titles = titlesOf(kind);

    qsizetype headerAt = 0;
    while (headerAt < rows.size() && blank(rows[headerAt]))
        ++headerAt;
    if (headerAt == rows.size())
        throw Spreadsheet::FileError(QStringLiteral("Файл «%1» пуст: в нём нет ни заголовка, ни строк.").arg(shown));

    QHash<QString, int> byTitle;
    for (int i = 0; i < expected.size(); ++i) {
        byTitle.insert(normalized(expected[i].name), i);
        byTitle.insert(normalized(expected[i].title), i);
        for (const QString &a : expected[i].aliases)
            byTitle.insert(normalized(a), i);
    }
    QList<int> cellOf(expected.size(), -1); // the file's column of each expected column
    const QStringList &header = rows[headerAt];
    for (int c = 0; c < header.size(); ++c) {
        const QString title = header[c].trimmed();
        if (title.isEmpty())
            continue;
        const auto found = byTitle.constFind(normalized(title));
        if (found == byTitle.cend()) {
            preview.unusedTitles << title;
            continue;
        }
        // Two different spellings of one column also count as twice, for example «Раздел» and
        // «Тема», since either could be the one meant.
        if (cellOf[*found] >= 0)
            throw Spreadsheet::FileError(QStringLiteral("В заголовке файла «%1» столбец «%2» назван дважды: в "
                                                        "столбцах %3 и %4. Оставьте один из них.")
                                             .arg(shown, expected[*found].title)
                                             .arg(cellOf[*found] + 1)
                                             .arg(c + 1));
        cellOf[*found] = c;
    }
    QStringList missing;
    for (int i = 0; i < expected.size(); ++i)
        if (expected[i].required && cellOf[i] < 0)
            missing << QStringLiteral("«%1»").arg(expected[i].title);
    if (!missing.isEmpty())
        throw Spreadsheet::FileError(
            QStringLiteral("В первой строке файла «%1» (строка %2) нет заголовков %3. Первая строка таблицы должна "
                           "называть столбцы: %4; порядок столбцов любой.")
                .arg(shown)
                .arg(headerAt + 1)
                .arg(missing.join(QStringLiteral(", ")), quotedTitles(expected, false)));

    QList<int> sizes;
    for (const ExpectedColumn &s : expected) {
        const int field = target.fieldIndex(s.name);
        if (field < 0)
            throw EngineError(QStringLiteral("В таблице «%1» нет столбца «%2».").arg(target.tableName(), s.name));
        // A size of 0 or less turns off the length check below.
        sizes << target.fields()[field].size;
    }

    // The words there already, by topic.
    QSet<QString> present;
    auto key = [](const QString &kaz, const QString &rus, const QString &tema) {
        // The separator U+001F is a control character, which the checks refuse in the file's
        // values, so it keeps ab + c apart from a + bc.
        return kaz + QChar(0x1F) + rus + QChar(0x1F) + tema;
    };
    if (kind == Kind::Words) {
        const int k = target.fieldIndex(Kaz), r = target.fieldIndex(Rus), t = target.fieldIndex(Tema);
        const int n = target.recordCount();
        present.reserve(n);
        for (int row = 0; row < n; ++row)
            present.insert(key(target.valueAt(row, k).toString(), target.valueAt(row, r).toString(),
                               target.valueAt(row, t).toString()));
    }
    QHash<QString, int> inFile; // key -> the row that adds it
    QHash<int, QList<Spreadsheet::CellError>> failedCells; // by row
    for (const Spreadsheet::CellError &e : table.errors)
        failedCells[e.row] << e;

    for (qsizetype at = headerAt + 1; at < rows.size(); ++at) {
        const QStringList &cells = rows[at];
        if (blank(cells))
            continue;
        Entry entry;
        // Counted from the top of the table, blank rows included: with the header at index 2, the
        // next row has at = 3 and is row 4.
        entry.row = int(at + 1);
        QStringList problems;
        // A value that a formula failed to make is no value: the office's
        // error text would go in as a word.
        for (const Spreadsheet::CellError &e : failedCells.value(int(at)))
            if (cellOf.contains(e.column))
                problems << QStringLiteral("в ячейке %1 ошибка формулы «%2»").arg(cellName(e.row, e.column), e.shown);
        for (int i = 0; i < expected.size(); ++i) {
            // A row may be shorter than the header, and an optional column may be absent; both
            // give a null string, which apply later writes as empty text.
            QString value = cellOf[i] >= 0 && cellOf[i] < cells.size() ? cells[cellOf[i]] : QString();
            // Words and letters are one-line values: spaces around them are
            // an accident of the typing. Question texts stay as written.
            if (kind == Kind::Words || expected[i].name == Letter)
                value = value.trimmed();
            entry.values << value;
            // A character with code 7 at index 2 is reported as U+0007, character 3. The length is
            // looked at only when no such character is found.
            if (const qsizetype bad = Values::firstUnfitCharacter(value); bad >= 0)
                problems << QStringLiteral("недопустимый символ U+%1 в столбце «%2» (знак %3)")
                                .arg(value[bad].unicode(), 4, 16, QLatin1Char('0'))
                                .arg(expected[i].title)
                                .arg(bad + 1);
            else if (sizes[i] > 0 && Values::characterCount(value) > sizes[i])
                problems << QStringLiteral("«%1» длиннее %2 символов (%3)")
                                .arg(expected[i].title)
                                .arg(sizes[i])
                                .arg(Values::characterCount(value));
            // Empty cells are refused for words only; a question's text and answers may be empty,
            // while its letter is checked by letterProblem.
            if (kind == Kind::Words && value.isEmpty())
                problems << QStringLiteral("пустой столбец «%1»").arg(expected[i].title);
            if (expected[i].name == Letter)
                if (const QString p = letterProblem(value); !p.isEmpty())
                    problems << p;
        }
        // Only a row without other problems is compared, exactly and with letter case. Refused
        // rows do not enter inFile, so a later row is not called a repeat of one that was left
        // out.
        if (problems.isEmpty() && kind == Kind::Words) {
            const QString k = key(entry.values[0], entry.values[1], entry.values[2]);
            if (present.contains(k)) {
                entry.duplicate = true;
                problems << QStringLiteral("это слово уже есть в разделе «%1»").arg(entry.values[2]);
            } else if (const auto earlier = inFile.constFind(k); earlier != inFile.cend()) {
                entry.duplicate = true;
                problems << QStringLiteral("повторяет строку %1").arg(*earlier);
            } else {
                inFile.insert(k, entry.row);
            }
        }
        entry.problem = problems.join(QStringLiteral("; "));
        preview.entries << entry;
    }
    if (kind == Kind::Questions) {
        // New questions take N + 1 onwards: that is only right while the
        // bank holds exactly the numbers 1 ... N.
        const int n = target.recordCount(), nom = target.fieldIndex(QStringLiteral("nom"));
        // n numbers that all lie in 1 ... n without a repeat must be exactly 1 ... n, so gaps need
        // no search: with three questions, 1, 2, 4 fails because 4 > 3, and 1, 2, 2 fails at the
        // second 2. Place 0 stays unused.
        std::vector<bool> seen(size_t(n) + 1, false);
        for (int row = 0; row < n; ++row) {
            bool ok = false;
            const qint64 k = target.valueAt(row, nom).toLongLong(&ok);
            if (!ok || k < 1 || k > n || seen[size_t(k)])
                throw EngineError(QStringLiteral("Вопросы не импортированы: номера вопросов в базе данных не идут "
                                                 "подряд от 1 до %1 (у вопроса «%2» номер «%3»), и новые вопросы "
                                                 "повторили бы чей-то номер. Сначала исправьте номера в базе данных.")
                                      .arg(n)
                                      .arg(target.valueAt(row, target.fieldIndex(QStringLiteral("vop"))).toString().left(40))
                                      .arg(target.valueAt(row, nom).toString()));
            seen[size_t(k)] = true;
        }
        // For showing only: apply counts the questions again when it numbers them.
        preview.firstNumber = n + 1;
    }
    return preview;
}

int apply(const Preview &preview, Connection &connection, RowSource &target)
{
    // Refused before the transaction starts, so the user's unsaved record stays as it is, and the
    // cancel further down can only meet a row begun here.
    if (target.state() != RowSource::State::Browse)
        throw EngineError(QStringLiteral("Импорт не выполнен: в таблице «%1» есть несохранённая запись. Сохраните "
                                         "или отмените её и повторите импорт.")
                              .arg(target.tableName()));
    int added = 0;
    try {
        Transaction transaction(connection, {&target});
        // Read once before rows are added and then counted on by hand: with 40 questions there,
        // the new ones get 41, 42 and so on.
        qint64 number = target.recordCount() + 1;
        try {
            for (const Entry &entry : preview.entries) {
                if (!entry.added())
                    continue;
                target.insert();
                // Empty cells as empty texts: a null question text could not be shown.
                for (qsizetype i = 0; i < preview.columns.size(); ++i)
                    target.setValue(preview.columns[i],
                                    entry.values[i].isNull() ? QStringLiteral("") : entry.values[i]);
                // nom is not among preview.columns, so it is set separately; skipped entries use
                // up no number.
                if (preview.kind == Kind::Questions)
                    target.setValue(QStringLiteral("nom"), number++);
                target.post();
                ++added;
            }
        } catch (...) {
            // The refused row is dropped with the rest.
            if (target.state() != RowSource::State::Browse)
                target.cancel();
            // Rethrown while the transaction is still alive: the pending row is cancelled first,
            // then the scope is left without a commit. The exception keeps its type for the outer
            // handler.
            throw;
        }
        transaction.commit();
    } catch (const PraktikaError &e) {
        // The cause's own message follows the file name. Exceptions that are not a PraktikaError
        // pass through unchanged.
        throw EngineError(QStringLiteral("Импорт из «%1» не выполнен, в базе данных ничего не изменено: %2")
                              .arg(QDir::toNativeSeparators(preview.source), e.message()));
    }
    return added;
}

} // namespace Import
