#pragma once

#include <QDate>
#include <QList>
#include <QString>

class TDataModule2;

// Results that the register could not take when they were handed in wait in
// the user's data folder and are written into it, exactly once, as soon as
// the database takes them again.
namespace Outbox {

struct Result
{
    QString fio;
    QDate data;
    int kol = 0;
    QString ocenka;
};

// The folder of the waiting results: the user's application data folder.
QString folder();
// Tests keep their results in a folder of their own; empty restores the default.
void useFolderForTests(const QString &folder);

// Keeps a result to be written later; throws PraktikaError when the file
// cannot be written.
void keep(const Result &result);
// How many results wait.
int waiting();
// Writes the waiting results into the register in one transaction. A failure
// leaves them waiting and is not thrown; returns how many were written.
int deliver(TDataModule2 &dataModule);

} // namespace Outbox
