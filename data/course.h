#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace Course {

// One CSV record per row; an unquoted empty field is null, "" is empty text.
QList<QVariantList> parseCsv(const QString &text, QString *error);

// Loads Teoria.csv, Glava.csv, Leksika.csv, Test.csv and Result.csv from a
// folder into an open database, in one transaction. Throws EngineError.
void load(QSqlDatabase db, const QString &folder);
// The same within a transaction the caller holds.
void loadInTransaction(QSqlDatabase db, const QString &folder);

} // namespace Course
