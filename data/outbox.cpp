#include "data/outbox.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/unit2.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cmath>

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

// --- hand-ins to a server ---

QString handInsFile()
{
    return QDir(folder()).filePath(QStringLiteral("handins.json"));
}

// Two programs of one user may keep and drop hand-ins at once: each change
// of the file is read, made and written under this lock.
class FileLock
{
public:
    FileLock() : m_lock(handInsFile() + QStringLiteral(".lock"))
    {
        if (!QDir().mkpath(folder()))
            throw PraktikaError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder())));
        // A program killed while holding it leaves a stale lock, which is taken over.
        if (!m_lock.tryLock(10000))
            throw PraktikaError(QStringLiteral("Файл ожидающих сдач «%1» занят другой копией программы; повторите "
                                               "попытку.")
                                    .arg(QDir::toNativeSeparators(handInsFile())));
    }

private:
    QLockFile m_lock;
};

// The entries as stored, what is not a hand-in among them kept as it is;
// none in *readable when the file holds no list of them at all.
QJsonArray parseHandIns(QFile &f, bool *readable)
{
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    *readable = doc.isObject();
    return doc.object().value(QStringLiteral("handIns")).toArray();
}

QJsonArray readHandIns()
{
    QFile f(handInsFile());
    bool readable = false;
    return f.open(QIODevice::ReadOnly) ? parseHandIns(f, &readable) : QJsonArray();
}

// Under the lock: a file that cannot be read as hand-ins is put aside, never
// written over, and the file starts anew.
QJsonArray readHandInsForChange()
{
    QFile f(handInsFile());
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw PraktikaError(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(handInsFile()), f.errorString()));
    bool readable = false;
    const QJsonArray entries = parseHandIns(f, &readable);
    f.close();
    if (readable)
        return entries;
    const QString aside = handInsFile() + QStringLiteral(".unreadable-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(handInsFile(), aside))
        throw PraktikaError(QStringLiteral("Файл «%1» не читается как список сдач и не может быть отложен.")
                                .arg(QDir::toNativeSeparators(handInsFile())));
    return {};
}

void writeHandIns(const QJsonArray &entries)
{
    QSaveFile f(handInsFile());
    if (!f.open(QIODevice::WriteOnly)
        || f.write(QJsonDocument(QJsonObject{{QStringLiteral("handIns"), entries}}).toJson()) < 0 || !f.commit())
        throw PraktikaError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(handInsFile()), f.errorString()));
}

QString keyText(const QUuid &key)
{
    return key.toString(QUuid::WithoutBraces);
}

QJsonObject toJson(const HandIn &h)
{
    QJsonArray nom1, otv;
    for (const std::optional<qint64> &n : h.nom1)
        nom1 << (n ? QJsonValue(*n) : QJsonValue());
    for (const std::optional<QString> &letter : h.otv)
        otv << (letter ? QJsonValue(*letter) : QJsonValue());
    return {{QStringLiteral("key"), keyText(h.key)},
            {QStringLiteral("seat"), h.seat},
            {QStringLiteral("fio"), h.fio},
            {QStringLiteral("data"), h.data.toString(Qt::ISODate)},
            {QStringLiteral("nom1"), nom1},
            {QStringLiteral("otv"), otv}};
}

// A stored entry as a hand-in; none when any part of it is not what the
// program writes (a hand-edited file).
std::optional<HandIn> handInFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    HandIn h;
    h.key = QUuid::fromString(o.value(QStringLiteral("key")).toString());
    h.data = QDate::fromString(o.value(QStringLiteral("data")).toString(), Qt::ISODate);
    const QJsonValue seat = o.value(QStringLiteral("seat")), fio = o.value(QStringLiteral("fio"));
    const QJsonValue nom1 = o.value(QStringLiteral("nom1")), otv = o.value(QStringLiteral("otv"));
    if (h.key.isNull() || !h.data.isValid() || !seat.isString() || !fio.isString() || !nom1.isArray()
        || !otv.isArray())
        return std::nullopt;
    h.seat = seat.toString();
    h.fio = fio.toString();
    for (const QJsonValue &n : nom1.toArray()) {
        if (n.isNull()) {
            h.nom1 << std::nullopt;
            continue;
        }
        // A question number: an integer the server's column can hold.
        const double d = n.toDouble();
        if (!n.isDouble() || d != std::trunc(d) || d < -2147483648.0 || d > 2147483647.0)
            return std::nullopt;
        h.nom1 << qint64(d);
    }
    for (const QJsonValue &letter : otv.toArray()) {
        if (letter.isNull())
            h.otv << std::nullopt;
        else if (letter.isString())
            h.otv << letter.toString();
        else
            return std::nullopt;
    }
    return h;
}

// The server's array input: each text in double quotes, its quotes and
// backslashes escaped; NULL unquoted for a missing value.
QString textArray(const QList<std::optional<QString>> &values)
{
    QStringList items;
    for (const std::optional<QString> &v : values) {
        if (!v) {
            items << QStringLiteral("NULL");
            continue;
        }
        QString escaped = *v;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        items << u'"' + escaped + u'"';
    }
    return u'{' + items.join(u',') + u'}';
}

