#include "data/outbox.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/unit2.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>

namespace Outbox {

namespace {

QString g_testFolder;

QString waitingFile()
{
    return QDir(folder()).filePath(QStringLiteral("outbox.json"));
}

// The results being written (the first ones of the waiting file, which keeps
// them until they are in), with the register's largest number before they
// were: after a crash, rows above it tell whether the write was committed.
QString deliveringFile()
{
    return QDir(folder()).filePath(QStringLiteral("outbox.delivering.json"));
}

QJsonObject toJson(const Result &r)
{
    return {{QStringLiteral("fio"), r.fio},
            {QStringLiteral("data"), r.data.toString(Qt::ISODate)},
            {QStringLiteral("kol"), r.kol},
            {QStringLiteral("ocenka"), r.ocenka}};
}

Result fromJson(const QJsonObject &o)
{
    return {o.value(QStringLiteral("fio")).toString(),
            QDate::fromString(o.value(QStringLiteral("data")).toString(), Qt::ISODate),
            o.value(QStringLiteral("kol")).toInt(), o.value(QStringLiteral("ocenka")).toString()};
}

QJsonObject readObject(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QList<Result> readResults(const QString &path)
{
    QList<Result> out;
    const QJsonArray list = readObject(path).value(QStringLiteral("results")).toArray();
    for (const QJsonValue &v : list)
        out << fromJson(v.toObject());
    return out;
}

void write(const QString &path, const QList<Result> &results, qint64 largestBefore = -1)
{
    QJsonArray list;
    for (const Result &r : results)
        list << toJson(r);
    QJsonObject o{{QStringLiteral("results"), list}};
    if (largestBefore >= 0)
        o.insert(QStringLiteral("largestBefore"), largestBefore);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw PraktikaError(QStringLiteral("Не удалось создать папку «%1».")
                                .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(o).toJson()) < 0 || !f.commit())
        throw PraktikaError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
}

bool sameResult(const Result &a, const Result &b)
{
    return a.fio == b.fio && a.data == b.data && a.kol == b.kol && a.ocenka == b.ocenka;
}

// The delivered results leave the waiting file, if they still head it.
void dropDelivered(const QList<Result> &delivered)
{
    QList<Result> waitingNow = readResults(waitingFile());
    if (waitingNow.size() < delivered.size())
        return;
    for (qsizetype i = 0; i < delivered.size(); ++i)
        if (!sameResult(waitingNow[i], delivered[i]))
            return;
    waitingNow.remove(0, delivered.size());
    write(waitingFile(), waitingNow);
}

qint64 largestNumber(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT coalesce(max(id), 0) FROM Result")) || !q.next())
        throw EngineError(QStringLiteral("Журнал результатов недоступен."));
    return q.value(0).toLongLong();
}

// A delivery cut short: committed if its first result is in the register
// above the number it recorded.
void finishInterrupted(QSqlDatabase db)
{
    if (!QFile::exists(deliveringFile()))
        return;
    const QJsonObject o = readObject(deliveringFile());
    const QList<Result> results = readResults(deliveringFile());
    if (results.isEmpty()) {
        QFile::remove(deliveringFile());
        return;
    }
    const Result &first = results.constFirst();
    QSqlQuery q(db);
    // A null name or grade matches null: SQLite says it with IS, a server in the standard's words.
    const QString same = db.driverName() == u"QPSQL" ? QStringLiteral("IS NOT DISTINCT FROM") : QStringLiteral("IS");
    q.prepare(QStringLiteral("SELECT count(*) FROM Result WHERE id > ? AND fio %1 ? AND data = ? AND kol = ? "
                             "AND ocenka %1 ?")
                  .arg(same));
    q.addBindValue(o.value(QStringLiteral("largestBefore")).toInteger());
    q.addBindValue(first.fio);
    q.addBindValue(first.data.toString(Qt::ISODate));
    q.addBindValue(first.kol);
    q.addBindValue(first.ocenka);
    if (!q.exec() || !q.next())
        throw EngineError(QStringLiteral("Журнал результатов недоступен."));
    if (q.value(0).toInt() > 0)
        dropDelivered(results);
    QFile::remove(deliveringFile());
}

} // namespace

QString folder()
{
    return g_testFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : g_testFolder;
}

void useFolderForTests(const QString &f)
{
    g_testFolder = f;
}

void keep(const Result &result)
{
    write(waitingFile(), readResults(waitingFile()) << result);
}

int waiting()
{
    return int(readResults(waitingFile()).size());
}

int deliver(TDataModule2 &dm)
{
    RowSource *register_ = dm.tblResult;
    try {
        QSqlDatabase db = dm.ADOConnection1->database();
        finishInterrupted(db);
        const QList<Result> results = readResults(waitingFile());
        if (results.isEmpty() || !register_->isOpen())
            return 0;
        // Each step leaves the files telling the truth: the waiting file keeps
        // every result until the register holds it.
        write(deliveringFile(), results, largestNumber(db));
        try {
            Transaction transaction(*dm.ADOConnection1, {register_});
            for (const Result &r : results) {
                register_->insert();
                register_->setValue(QStringLiteral("fio"), r.fio);
                register_->setValue(QStringLiteral("data"), r.data);
                register_->setValue(QStringLiteral("kol"), r.kol);
                register_->setValue(QStringLiteral("ocenka"), r.ocenka);
                register_->post();
            }
            transaction.commit();
        } catch (...) {
            register_->cancel();
            QFile::remove(deliveringFile());
            return 0;
        }
        dropDelivered(results);
        QFile::remove(deliveringFile());
        return int(results.size());
    } catch (...) {
        return 0; // still waiting; the next start or hand-in tries again
    }
}

} // namespace Outbox
