#include "support/testdb.h"

#include "data/schema.h"
#include "data/unit2.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

TestDatabase::TestDatabase(bool withSchema)
    : m_connection(QStringLiteral("testdb-") + QUuid::createUuid().toString(QUuid::Id128))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path());
    if (!db.open())
        qFatal("cannot create the test database: %s", qPrintable(db.lastError().text()));
    if (withSchema)
        Schema::create(db);
}

TestDatabase::~TestDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString TestDatabase::path() const
{
    return QDir(m_dir.path()).filePath(TDataModule2::databaseFileName());
}

QSqlDatabase TestDatabase::db() const
{
    return QSqlDatabase::database(m_connection, false);
}

void TestDatabase::exec(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    if (!q.prepare(sql))
        qFatal("prepare failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    if (!q.exec())
        qFatal("exec failed: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db());
    q.prepare(sql);
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

WorkingDirectory::WorkingDirectory(const QString &path) : m_previous(QDir::currentPath())
{
    QDir::setCurrent(path);
}

WorkingDirectory::~WorkingDirectory()
{
    QDir::setCurrent(m_previous);
}
