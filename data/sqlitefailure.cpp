/*
 * Turns SQLite result codes into Russian sentences for the user. A QSqlError is reduced to a
 * number by code() and to the engine's own words by detail(); reason() looks the number up, first
 * as an extended code and then as its primary one, and advice() adds a hint where trying again can
 * help. why() joins these into sentences, and text() puts the failed step in front. The tables
 * hold fragments that begin in lower case and lack the final full stop, because why() and text()
 * supply the punctuation and the capital.
 */
#include "data/sqlitefailure.h"

namespace SqliteFailure {

namespace {

// These texts are named constants so that codes from different groups can share one wording:
// Damaged, for example, serves both a primary code and two extended I/O codes.
const QString Damaged = QStringLiteral("файл базы данных повреждён");
const QString ReadFailed = QStringLiteral("не удалось прочитать файл базы данных: диск неисправен или отключён, "
                                          "или сетевая папка недоступна");
const QString WriteFailed = QStringLiteral("не удалось записать файл базы данных: диск неисправен или отключён, "
                                           "или сетевая папка недоступна");
const QString NoLocks = QStringLiteral("не удалось заблокировать файл базы данных для записи: папка, в которой он "
                                       "лежит (например, сетевая), не поддерживает блокировку файлов");
const QString NoTempFolder = QStringLiteral("нет папки для временных файлов, которые нужны базе данных, или в неё "
                                            "нельзя писать");
const QString Unique = QStringLiteral("в таблице уже есть запись с таким значением, а оно должно быть единственным");
const QString WrongType = QStringLiteral("значение не того типа, который хранит столбец таблицы");
const QString Internal = QStringLiteral("внутренняя ошибка при работе с базой данных");

// The extended codes first: where one is not listed, its primary code speaks.
QString extendedReason(int code)
{
    // An extended code carries its primary code in the low byte: 261 is 256 + 5, a kind of
    // SQLITE_BUSY (5). A case is needed only where the primary text would be too vague or would
    // mislead.
    switch (code) {
    case 261: // SQLITE_BUSY_RECOVERY
        return QStringLiteral("база данных занята: другая программа восстанавливает её после сбоя");
    case 517: // SQLITE_BUSY_SNAPSHOT
        return QStringLiteral("другая программа изменила базу данных, пока эта её читала");
    case 264: // SQLITE_READONLY_RECOVERY
        return QStringLiteral("базу данных нужно восстановить после сбоя, а этому пользователю нельзя изменять её файл");
    case 520: // SQLITE_READONLY_CANTLOCK
    case 1288: // SQLITE_READONLY_CANTINIT
        return QStringLiteral("файл общей памяти базы данных (рядом с ней, с окончанием «-shm») доступен только "
                              "для чтения");
    // This text and the next hold a whole second sentence of instructions. It too ends without a
    // full stop, which why() adds.
    case 776: // SQLITE_READONLY_ROLLBACK
        return QStringLiteral("после сбоя рядом с базой данных остался журнал незавершённых изменений, а этому "
                              "пользователю нельзя изменять её файл. Запустите программу один раз пользователем, "
                              "которому можно изменять базу данных: незавершённые изменения будут отменены");
    case ReadOnlyDbMoved:
        return QStringLiteral("файл базы данных переместили, заменили или удалили, пока программа с ним работала. "
                              "Перезапустите программу, чтобы она открыла базу данных заново");
    case ReadOnlyDirectory:
        return QStringLiteral("этому пользователю нельзя писать в папку базы данных, а при изменении базы данных "
                              "рядом с ней создаётся временный файл журнала");
    case 266: // SQLITE_IOERR_READ
        return ReadFailed;
    // Kept apart from the plain read error: the disk did answer, but the file ended too early, so
    // checking the drive or the network would not help.
    case 522: // SQLITE_IOERR_SHORT_READ
        return QStringLiteral("файл базы данных короче, чем должен быть: он обрезан или повреждён");
    case 778: // SQLITE_IOERR_WRITE
    case 1034: // SQLITE_IOERR_FSYNC
    case 1290: // SQLITE_IOERR_DIR_FSYNC
    case 1546: // SQLITE_IOERR_TRUNCATE
        return WriteFailed;
    case 2314: // SQLITE_IOERR_RDLOCK
    case 2058: // SQLITE_IOERR_UNLOCK
    case 3594: // SQLITE_IOERR_CHECKRESERVEDLOCK
    case 3850: // SQLITE_IOERR_LOCK
        return NoLocks;
    case 3338: // SQLITE_IOERR_ACCESS
        return QStringLiteral("нет доступа к файлу базы данных или к файлам рядом с ней");
    // The low byte of 3082 is 10, SQLITE_IOERR, so without this case a lack of memory would be
    // blamed on a faulty disk.
    case 3082: // SQLITE_IOERR_NOMEM
        return QStringLiteral("программе не хватило памяти");
    // One cause under two primary codes: 6410 is 25 * 256 + 10 (I/O error), 270 is 256 + 14
    // (cannot open).
    case 6410: // SQLITE_IOERR_GETTEMPPATH
    case 270: // SQLITE_CANTOPEN_NOTEMPDIR
        return NoTempFolder;
    // Also I/O errors by their low byte, but what they report is bad content, hence the text for a
    // damaged file.
    case 8202: // SQLITE_IOERR_DATA
    case 8458: // SQLITE_IOERR_CORRUPTFS
        return Damaged;
    case CantOpenIsDir:
        return QStringLiteral("указана папка, а не файл базы данных");
    case 782: // SQLITE_CANTOPEN_FULLPATH
        return QStringLiteral("не удалось определить полный путь к файлу базы данных");
    case 1550: // SQLITE_CANTOPEN_SYMLINK
        return QStringLiteral("путь к файлу базы данных — символическая ссылка, а через неё база данных не "
                              "открывается");
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
        return Unique;
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
        return QStringLiteral("не заполнено поле, без которого таблица не принимает запись");
    case 275: // SQLITE_CONSTRAINT_CHECK
        return QStringLiteral("значение не проходит проверку, которую требует таблица");
    // The code does not tell which side failed, a missing parent row or children that still refer
    // to this one, so the text names both.
    case 787: // SQLITE_CONSTRAINT_FOREIGNKEY
        return QStringLiteral("запись ссылается на запись другой таблицы, которой нет, или на неё ссылаются другие "
                              "записи");
    case 1811: // SQLITE_CONSTRAINT_TRIGGER
        return QStringLiteral("таблица не принимает такое изменение");
    case 3091: // SQLITE_CONSTRAINT_DATATYPE
        return WrongType;
    // Empty means "not listed" and makes reason() fall back. 4106 (SQLITE_IOERR_CLOSE, 16 * 256 +
    // 10), for instance, ends up with the general I/O text.
    default:
        return {};
    }
}

// Takes a code already reduced by primary(); an extended number such as 261 would match nothing
// here.
QString primaryReason(int code)
{
    switch (code) {
    case Error:
        return QStringLiteral("база данных не выполнила запрос программы: возможно, её таблицы не такие, каких "
                              "ждёт эта версия программы");
    case Perm:
        return QStringLiteral("система не дала программе нужного доступа к файлу базы данных");
    case 4: // SQLITE_ABORT
    case 9: // SQLITE_INTERRUPT
        return QStringLiteral("действие прервано, его изменения отменены");
    case Busy:
        return QStringLiteral("база данных занята: другая программа или другая копия этой программы сейчас "
                              "изменяет её и не освободила её вовремя");
    case Locked:
        return QStringLiteral("нужная таблица базы данных сейчас занята другим действием");
    case 7: // SQLITE_NOMEM
        return QStringLiteral("программе не хватило памяти");
    case ReadOnly:
        return QStringLiteral("база данных доступна только для чтения: этому пользователю нельзя изменять её файл");
    case IoError:
        return QStringLiteral("ошибка чтения или записи файла базы данных: диск неисправен или отключён, или "
                              "сетевая папка недоступна");
    case Corrupt:
        return Damaged;
    case Full:
        return QStringLiteral("на диске не осталось места для базы данных или её временных файлов. Освободите место "
                              "на диске");
    case CantOpen:
        return QStringLiteral("не удалось открыть файл базы данных: его нет, к нему или к его папке нет доступа");
    case 15: // SQLITE_PROTOCOL
        return QStringLiteral("не удалось заблокировать файл базы данных: другая программа работает с ним в это же "
                              "время");
    case 17: // SQLITE_SCHEMA
        return QStringLiteral("другая программа изменила устройство базы данных во время действия");
    case 18: // SQLITE_TOOBIG
        return QStringLiteral("значение слишком велико для базы данных");
    case Constraint:
        return QStringLiteral("запись нарушает правило таблицы базы данных");
    case 20: // SQLITE_MISMATCH
        return WrongType;
    case 22: // SQLITE_NOLFS
        return QStringLiteral("файл базы данных слишком велик для этой системы");
    case Auth:
        return QStringLiteral("доступ к этой части базы данных запрещён");
    case NotADatabase:
        return QStringLiteral("это не файл базы данных или он повреждён так, что его нельзя прочитать");
    // These point to a fault inside the program or the engine that the user cannot mend, so they
    // share one general text.
    case 2:  // SQLITE_INTERNAL
    case 12: // SQLITE_NOTFOUND
    case 16: // SQLITE_EMPTY
    case 21: // SQLITE_MISUSE
    case 24: // SQLITE_FORMAT
    case 25: // SQLITE_RANGE
        return Internal;
    default:
        return {};
    }
}

} // namespace

// 0 stands for "no usable number": an empty or non-numeric native code, or one that is not
// positive. reason() answers it with its general sentence.
int code(const QSqlError &error)
{
    bool ok = false;
    const int n = error.nativeErrorCode().toInt(&ok);
    return ok && n > 0 ? n : 0;
}

// Never returns an empty string, whatever the code; text() relies on that when it changes the
// first letter.
QString reason(int code)
{
    QString text = extendedReason(code);
    if (text.isEmpty())
        text = primaryReason(primary(code));
    return text.isEmpty() ? QStringLiteral("база данных сообщила об ошибке") : text;
}

// Goes by the primary code, so the extended forms get the hint too: 517 (2 * 256 + 5) is advised
// like a plain busy database. Empty where repeating alone would change nothing.
QString advice(int code)
{
    switch (primary(code)) {
    case Busy:
    case 15: // SQLITE_PROTOCOL
        return QStringLiteral("Повторите действие через минуту.");
    case Locked:
    case 17: // SQLITE_SCHEMA
        return QStringLiteral("Повторите действие.");
    default:
        return {};
    }
}

// simplified() folds line breaks and runs of spaces, so the details stay on one line within the
// message. The driver's text is used only when the engine gave none.
QString detail(const QSqlError &error)
{
    const QString own = error.databaseText().simplified();
    return own.isEmpty() ? error.driverText().simplified() : own;
}

// The order is reason, advice, details. For a busy database with the detail "database is locked"
// the result is the reason and a full stop, "Повторите действие через минуту.", then "
// Подробности: database is locked". The details come last and get no full stop of their own.
QString why(int code, const QString &detail, Advice withAdvice)
{
    QString text = reason(code) + u'.';
    if (const QString what = advice(code); withAdvice == Advice::Given && !what.isEmpty())
        text += u' ' + what;
    if (!detail.isEmpty())
        text += QStringLiteral(" Подробности: ") + detail;
    return text;
}

QString why(const QSqlError &error, Advice withAdvice)
{
    return why(code(error), detail(error), withAdvice);
}

QString text(const QString &what, int code, const QString &detail, Advice withAdvice)
{
    QString step = what.trimmed();
    // Strips the caller's own ending, so "Запись не сохранена." does not become "сохранена.: "
    // before the reason. A loop, because several marks may stand there, as in "...".
    while (step.endsWith(u'.') || step.endsWith(u':'))
        step.chop(1);
    if (!step.isEmpty())
        return step + QStringLiteral(": ") + why(code, detail, withAdvice);
    // Reached when what is empty, blank or nothing but such marks. The reason then opens the
    // message and needs a capital; index 0 exists because why() yields at least the reason and its
    // full stop.
    QString alone = why(code, detail, withAdvice);
    alone[0] = alone[0].toUpper();
    return alone;
}

QString text(const QString &what, const QSqlError &error, Advice withAdvice)
{
    return text(what, code(error), detail(error), withAdvice);
}

} // namespace SqliteFailure