QString integerArray(const QList<std::optional<qint64>> &values)
{
    QStringList items;
    for (const std::optional<qint64> &v : values)
        items << (v ? QString::number(*v) : QStringLiteral("NULL"));
    return u'{' + items.join(u',') + u'}';
}

bool sameAnswers(const HandIn &a, const HandIn &b)
{
    return a.seat == b.seat && a.fio == b.fio && a.nom1 == b.nom1 && a.otv == b.otv;
}

// The hand-in's statement, prepared once per login and kept with the
// connection: a hand-in is then one round trip to the server. Prepared on a
// login since replaced, it is prepared again on the new one.
class HandInStatement : public QObject
{
public:
    explicit HandInStatement(Connection *connection) : QObject(connection)
    {
        setObjectName(QStringLiteral("praktika_hand_in"));
    }
    QSqlQuery query;
};

QSqlQuery &handInStatement(Connection &connection)
{
    auto *held = dynamic_cast<HandInStatement *>(
        connection.findChild<QObject *>(QStringLiteral("praktika_hand_in"), Qt::FindDirectChildrenOnly));
    if (!held)
        held = new HandInStatement(&connection);
    return held->query;
}

// The server's own message, without its severity and the lines of context.
QString serverMessage(const QSqlError &error)
{
    QString text = error.databaseText().section(u'\n', 0, 0).trimmed();
    const qsizetype severity = text.indexOf(QStringLiteral(":  "));
    if (severity >= 0 && severity < 12)
        text = text.mid(severity + 3);
    return text.isEmpty() ? error.text() : text;
}

int deliverHandIns(TDataModule2 &dm)
{
    int delivered = 0;
    for (const HandIn &h : waitingHandIns()) {
        try {
            send(dm, h);
        } catch (const Refused &) {
            continue; // it stays as it was kept; the others go on
        } catch (const PraktikaError &) {
            break; // the server cannot answer now: the rest waits with it
        }
        ++delivered;
        try {
            drop(h.key);
        } catch (const PraktikaError &) {
            // Sent again later, the key gets the same answer and nothing is stored twice.
        }
    }
    return delivered;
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
    if (TDataModule2::usesServer())
        return int(waitingHandIns().size());
    return int(readResults(waitingFile()).size());
}

int deliver(TDataModule2 &dm)
{
    // The file's results wait for the file: a computer has no right on a server's register.
    if (dm.ADOConnection1->isServer())
        return deliverHandIns(dm);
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

void keep(const HandIn &handIn)
{
    const FileLock lock;
    QJsonArray entries = readHandInsForChange();
    entries << toJson(handIn);
    writeHandIns(entries);
}

QList<HandIn> waitingHandIns()
{
    QList<HandIn> out;
    for (const QJsonValue &v : readHandIns())
        if (std::optional<HandIn> h = handInFromJson(v))
            out << *h;
    return out;
}

std::optional<HandIn> waitingLike(const HandIn &handIn)
{
    for (const HandIn &h : waitingHandIns())
        if (sameAnswers(h, handIn))
            return h;
    return std::nullopt;
}

void drop(const QUuid &key)
{
    const FileLock lock;
    const QJsonArray entries = readHandInsForChange();
    QJsonArray left;
    for (const QJsonValue &v : entries)
        if (!v.isObject() || QUuid::fromString(v.toObject().value(QStringLiteral("key")).toString()) != key)
            left << v;
    if (left.size() != entries.size())
        writeHandIns(left);
}

Scored send(TDataModule2 &dm, const HandIn &h)
{
    Connection &connection = *dm.ADOConnection1;
    const QString what = QStringLiteral("Тест пока не сдан");
    QSqlQuery &q = handInStatement(connection);
    if (q.driver() != connection.database().driver())
        connection.prepare(q, handInCall(), what);
    bindHandIn(q, h);
    try {
        // Sent again after a lost connection: the key makes a repeat harmless.
        connection.exec(q, Connection::Repeat::Safe, what);
    } catch (const EngineError &) {
        // A data exception: the server will not take this hand-in as it is.
        const QSqlError error = q.lastError();
        if (!connection.isLost() && error.nativeErrorCode().startsWith(QStringLiteral("22")))
            throw Refused(serverMessage(error));
        throw;
    }
    if (!q.next())
        throw EngineError(QStringLiteral("%1: сервер не вернул оценку.").arg(what));
    const Scored scored{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()};
    q.finish();
    return scored;
}

QString handInCall()
{
    return QStringLiteral("SELECT correct, kol, ocenka FROM praktika_hand_in(?::uuid, ?, ?, ?::date, ?::integer[], "
                          "?::text[])");
}

void bindHandIn(QSqlQuery &q, const HandIn &h)
{
    q.bindValue(0, keyText(h.key));
    q.bindValue(1, h.seat);
    q.bindValue(2, h.fio);
    q.bindValue(3, h.data.toString(Qt::ISODate));
    q.bindValue(4, integerArray(h.nom1));
    q.bindValue(5, textArray(h.otv));
}

} // namespace Outbox
