// praktika-handin: installed setgid praktika, the one way a user outside the
// group writes the shared register. It reads one hand-in on standard input
// (data/handin.h), scores it against the shared question bank with the
// program's own scoring, writes the result, its key, its answers and the
// real user's login in one transaction, once per key, and prints the figures.
//
// The group's right serves only to open and write the database, at a path
// fixed when the helper is built: the caller chooses neither the file nor
// anything the helper loads, and reading and checking the input run without it.
#include "data/handin.h"
#include "data/schema.h"
#include "data/scoring.h"
#include "data/sqlitefailure.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PRAKTIKA_HANDIN_DATABASE
#error "PRAKTIKA_HANDIN_DATABASE: the shared database's path, fixed at build time"
#endif

namespace {

int fail(Handin::Exit code, const QString &message)
{
    const QByteArray text = (message + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return code;
}

// At most one byte more than a hand-in may take, so that a longer one is seen.
std::optional<QByteArray> readInput()
{
    QByteArray input;
    char buffer[1024];
    while (input.size() <= Handin::MaxInput) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0)
            return input;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        input.append(buffer, n);
    }
    return input;
}

class Failure
{
public:
    Failure(Handin::Exit code, QString message) : code(code), message(std::move(message)) {}
    Handin::Exit code;
    QString message;
};

const QString What = QStringLiteral("Результат не записан в журнал");

Failure unavailable(const QSqlError &error)
{
    return Failure(Handin::Unavailable, SqliteFailure::text(What, error, SqliteFailure::Advice::Left));
}

void run(QSqlQuery &q)
{
    if (!q.exec())
        throw unavailable(q.lastError());
}

