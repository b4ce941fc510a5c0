/*
 * Makes, upgrades, backs up and restores the program's database, as an SQLite file or on a
 * PostgreSQL server, and enrols computers on that server. The SQLite jobs run on a short-lived
 * connection with a random name; an error is kept as text until that connection is gone, then
 * thrown. Creating and upgrading on the server check the role names first, then do their changes
 * inside inServerTransaction, where an exception from a helper rolls the whole job back. The
 * computers' group links the server jobs: addVersion2 stores its name in praktika_schema, and
 * enrolComputer and a later upgrade read it back from there.
 */
#include "app/setup.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/course.h"
#include "data/errors.h"
#include "data/openlock.h"
#include "data/passwordhash.h"
#include "data/schema.h"
#include "data/serverdocuments.h"
#include "data/serveraddress.h"
#include "data/sqlitefailure.h"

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
    // Resolved against the executable's directory, so the result does not depend on where the
    // command is started.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("course"));
}

QString defaultDocumentsFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Glava"));
}

// Works in two stages: schema and course go into a temporary file in the target's own folder, then
// a rename gives it the real name. An error on the way is kept in failure, because the connection
// has to be closed and removed before the temporary file can be renamed or deleted.
void createDatabase(const QString &path, const QString &courseFolder)
{
    const QFileInfo target(path);
    // An early refusal, before any work. QFile::rename does not overwrite either, so a file that
    // turns up at the path while the course loads is left alone and the rename reports failure.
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
    // Qt keeps connections in one registry by name, and adding a second under the same name
    // displaces the first; the random part keeps this one apart.
    const QString connection = QStringLiteral("praktika-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        // The handle lives in a block of its own: removeDatabase below expects that no
        // QSqlDatabase object for the connection is left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        if (!db.open()) {
            failure = SqliteFailure::why(db.lastError());
        } else {
            // Caught here and not passed on directly, so that close, removeDatabase and the
            // deletion of the temporary file still happen. An exception that is not a
            // PraktikaError skips them.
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
    // Tried only when everything before succeeded. Both names are in one folder, so the rename
    // stays within one directory and needs no copying between file systems.
    if (failure.isEmpty() && !QFile::rename(temp, target.absoluteFilePath()))
        failure = QStringLiteral("не удалось переименовать временный файл в «%1»").arg(target.fileName());
    // Reached by a failed open, a failed fill and a failed rename alike; in each case the
    // temporary file goes before the error is thrown.
    if (!failure.isEmpty()) {
        QFile::remove(temp);
        throw EngineError(QStringLiteral("База данных не создана: %1").arg(failure));
    }
}

namespace {

// A role's name as it goes into the statements unquoted: checked, never escaped.
void checkLoginName(const QString &name)
{
    // One leading character and up to 62 more make 63, the length PostgreSQL keeps of an
    // identifier. Lower case matters as well: the server folds unquoted names to it, while
    // roleExists compares rolname exactly, so "Teacher" would be created as "teacher" and then not
    // found. The prefix "pg_" is reserved by PostgreSQL for its own roles.
    static const QRegularExpression valid(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!valid.match(name).hasMatch() || name.startsWith(QStringLiteral("pg_")))
        throw EngineError(QStringLiteral("Имя пользователя сервера «%1» не подходит: допустимы строчные латинские "
                                         "буквы, цифры и «_», не больше 63 знаков, в начале буква или «_», не "
                                         "«pg_».")
                              .arg(name));
}

// The computers' logins are the group's name, "_" and up to 40 letters of the host.
constexpr int MaxGroupName = 20;

// Runs before a connection is opened, so bad names are refused without touching the server.
// newPassword is true when the database is created, where createTeacher sets the password; an
// upgrade passes false, since it leaves the teacher's password as it is.
void checkLogins(const ServerAddress &address, const ServerLogins &logins, bool newPassword)
{
    checkLoginName(logins.computers);
    checkLoginName(logins.teacher);
    // With "_" and 40 letters of the host, a group name of 20 gives logins of at most 20 + 1 + 40
    // = 61 characters, within the 63 the server keeps. Raising this limit past 22 would let long
    // logins be cut.
    if (logins.computers.size() > MaxGroupName)
        throw EngineError(QStringLiteral("Имя группы компьютеров «%1» длиннее %2 знаков.")
                              .arg(logins.computers)
                              .arg(MaxGroupName));
    if (logins.computers == logins.teacher)
        throw EngineError(QStringLiteral("У компьютеров учеников и у учителя должны быть разные имена на сервере."));
    if (logins.computers == address.user || logins.teacher == address.user)
        throw EngineError(QStringLiteral("Пользователь «%1», под которым создаётся база, не может быть "
                                         "пользователем компьютеров или учителя.")
                              .arg(address.user));
    if (newPassword && logins.teacherPassword.isEmpty())
        throw EngineError(QStringLiteral("Пароль учителя на сервере не может быть пустым."));
}

// Turns a failed statement into an exception, which is what makes inServerTransaction roll back.
// The server's own message is preferred; when it is blank, as it can be for a driver error, Qt's
// full text is used. Nothing is bound here, so names must already be checked or quoted when they
// are put into sql.
void exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        throw EngineError(q.lastError().databaseText().trimmed().isEmpty() ? q.lastError().text()
                                                                            : q.lastError().databaseText().trimmed());
}

// The setup makes the classroom's roles: it needs the server's right to.
void requireCreateRole(QSqlQuery &q)
{
    exec(q, QStringLiteral("SELECT rolsuper OR rolcreaterole, current_user FROM pg_roles WHERE rolname = current_user"));
    // Either right will do: a superuser passes without rolcreaterole. The user's name is read from
    // the same row, so when no row came back isValid() is false and the message carries an empty
    // name.
    if (!q.next() || !q.value(0).toBool()) {
        const QString user = q.isValid() ? q.value(1).toString() : QString();
        throw EngineError(QStringLiteral("У пользователя сервера «%1» нет права CREATEROLE, а оно нужно, чтобы "
                                         "создать пользователей класса. Администратор сервера даёт его командой "
                                         "«ALTER ROLE %1 CREATEROLE;».")
                              .arg(user));
    }
}

// A role of the server's with more than the program's rights is not taken over.
bool roleExists(QSqlQuery &q, const QString &name, bool mayLogIn)
{
    // Gives three outcomes: false when there is no such role, true when there is one the program
    // may use, an exception when it has one of the listed rights. The name is compared as a value
    // here, so it can be bound, unlike in CREATE ROLE.
    q.prepare(QStringLiteral("SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls, "
                             "rolcanlogin FROM pg_roles WHERE rolname = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw EngineError(q.lastError().text());
    if (!q.next())
        return false;
    if (q.value(0).toBool())
        throw EngineError(QStringLiteral("Пользователь сервера «%1» уже есть и имеет права администратора "
                                         "сервера; для программы нужен обычный пользователь.")
                              .arg(name));
    // Asked for the computers' group, which is created NOLOGIN. With mayLogIn true the column is
    // ignored, so a teacher's role that cannot log in yet is accepted; createTeacher then gives it
    // LOGIN.
    if (!mayLogIn && q.value(1).toBool())
        throw EngineError(QStringLiteral("Роль «%1» уже есть на сервере и может входить на него; для группы "
                                         "компьютеров нужна роль без входа.")
                              .arg(name));
    return true;
}

// An existing group is reused. Roles belong to the whole PostgreSQL server and not to one
// database, so the group may be there from another database on it.
void createGroup(QSqlQuery &q, const ServerLogins &logins)
{
    if (!roleExists(q, logins.computers, false))
        exec(q, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(logins.computers));
}

void createTeacher(QSqlQuery &q, const ServerLogins &logins)
{
    const bool exists = roleExists(q, logins.teacher, true);
    // Only the verifier is sent: the password itself never stands in a statement.
    const QString verifier = PasswordHash::scramVerifier(logins.teacherPassword);
    // Role statements take no bound parameters, so both values go in as text: the name after
    // checkLoginName, the verifier between quotes. The existence check picks the verb, because
    // CREATE ROLE fails on a name that is taken.
    const QString sql = exists ? QStringLiteral("ALTER ROLE %1 WITH LOGIN PASSWORD '%2'")
                               : QStringLiteral("CREATE ROLE %1 WITH LOGIN PASSWORD '%2'");
    if (!q.exec(sql.arg(logins.teacher, verifier)))
        throw EngineError(QStringLiteral("Пользователь сервера «%1» не создан: %2")
                              .arg(logins.teacher, q.lastError().databaseText()));
}

// The role names go in as they are, since their callers check or quote them. The database and
// schema names are whatever the server has, so the server quotes them: a database called My Base
// comes back as "My Base" with its double quotes, while plain lower-case names come back
// unchanged.
Schema::ServerRoles serverRoles(QSqlQuery &q, const ServerLogins &logins)
{
    exec(q, QStringLiteral("SELECT quote_ident(current_database()), quote_ident(current_schema())"));
    if (!q.next())
        throw EngineError(q.lastError().text());
    return {logins.computers, logins.teacher, q.value(0).toString(), q.value(1).toString()};
}

// Version 2 on the tables: the rights, the server's scoring, the documents.
void addVersion2(QSqlDatabase db, const ServerLogins &logins, const QString &documentsFolder)
{
    // Both roles must exist before this runs, as the first GRANT already names them. The
    // statements run in the order the schema gives them, and the caller supplies the transaction.
    QSqlQuery q(db);
    const Schema::ServerRoles roles = serverRoles(q, logins);
    // The schema's own use, which a server may have taken from everyone.
    exec(q, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3").arg(roles.schema, logins.computers, logins.teacher));
    for (const QString &sql : Schema::serverVersion2(roles))
        exec(q, sql);
    // The stored name is what enrolComputer builds logins from and what an upgrade from version 2
    // works with, so the two need not be told the group again.
    q.prepare(QStringLiteral("UPDATE praktika_schema SET computers = ?"));
    q.addBindValue(logins.computers);
    if (!q.exec())
        throw EngineError(q.lastError().text());
    // An empty folder name means no documents are uploaded; createServerDatabase passes one when
    // it is given no course.
    if (!documentsFolder.isEmpty())
        ServerDocuments::upload(db, documentsFolder);
}

// Version 3 on version 2: each hand-in's summary beside its answers.
void addVersion3(QSqlDatabase db, const ServerLogins &logins)
{
    QSqlQuery q(db);
    // The list is complete before the loop begins, so q, which serverRoles has just read from, is
    // free to run the statements.
    for (const QString &sql : Schema::serverVersion3(serverRoles(q, logins)))
        exec(q, sql);
}

// The whole job in one transaction of the server's: a failure leaves nothing.
template <typename Job>
void inServerTransaction(QSqlDatabase db, Job &&job)
{
    if (!db.transaction())
        throw EngineError(db.lastError().text());
    // A job that returns early is still committed, which upgradeServerDatabase uses when there is
    // nothing to do. A failed commit throws inside the try and so takes the rollback path too. The
    // catch covers exceptions of any type and passes them on unchanged. PostgreSQL rolls back
    // CREATE TABLE, CREATE ROLE and GRANT like ordinary rows.
    try {
        job();
        if (!db.commit())
            throw EngineError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

// Keeps the part of the host name before the first dot, lower-cases it and turns whatever is not
// a-z or 0-9 into "_": "PC-07.lab" becomes "pc_07", which is put after the group's prefix.
// Different hosts can share a result, as pc-07 and pc_07 do.
QString computerLoginName(const QString &computers, const QString &hostName)
{
    QString name;
    for (const QChar c : hostName.section(u'.', 0, 0).toLower()) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            name += c;
        else
            name += u'_';
    }
    // Cut before the test below, so a name whose first 40 characters are all "_" is refused
    // whatever follows. A name wholly in Cyrillic ends up as underscores and is refused, and so is
    // an empty one, where both counts are 0.
    name = name.left(40);
    if (name.count(u'_') == name.size())
        throw EngineError(QStringLiteral("По имени компьютера «%1» нельзя составить имя пользователя сервера: "
                                         "дайте компьютеру имя из латинских букв и цифр (hostnamectl "
                                         "set-hostname …) и повторите команду.")
                              .arg(hostName));
    return Schema::computerLoginPrefix(computers) + name;
}

void checkServerSetting(const QString &url, const QString &password)
{
    const ServerAddress address = ServerAddress::parse(url);
    Connection connection(QStringLiteral("setup"));
    connection.openServer(address, password);
    // A single table of the program is enough to pass; the check tells an unprepared database from
    // a prepared one and does not look at the schema's version.
    if (Schema::existingOnServer(connection.database()).isEmpty())
        throw EngineError(QStringLiteral("В базе данных «%1» на сервере нет таблиц программы; их создаёт "
                                         "«praktika-setup --server АДРЕС --sample».")
                              .arg(address.shown()));
}

namespace {

QString computerSetting(const ServerAddress &a, const QString &login)
{
    QString setting = QStringLiteral("postgresql://%1:%2/%3?user=%4").arg(a.host).arg(a.port).arg(a.database, login);
    if (a.teacher != ServerAddress().teacher)
        setting += QStringLiteral("&teacher=") + a.teacher;
    if (!a.sslMode.isEmpty())
        setting += QStringLiteral("&sslmode=") + a.sslMode;
    return setting;
}

} // namespace

ComputerLogin enrolComputer(const QString &url, const QString &teacherPassword, const QString &hostName,
                            const QString &computerPassword, bool renew)
{
    const ServerAddress address = ServerAddress::parse(url, false);
    // Two addresses are kept: this copy logs in as the teacher, while the original supplies host,
    // port and options for the computer's setting.
    ServerAddress asTeacher = address;
    asTeacher.user = address.teacher;
    Connection connection(QStringLiteral("setup"));
    connection.openServer(asTeacher, teacherPassword);
    QSqlDatabase db = connection.database();
    const int version = Schema::serverVersion(db);
    // Checked first because the steps below rely on the praktika_schema row and the
    // praktika_enrol_computer function.
    if (version < Schema::ServerSchemaVersion)
        throw EngineError(QStringLiteral("База данных «%1» на сервере подготовлена прежней версией программы; "
                                         "сначала обновите её: «praktika-setup --server АДРЕС --upgrade» от имени "
                                         "её владельца.")
                              .arg(address.shown()));
    QSqlQuery q(db);
    exec(q, QStringLiteral("SELECT computers FROM praktika_schema"));
    if (!q.next())
        throw EngineError(QStringLiteral("На сервере не записана группа компьютеров класса."));
    const QString login = computerLoginName(q.value(0).toString(), hostName);
    // The login is made by a function on the server, called with the teacher's connection; renew
    // is handed on for it to act on. The computer's password leaves here as a SCRAM verifier, not
    // as plain text.
    q.prepare(QStringLiteral("SELECT praktika_enrol_computer(?, ?, ?)"));
    q.addBindValue(login);
    q.addBindValue(PasswordHash::scramVerifier(computerPassword));
    q.addBindValue(renew);
    if (!q.exec())
        throw EngineError(q.lastError().databaseText().trimmed());
    const QString setting = computerSetting(address, login);
    // Tries the finished setting as the computer will use it, so a login or access rule that does
    // not work shows now. A failure is thrown, but nothing here takes back the login just made.
    checkServerSetting(setting, computerPassword);
    return {setting, login, hostName};
}

void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder,
                          const QString &documentsFolder, const ServerLogins &logins)
{
    const ServerAddress address = ServerAddress::parse(url);
    checkLogins(address, logins, true);
    Connection connection(QStringLiteral("setup"));
    connection.openServer(address, password);
    QSqlDatabase db = connection.database();
    // Looked up before the transaction starts; one table of the program is enough to refuse, and
    // the message lists those found.
    const QStringList existing = Schema::existingOnServer(db);
    if (!existing.isEmpty())
        throw EngineError(QStringLiteral("В базе данных «%1» на сервере уже есть таблицы программы (%2); они не "
                                         "будут изменены.")
                              .arg(address.shown(), existing.join(QStringLiteral(", "))));
    try {
        QSqlQuery q(db);
        requireCreateRole(q);
        // The order matters: the course needs the tables, and addVersion2 grants rights to roles
        // that createGroup and createTeacher must have made. loadInTransaction is used for the
        // course because a transaction is already open.
        inServerTransaction(db, [&] {
            for (const QString &sql : Schema::serverStatements())
                exec(q, sql);
            if (!courseFolder.isEmpty())
                Course::loadInTransaction(db, courseFolder);
            createGroup(q, logins);
            createTeacher(q, logins);
            addVersion2(db, logins, courseFolder.isEmpty() ? QString() : documentsFolder);
            addVersion3(db, logins);
        });
    } catch (const PraktikaError &e) {
        throw EngineError(QStringLiteral("База данных «%1» на сервере не создана: %2").arg(address.shown(), e.message()));
    }
}

// Reads the server's version and applies the steps still lacking: from 1 both addVersion2 and
// addVersion3, from 2 addVersion3 alone. The teacher's role must exist already; it is neither
// created nor altered here.
int upgradeServerDatabase(const QString &url, const QString &password, const QString &documentsFolder,
                          const ServerLogins &logins, const QString &oldStudentLogin)
{
    const ServerAddress address = ServerAddress::parse(url);
    checkLogins(address, logins, false);
    checkLoginName(oldStudentLogin);
    Connection connection(QStringLiteral("setup"));
    connection.openServer(address, password);
    QSqlDatabase db = connection.database();
    int from = Schema::ServerSchemaVersion;
    try {
        QSqlQuery q(db);
        requireCreateRole(q);
        inServerTransaction(db, [&] {
            from = Schema::serverVersion(db);
            // Leaves the lambda, not the function: the transaction commits with nothing changed,
            // and from goes back to the caller as the sign that the server was up to date.
            if (from >= Schema::ServerSchemaVersion)
                return;
            // Seven is the number of tables in version 1, the same seven that the REVOKE below
            // names. With six of them found, the upgrade stops before changing anything.
            if (from < 2 && Schema::existingOnServer(db).size() < 7)
                throw EngineError(QStringLiteral("в базе данных нет всех таблиц программы; создайте её заново "
                                                 "командой «praktika-setup --server АДРЕС --sample»"));
            if (!roleExists(q, logins.teacher, true))
                throw EngineError(QStringLiteral("на сервере нет пользователя учителя «%1» (укажите его в "
                                                 "--teacher-login)")
                                      .arg(logins.teacher));
            // A copy, because an upgrade from version 2 may replace the group's name given by the
            // caller with the one stored on the server.
            ServerLogins roles = logins;
            if (from < 2) {
                // The old login is optional: if the server has none, the REVOKE is skipped. If it
                // exists with administrator rights, roleExists throws and the whole upgrade is
                // rolled back.
                createGroup(q, logins);
                // The shared students' login, whose password every computer held, goes.
                if (roleExists(q, oldStudentLogin, true))
                    exec(q, QStringLiteral("REVOKE ALL ON teoria, glava, leksika, zapleksika, test, testing, result "
                                           "FROM %1")
                                .arg(oldStudentLogin));
                addVersion2(db, logins, documentsFolder);
            } else {
                // The computers' group is the one the server was made with.
                exec(q, QStringLiteral("SELECT quote_ident(computers) FROM praktika_schema"));
                // The stored name goes into statements unquoted, hence quote_ident in the query;
                // praktika_pc comes back unchanged. When no name is stored, the one in logins
                // stays in force.
                if (q.next() && !q.value(0).toString().isEmpty())
                    roles.computers = q.value(0).toString();
            }
            addVersion3(db, roles);
        });
    } catch (const PraktikaError &e) {
        throw EngineError(QStringLiteral("База данных «%1» на сервере не обновлена: %2").arg(address.shown(), e.message()));
    }
    return from;
}

namespace {

// An SQLite connection of its own for the length of one job.
template <typename Job>
void withDatabase(const QString &path, bool readOnly, Job &&job)
{
    // Like createDatabase, it holds the error back until the connection is removed. The job gets
    // its own handle to the connection, so it must not keep that handle or a query on it after
    // returning.
    const QString connection = QStringLiteral("praktika-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // Besides refusing writes, this keeps SQLite from creating an empty file when the path
        // does not exist, which its default mode would do.
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            failure = SqliteFailure::text(
                QStringLiteral("Не удалось открыть базу данных «%1»").arg(QDir::toNativeSeparators(path)), db.lastError());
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
    // Thrown anew as a plain PraktikaError: the message survives, but a more specific type such as
    // EngineError does not, so callers cannot tell errors apart by type.
    if (!failure.isEmpty())
        throw PraktikaError(failure);
}

} // namespace

QString backUpBeforeChange(const QString &path, const QString &change)
{
    QString copy;
    withDatabase(path, true, [&](QSqlDatabase db) {
        // The path is made absolute, so the backup code does not depend on the working directory.
        copy = Backup::makeBeforeChange(db, QFileInfo(path).absoluteFilePath(), change);
    });
    return copy;
}

// The copy is fully checked before the lock is taken and the target touched, so a bad copy changes
// nothing. Then come the lock, the backup of the present database and the overwrite; that order
// means the old data is on disk before it is replaced.
QString restoreDatabase(const QString &path, const QString &copy)
{
    Backup::verify(copy);
    withDatabase(copy, true, [&](QSqlDatabase db) {
        QSqlQuery q(db);
        // All six names must be found, so a sound SQLite file from some other program is refused.
        // The comparison is case-sensitive, and zapleksika is not asked for.
        if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                   "('Teoria', 'Glava', 'Leksika', 'Test', 'Testing', 'Result')"))
            || !q.next() || q.value(0).toInt() != 6)
            throw PraktikaError(QStringLiteral("Файл «%1» не является копией базы данных этой программы: в нём нет "
                                               "всех её таблиц.")
                                    .arg(QDir::toNativeSeparators(copy)));
    });
    // The lock declared next is held until the function returns, covering both the backup and the
    // overwrite. If the overwrite throws, the backup's path is not returned, though nothing here
    // deletes the backup.
    const QFileInfo target(path);
    // Never under a program that has the file open, nor one that opens it meanwhile.
    const OpenLock alone(path, OpenLock::Mode::Exclusive);
    // Under a name of its own, the copy put back may well be today's.
    const QString before = target.exists() ? backUpBeforeChange(path, QStringLiteral("restore")) : QString();
    // The database put back keeps the rights, owner and group of the one it replaces.
    withDatabase(copy, true, [&](QSqlDatabase db) {
        Backup::copyDatabase(db, target.absoluteFilePath(), target.absoluteFilePath());
    });
    return before;
}

} // namespace Setup
