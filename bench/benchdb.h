#pragma once

// A benchmark's own database: the program's schema in a new file in a
// folder, filled in one transaction; any failure ends the benchmark.

#include "data/schema.h"
#include "data/unit2.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void benchFail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

// Runs q.exec() and ends the benchmark when it fails.
inline void benchExec(QSqlQuery &q)
{
    if (!q.exec())
        benchFail(q.lastError().text());
}

// fill(QSqlDatabase) adds the rows; the file is praktika.db in folder.
template <typename Fill>
void makeBenchDatabase(const QString &folder, Fill &&fill)
{
    const QString name = QStringLiteral("bench-database");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(folder).filePath(TDataModule2::databaseFileName()));
        if (!db.open())
            benchFail(db.lastError().text());
        Schema::create(db);
        db.transaction();
        fill(db);
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
