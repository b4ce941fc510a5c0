#include "app/setup.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/course.h"
#include "data/errors.h"
#include "data/passwordhash.h"
#include "data/schema.h"
#include "data/serveraddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace Setup {

QString defaultCourseFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("course"));
}

void createDatabase(const QString &path, const QString &courseFolder)
{
    const QFileInfo target(path);
    if (target.exists())
        throw EngineError(QStringLiteral("Файл «%1» уже существует; он не будет перезаписан.")
                              .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    if (!target.absoluteDir().exists())
        throw EngineError(QStringLiteral("Папка «%1» не существует.")
                              .arg(QDir::toNativeSeparators(target.absolutePath())));

    // Built under a temporary name and renamed at the end, so a failure
    // never leaves a half-made database under the real name.
    const QString temp = target.absoluteFilePath() + QStringLiteral(".new-")
                         + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString connection = QStringLiteral("praktika-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            try {
                Schema::create(db);
                if (!courseFolder.isEmpty())
                    Course::load(db, courseFolder);
            } catch (const PraktikaError &e) {
                failure = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isEmpty() && !QFile::rename(temp, target.absoluteFilePath()))
        failure = QStringLiteral("не удалось переименовать временный файл в «%1»").arg(target.fileName());
    if (!failure.isEmpty()) {
        QFile::remove(temp);
        throw EngineError(QStringLiteral("База данных не создана: %1").arg(failure));
    }
}

namespace {

// A login name as it goes into the statements unquoted: checked, never escaped.
void checkLoginName(const QString &name)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!valid.match(name).hasMatch() || name.startsWith(QStringLiteral("pg_")))
        throw EngineError(QStringLiteral("Имя пользователя сервера «%1» не подходит: допустимы строчные латинские "
                                         "буквы, цифры и «_», не больше 63 знаков, в начале буква или «_», не "
                                         "«pg_».")
                              .arg(name));
}

void checkLogins(const ServerAddress &address, const ServerLogins &logins)
{
    checkLoginName(logins.student);
    checkLoginName(logins.teacher);
    if (logins.student == logins.teacher)
        throw EngineError(QStringLiteral("У учеников и учителя должны быть разные пользователи сервера."));
    if (logins.student == address.user || logins.teacher == address.user)
        throw EngineError(QStringLiteral("Пользователь «%1», под которым создаётся база, не может быть "
                                         "пользователем учеников или учителя.")
                              .arg(address.user));
    if (logins.studentPassword.isEmpty() || logins.teacherPassword.isEmpty())
        throw EngineError(QStringLiteral("Пароли учеников и учителя на сервере не могут быть пустыми."));
    // The students' password stands in their computers' settings.
    if (logins.studentPassword == logins.teacherPassword)
        throw EngineError(QStringLiteral("Пароль учителя должен отличаться от пароля учеников."));
}

// Each login made or given its password, then its rights on the tables.
void createLogins(QSqlQuery &q, const ServerLogins &logins)
{
    const QList<QPair<QString, QString>> both{{logins.student, logins.studentPassword},
                                              {logins.teacher, logins.teacherPassword}};
    for (const auto &[name, password] : both) {
        q.prepare(QStringLiteral("SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR "
                                 "rolbypassrls FROM pg_roles WHERE rolname = ?"));
        q.addBindValue(name);
        if (!q.exec())
            throw EngineError(q.lastError().text());
        const bool exists = q.next();
        if (exists && q.value(0).toBool())
            throw EngineError(QStringLiteral("Пользователь сервера «%1» уже есть и имеет права администратора "
                                             "сервера; для программы нужен обычный пользователь.")
                                  .arg(name));
        // Only the verifier is sent: the password itself never stands in a statement.
        const QString verifier = PasswordHash::scramVerifier(password);
        const QString sql = exists ? QStringLiteral("ALTER ROLE %1 WITH LOGIN PASSWORD '%2'")
                                   : QStringLiteral("CREATE ROLE %1 WITH LOGIN PASSWORD '%2'");
        if (!q.exec(sql.arg(name, verifier)))
            throw EngineError(QStringLiteral("Пользователь сервера «%1» не создан: %2").arg(name, q.lastError().text()));
    }
    // The schema's own use, which a server may have taken from everyone.
    if (!q.exec(QStringLiteral("SELECT quote_ident(current_schema())")) || !q.next())
        throw EngineError(q.lastError().text());
    if (!q.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3").arg(q.value(0).toString(), logins.student, logins.teacher)))
        throw EngineError(q.lastError().text());
    for (const QString &sql : Schema::serverGrants(logins.student, logins.teacher))
        if (!q.exec(sql))
            throw EngineError(q.lastError().text());
}

} // namespace

