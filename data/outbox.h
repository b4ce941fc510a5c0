#pragma once

#include "data/errors.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <optional>

class QSqlQuery;
class TDataModule2;

// On the file a hand-in is written to the user's waiting file first, under
// a key of its own, then into the register with its key beside it; what the
// register could not take then waits there and is written in, exactly once,
// as soon as the database takes it again.
//
// On a classroom server the computer scores nothing: a hand-in (the answers,
// never a grade) is written to the waiting file before it is sent to the
// server's scoring, under a key of its own, and leaves the file once the
// server has answered; sent again, the key gets the first answer back.
namespace Outbox {

struct Result
{
    QString fio;
    QDate data;
    int kol = 0;
    QString ocenka;
};

// One position of a hand-in scored on the file, as it is kept with its result.
struct Answer
{
    int pos = 0;
    QVariant nom;     // the question drawn
    QVariant vopHash; // Scoring::questionHash of that question; null when none carries the number
    QVariant otv;     // the letter chosen; null when unanswered
    QVariant ot;      // the right letter stored; null when none
    bool correct = false;
};

// A test handed in on the file and scored by the program: the register's
// row, the count it was graded from and each position's answer.
struct Graded
{
    QUuid key;
    Result result;
    std::optional<int> correct; // none for a result kept by an older program
    QList<Answer> answers;
};

// A test handed in on a server: what the server scores. Editing a waiting
// one gives nothing that answering would not.
struct HandIn
{
    QUuid key;
    QString seat;
    QString fio;
    QDate data;
    // Position by position: the question drawn, the letter chosen (none when unanswered).
    QList<std::optional<qint64>> nom1;
    QList<std::optional<QString>> otv;
};

// The server's figures for a hand-in.
struct Scored
{
    int correct = 0;
    int kol = 0;
    QString ocenka;
};

// The server refused the hand-in as it is (a name too long, answers that do
// not fit): sending it again changes nothing.
class Refused : public EngineError
{
public:
    using EngineError::EngineError;
};

// The folder of the waiting results: the user's application data folder.
QString folder();
// Tests keep their results in a folder of their own; empty restores the default.
void useFolderForTests(const QString &folder);

// Keeps a result to be written later, under a new key; throws PraktikaError
// when the file cannot be written.
void keep(const Result &result);
// Keeps a hand-in scored on the file before it is written; throws
// PraktikaError when the waiting file cannot be written.
void keep(const Graded &graded);
// The results waiting on the file, in the order they were kept; a result
// kept by an older program has no key until it is delivered.
QList<Graded> waitingResults();
// Writes a hand-in into the file's register now: its row, its key and its
// answers in one transaction, nothing of it when any part fails; a key the
// register holds already is not written again. Then it leaves the waiting
// file. Throws ValueError for a result the register cannot take as it is,
// EngineError when the database cannot take it now.
void store(TDataModule2 &dataModule, const Graded &graded);
// A kept hand-in leaves the waiting file (the file's kind).
void dropResult(const QUuid &key);
// How many results wait: on a server the hand-ins, on the file the results.
int waiting();
// Writes the waiting results into the register, one transaction each; on a
// server sends the waiting hand-ins, one call each. Done under a lock of the
// user's, so that a second program of the user leaves them to the first. A
// failure leaves them waiting and is not thrown; returns how many went in.
int deliver(TDataModule2 &dataModule);

// On a shared file that the user cannot write, the hand-in helper beside
// the program (praktika-handin, setgid to the group that may) scores a
// hand-in and writes it into the register; the program keeps it waiting
// until the helper has answered.
QString helperPath();
// Tests run a build of the helper of their own, also where the file could
// be written; empty restores the default.
void useHelperForTests(const QString &path);
// Whether the file's hand-ins go through the helper: the file is the
// installed shared database, whose register the user cannot write.
bool throughHelper(const TDataModule2 &dataModule);
// Has the helper score and store a hand-in scored on the file, its figures
// back. Throws Refused when the helper refuses it as it is (it never will
// take it), EngineError when the helper cannot run or the register cannot
// take it now.
Scored sendToHelper(const Graded &graded);

// Keeps a hand-in before it is sent; throws PraktikaError when the waiting
// file cannot be written.
void keep(const HandIn &handIn);
// The hand-ins waiting, in the order they were kept; entries that are not
// hand-ins stay in the file and are left out here.
QList<HandIn> waitingHandIns();
// One waiting of the same seat, name and answers: sent again, it keeps its key.
std::optional<HandIn> waitingLike(const HandIn &handIn);
// The server has answered: the hand-in leaves the waiting file.
void drop(const QUuid &key);
// Sends a hand-in to the server's scoring (praktika_hand_in). Throws Refused,
// or EngineError when the server could not answer (it stays waiting then).
Scored send(TDataModule2 &dataModule, const HandIn &handIn);
// The call that send() makes, and its values bound to a query prepared with
// it: the answers as the server's arrays, no text of them in the statement.
QString handInCall();
void bindHandIn(QSqlQuery &query, const HandIn &handIn);

} // namespace Outbox
