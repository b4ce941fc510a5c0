#include "app/setup.h"

#include "data/backup.h"
#include "data/connection.h"
#include "data/course.h"
#include "data/errors.h"
#include "data/schema.h"
#include "data/serveraddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

void createServerDatabase(const QString &url, const QString &password, const QString &courseFolder)
{
    const ServerAddress address = ServerAddress::parse(url);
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