void checkServerSetting(const QString &url, const QString &password)
{
    const ServerAddress address = ServerAddress::parse(url);
    Connection connection(QStringLiteral("setup"));
    connection.openServer(address, password);
    if (Schema::existingOnServer(connection.database()).isEmpty())
        throw EngineError(QStringLiteral("В базе данных «%1» на сервере нет таблиц программы; их создаёт "
                                         "«praktika-setup --server АДРЕС --sample».")
                              .arg(address.shown()));
}

QString studentSetting(const QString &url, const ServerLogins &logins)
{
    const ServerAddress a = ServerAddress::parse(url);
    QString setting = QStringLiteral("postgresql://%1:%2/%3?user=%4").arg(a.host).arg(a.port).arg(a.database, logins.student);
    if (logins.teacher != ServerAddress().teacher)
        setting += QStringLiteral("&teacher=") + logins.teacher;
    if (!a.sslMode.isEmpty())
        setting += QStringLiteral("&sslmode=") + a.sslMode;
    return setting;
}

void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder,
                          const std::optional<ServerLogins> &logins)
{
    const ServerAddress address = ServerAddress::parse(url);
    if (logins)
        checkLogins(address, *logins);
    Connection connection(QStringLiteral("setup"));
    connection.openServer(address, password);
    QSqlDatabase db = connection.database();
    const QStringList existing = Schema::existingOnServer(db);
    if (!existing.isEmpty())
        throw EngineError(QStringLiteral("В базе данных «%1» на сервере уже есть таблицы программы (%2); они не "
                                         "будут изменены.")
                              .arg(address.shown(), existing.join(QStringLiteral(", "))));
    // The server changes its schema within a transaction too: a failure leaves nothing.
    if (!db.transaction())
        throw EngineError(QStringLiteral("База данных не создана: %1").arg(db.lastError().text()));
    try {
        QSqlQuery q(db);
        for (const QString &sql : Schema::serverStatements())
            if (!q.exec(sql))
                throw EngineError(q.lastError().text());
        if (!courseFolder.isEmpty())
            Course::loadInTransaction(db, courseFolder);
        if (logins)
            createLogins(q, *logins);
        if (!db.commit())
            throw EngineError(db.lastError().text());
    } catch (const PraktikaError &e) {
        db.rollback();
        throw EngineError(QStringLiteral("База данных «%1» на сервере не создана: %2").arg(address.shown(), e.message()));
    }
}

namespace {

// An SQLite connection of its own for the length of one job.
template <typename Job>
void withDatabase(const QString &path, bool readOnly, Job &&job)
{
    const QString connection = QStringLiteral("praktika-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            try {
                job(db);
            } catch (const PraktikaError &e) {
                failure = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        throw PraktikaError(failure);
}

} // namespace

QString backUpBeforeChange(const QString &path)
{
    QString copy;
    withDatabase(path, true, [&](QSqlDatabase db) { copy = Backup::makeNow(db, QFileInfo(path).absoluteFilePath()); });
    return copy;
}

void restoreDatabase(const QString &path, const QString &copy)
{
    Backup::verify(copy);
    withDatabase(copy, true, [&](QSqlDatabase db) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                   "('Teoria', 'Glava', 'Leksika', 'Test', 'Testing', 'Result')"))
            || !q.next() || q.value(0).toInt() != 6)
            throw PraktikaError(QStringLiteral("Файл «%1» не является копией базы данных этой программы: в нём нет "
                                               "всех её таблиц.")
                                    .arg(QDir::toNativeSeparators(copy)));
    });
    const QFileInfo target(path);
    // The copy may be today's, which the copy made before the change would
    // replace: it is read from a private file of its own.
    const QString staged = target.absoluteFilePath() + QStringLiteral(".restore-")
                           + QUuid::createUuid().toString(QUuid::Id128).left(8);
    if (!QFile::copy(copy, staged))
        throw PraktikaError(QStringLiteral("Не удалось прочитать копию «%1».").arg(QDir::toNativeSeparators(copy)));
    try {
        if (target.exists())
            backUpBeforeChange(path);
        withDatabase(staged, true, [&](QSqlDatabase db) { Backup::copyDatabase(db, target.absoluteFilePath()); });
    } catch (...) {
        QFile::remove(staged);
        throw;
    }
    QFile::remove(staged);
}

} // namespace Setup