// The figures stored under the key, when the register holds it already.
std::optional<Handin::Figures> storedFigures(QSqlDatabase db, const QUuid &key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT coalesce(k.correct, (SELECT count(*) FROM ResultAnswer a WHERE a.result_id = "
                             "k.result_id AND a.correct <> 0)), r.kol, r.ocenka FROM ResultKey k JOIN Result r ON "
                             "r.id = k.result_id WHERE k.key = ?"));
    q.addBindValue(key.toString(QUuid::WithoutBraces));
    run(q);
    if (!q.next())
        return std::nullopt;
    return Handin::Figures{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
}

struct Position
{
    QVariant hash, ot;
};

// The first question in row order that carries the number, as the program's
// locate finds it.
std::optional<Position> question(QSqlQuery &q, qint64 nom)
{
    q.bindValue(0, nom);
    run(q);
    if (!q.next())
        return std::nullopt;
    const QVariant hash = Scoring::questionHash(q.value(0), {q.value(1), q.value(2), q.value(3), q.value(4), q.value(5)});
    return Position{hash, q.value(6)};
}

// A file SQLite makes is the caller's own, whatever the group: a rollback
// journal beside the database could be rewritten by the caller and then
// played back into it by the next program that opens the file. So this
// connection keeps its journal in memory and its temporary tables too, and
// writes no file but the database itself.
void keepJournalInMemory(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = MEMORY")) || !q.next())
        throw unavailable(q.lastError());
    if (q.value(0).toString().compare(QStringLiteral("memory"), Qt::CaseInsensitive) != 0)
        throw Failure(Handin::Unavailable,
                      QStringLiteral("%1: журнал записи общей базы данных нельзя держать в памяти (режим «%2»).")
                          .arg(What, q.value(0).toString()));
    if (!q.exec(QStringLiteral("PRAGMA temp_store = MEMORY")))
        throw unavailable(q.lastError());
}

Handin::Figures store(QSqlDatabase db, const Handin::Request &r, const QString &login)
{
    keepJournalInMemory(db);
    // A file from before the helper gains its tables first (a transaction of its own).
    if (!Schema::addNewTables(db) && !Schema::addNewTables(db))
        throw Failure(Handin::Unavailable,
                      QStringLiteral("%1: в базу данных не удалось добавить таблицы сдач (база данных сейчас "
                                     "недоступна для записи).")
                          .arg(What));
    QSqlQuery q(db);
    // The write lock first: the key is looked up and written under it, so two
    // helpers with one key store it once.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw unavailable(q.lastError());
    try {
        if (const std::optional<Handin::Figures> stored = storedFigures(db, r.key)) {
            q.exec(QStringLiteral("ROLLBACK"));
            return *stored;
        }
        QSqlQuery bank(db);
        bank.prepare(QStringLiteral("SELECT vop, ot1, ot2, ot3, ot4, ot5, ot FROM Test WHERE nom = ? ORDER BY id "
                                    "LIMIT 1"));
        QList<Position> positions;
        int correct = 0;
        for (qsizetype i = 0; i < r.nom1.size(); ++i) {
            const std::optional<Position> p = question(bank, r.nom1[i]);
            if (!p)
                throw Failure(Handin::UnknownQuestion,
                              QStringLiteral("Сдача теста не принята: вопроса с номером %1 (позиция %2) в банке "
                                             "вопросов нет.")
                                  .arg(r.nom1[i])
                                  .arg(i + 1));
            positions << *p;
            correct += Scoring::isCorrect(r.otv[i].isEmpty() ? QVariant() : QVariant(r.otv[i]), p->ot) ? 1 : 0;
        }
        bank.finish();
        const Scoring::Grade grade = Scoring::grade(Scoring::percentage(correct));

        q.prepare(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, ?, ?)"));
        q.addBindValue(r.fio);
        q.addBindValue(r.data.toString(Qt::ISODate));
        q.addBindValue(TestLength);
        q.addBindValue(grade.shortText);
        run(q);
        const QVariant id = q.lastInsertId();
        q.prepare(QStringLiteral("INSERT INTO ResultKey (result_id, key, correct) VALUES (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(r.key.toString(QUuid::WithoutBraces));
        q.addBindValue(correct);
        run(q);
        q.prepare(QStringLiteral("INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (qsizetype i = 0; i < positions.size(); ++i) {
            const QVariant otv = r.otv[i].isEmpty() ? QVariant() : QVariant(r.otv[i]);
            q.bindValue(0, id);
            q.bindValue(1, int(i + 1));
            q.bindValue(2, r.nom1[i]);
            q.bindValue(3, positions[i].hash);
            q.bindValue(4, otv);
            q.bindValue(5, positions[i].ot);
            q.bindValue(6, Scoring::isCorrect(otv, positions[i].ot) ? 1 : 0);
            run(q);
        }
        q.prepare(QStringLiteral("INSERT INTO ResultLogin (result_id, login) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(login);
        run(q);
        q.finish();
        if (!q.exec(QStringLiteral("COMMIT")))
            throw unavailable(q.lastError());
        return {correct, TestLength, grade.shortText};
    } catch (...) {
        q.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

Handin::Figures storeInDatabase(const Handin::Request &r, const QString &login)
{
    const QString path = QStringLiteral(PRAKTIKA_HANDIN_DATABASE);
    const QString name = QStringLiteral("handin");
    std::optional<Handin::Figures> figures;
    std::optional<Failure> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // mode=rw: a missing file is never made here.
        db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            failure.emplace(Handin::Unavailable, QStringLiteral("%1: не удалось открыть общую базу данных «%2»: %3")
                                                     .arg(What, path, SqliteFailure::why(db.lastError())));
        } else {
            try {
                figures = store(db, r, login);
            } catch (const Failure &f) {
                failure = f;
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (failure)
        throw *failure;
    return *figures;
}

} // namespace

int main(int argc, char *argv[])
{
    // The group's right is taken back only around the database.
    const gid_t privileged = ::getegid();
    const gid_t real = ::getgid();
    if (::setegid(real) != 0)
        return fail(Handin::Usage, QStringLiteral("praktika-handin: не удалось сбросить права группы."));
    // Nothing of the caller's environment reaches Qt, SQLite or the loader's
    // plugins; files SQLite makes beside the database are the group's as it is.
    ::clearenv();
    ::umask(002);
    // A caller that never ends the input does not keep the helper forever.
    ::alarm(60);

    if (argc > 1)
        return fail(Handin::Usage, QStringLiteral("praktika-handin читает одну сдачу теста со стандартного ввода; "
                                                  "параметров у него нет."));
    QCoreApplication app(argc, argv);

    const passwd *user = ::getpwuid(::getuid());
    if (!user || !user->pw_name || !*user->pw_name)
        return fail(Handin::Usage, QStringLiteral("Сдача теста не записана: пользователь системы не определён."));
    const QString login = QString::fromLocal8Bit(user->pw_name);

    const std::optional<QByteArray> input = readInput();
    if (!input)
        return fail(Handin::Usage, QStringLiteral("Сдача теста не записана: не удалось прочитать стандартный ввод."));
    QString error;
    const std::optional<Handin::Request> request = Handin::parse(*input, &error);
    if (!request)
        return fail(Handin::Malformed, error);
    // The date the program gave it; a day ahead is a clock of another zone, not more.
    if (request->data > QDate::currentDate().addDays(1))
        return fail(Handin::Malformed, QStringLiteral("Сдача теста не принята: неверная дата."));

    std::optional<Handin::Figures> figures;
    std::optional<Failure> failure;
    if (::setegid(privileged) != 0)
        return fail(Handin::Usage, QStringLiteral("praktika-handin: не удалось получить права группы."));
    try {
        figures = storeInDatabase(*request, login);
    } catch (const Failure &f) {
        failure = f;
    }
    // Done with the database: the group's right goes for good.
    if (::setresgid(real, real, real) != 0)
        return fail(Handin::Usage, QStringLiteral("praktika-handin: не удалось сбросить права группы."));
    if (failure)
        return fail(failure->code, failure->message);

    const QByteArray out = Handin::formatFigures(*figures);
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0)
        return Handin::Unavailable;
    return Handin::Scored;
}
