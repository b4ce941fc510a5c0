// XLSX as the program writes it, in the module praktika_sheets, through
// libxlsxwriter in its constant-memory mode: each row goes to the file as
// soon as it is written.
#include "exchange/cells.h"
#include "exchange/sheets_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Spreadsheet {

namespace {

// A line of text fits a column this wide, in Excel's characters; a very
// long one goes on past the widest column's edge.
double columnWidth(int characters)
{
    return std::clamp(characters + 2.0, 8.0, 70.0);
}

// Excel's most characters in a cell.
constexpr qsizetype MostCharacters = 32767;

class Writer
{
public:
    Writer(const Sheet &sheet, const QString &shown) : m_sheet(sheet), m_shown(shown) {}

    // Into the file at path, created anew; the message when it fails.
    QString write(const QString &path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        const QByteArray name = QFile::encodeName(path);
        m_book = workbook_new_opt(name.constData(), &options);
        if (!m_book)
            return failed(QStringLiteral("не хватило памяти"));
        lxw_worksheet *sheet = workbook_add_worksheet(m_book, "Лист1");
        m_bold = workbook_add_format(m_book);
        format_set_bold(m_bold);
        m_date = workbook_add_format(m_book);
        format_set_num_format(m_date, "dd.mm.yyyy");
        m_dateTime = workbook_add_format(m_book);
        format_set_num_format(m_dateTime, "dd.mm.yyyy hh:mm:ss");
        m_wrapped = workbook_add_format(m_book);
        format_set_text_wrap(m_wrapped);

        QString problem;
        const QList<int> widest = Cells::widestTexts(m_sheet);
        for (qsizetype c = 0; c < widest.size() && problem.isEmpty(); ++c)
            problem = check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columnWidth(widest[c] + 1), nullptr));
        for (qsizetype c = 0; c < m_sheet.titles.size() && problem.isEmpty(); ++c)
            problem = text(sheet, 0, c, m_sheet.titles[c], m_bold);
        for (qsizetype r = 0; r < m_sheet.rows.size() && problem.isEmpty(); ++r)
            problem = row(sheet, lxw_row_t(r + 1), m_sheet.rows[r]);
        // Closed in any case: that frees the book and its temporary files.
        const lxw_error closed = workbook_close(m_book);
        m_book = nullptr;
        if (problem.isEmpty() && closed != LXW_NO_ERROR)
            problem = failed(QStringLiteral("папка недоступна для записи или на диске нет места (%1)")
                                 .arg(QString::fromUtf8(lxw_strerror(closed))));
        return problem;
    }

private:
    QString failed(const QString &why) const
    {
        return QStringLiteral("Не удалось записать файл «%1»: %2.").arg(m_shown, why);
    }

    QString check(lxw_error error) const
    {
        if (error == LXW_NO_ERROR)
            return {};
        return failed(QString::fromUtf8(lxw_strerror(error)));
    }

    QString text(lxw_worksheet *sheet, lxw_row_t row, qsizetype column, const QString &value, lxw_format *format)
    {
        if (value.isEmpty())
            return {};
        if (value.size() > MostCharacters)
            return failed(QStringLiteral("в строке %1 таблицы ячейка длиннее %2 знаков, а в XLSX больше не "
                                         "помещается; сохраните таблицу в формате ODS или CSV")
                              .arg(row + 1)
                              .arg(MostCharacters));
        if (!format && value.contains(u'\n'))
            format = m_wrapped;
        return check(worksheet_write_string(sheet, row, lxw_col_t(column), value.toUtf8().constData(), format));
    }

    QString row(lxw_worksheet *sheet, lxw_row_t row, const QVariantList &values)
    {
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant &value = values[c];
            const Kind kind = c < m_sheet.kinds.size() ? m_sheet.kinds[c] : Kind::Text;
            const lxw_col_t column = lxw_col_t(c);
            QString problem;
            switch (Cells::typeOf(value, kind)) {
            case Cells::Type::Empty:
                break;
            case Cells::Type::Number:
                problem = check(worksheet_write_number(sheet, row, column, value.toDouble(), nullptr));
                break;
            case Cells::Type::Date: {
                const QDate d = Cells::dateOf(value);
                lxw_datetime at{d.year(), d.month(), d.day(), 0, 0, 0.0};
                problem = check(worksheet_write_datetime(sheet, row, column, &at, m_date));
                break;
            }
            case Cells::Type::DateTime: {
                const QDateTime dt = value.toDateTime();
                const QDate d = dt.date();
                const QTime t = dt.time();
                lxw_datetime at{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                problem = check(worksheet_write_datetime(sheet, row, column, &at, m_dateTime));
                break;
            }
            case Cells::Type::Text:
                // Written as a string whatever it looks like: never a formula.
                problem = text(sheet, row, c, value.toString(), nullptr);
                break;
            }
            if (!problem.isEmpty())
                return problem;
        }
        return {};
    }

    const Sheet &m_sheet;
    QString m_shown;
    lxw_workbook *m_book = nullptr;
    lxw_format *m_bold = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_wrapped = nullptr;
};

// The rights a file written in place of path gets: those of the file there,
// or what the user's mask leaves of a new file's.
void takeRights(const QString &from, const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat old;
    mode_t mode = 0;
    if (::stat(QFile::encodeName(path).constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(from).constData(), mode);
#else
    Q_UNUSED(from);
    Q_UNUSED(path);
#endif
}

} // namespace

namespace module {

QString writeXlsx(const Sheet &sheet, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Written beside the path first, which an existing file leaves only
    // when the new one is whole.
    QTemporaryFile beside(QFileInfo(path).absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!beside.open())
        return QStringLiteral("Не удалось записать файл «%1»: %2.").arg(shown, beside.errorString());
    beside.close();
    const QString problem = Writer(sheet, shown).write(beside.fileName());
    if (!problem.isEmpty())
        return problem;
    takeRights(beside.fileName(), path);
    if (std::rename(QFile::encodeName(beside.fileName()).constData(), QFile::encodeName(path).constData()) != 0 &&
        !(QFile::remove(path) && QFile::rename(beside.fileName(), path)))
        return QStringLiteral("Не удалось записать файл «%1» на место прежнего: проверьте, что он не открыт в "
                              "другой программе и что папка доступна для записи.")
            .arg(shown);
    beside.setAutoRemove(false);
    return {};
}

} // namespace module

} // namespace Spreadsheet
