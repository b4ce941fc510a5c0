#include "data/outbox.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/handin.h"
#include "data/rowsource.h"
#include "data/schema.h"
#include "data/scoring.h"
#include "data/unit2.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace Outbox {

namespace {

QString g_testFolder;
QString g_testHelper;
// The helper waits up to 10 s for a lock held elsewhere; then it says so itself.
constexpr int HelperTimeoutMs = 20000;

QString waitingFile()
{
    return QDir(folder()).filePath(QStringLiteral("outbox.json"));
}

// Left by an older program that was cut off while it delivered: the results
// being written, with the register's largest number before they were.
QString deliveringFile()
{
    return QDir(folder()).filePath(QStringLiteral("outbox.delivering.json"));
}

QString handInsFile()
{
    return QDir(folder()).filePath(QStringLiteral("handins.json"));
}

void makeFolder()
{
    if (!QDir().mkpath(folder()))
        throw PraktikaError(QStringLiteral("Не удалось создать папку «%1».").arg(QDir::toNativeSeparators(folder())));
}

// A lock of the user's on a file of the waiting folder, held while the
// object lives. The system lets it go with the process that holds it, however
// that ends: a program killed at any moment leaves no lock behind.
class UserLock
{
public:
    explicit UserLock(const QString &path)
#ifndef Q_OS_UNIX
        : m_lock(path)
#endif
    {
#ifdef Q_OS_UNIX
        m_path = QFile::encodeName(path);
#endif
    }
    UserLock(const UserLock &) = delete;
    UserLock &operator=(const UserLock &) = delete;
    ~UserLock()
    {
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }

    bool tryLock(int timeoutMs)
    {
        if (!QDir().mkpath(folder()))
            return false;
#ifdef Q_OS_UNIX
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return false;
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
                return true;
            if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired())
                break;
            QThread::msleep(5);
        }
        ::close(m_fd);
        m_fd = -1;
        return false;
#else
        return m_lock.tryLock(timeoutMs);
#endif
    }

private:
#ifdef Q_OS_UNIX
    QByteArray m_path;
    int m_fd = -1;
#else
    QLockFile m_lock;
#endif
};

// Two programs of one user may keep and drop entries of a waiting file at
// once: each change of the file is read, made and written under its lock.
class FileLock
{
public:
    explicit FileLock(const QString &file) : m_lock(file + QStringLiteral(".lock"))
    {
        makeFolder();
        if (!m_lock.tryLock(10000))
            throw PraktikaError(QStringLiteral("Файл ожидающих сдач «%1» занят другой копией программы; повторите "
                                               "попытку.")
                                    .arg(QDir::toNativeSeparators(file)));
    }

private:
    UserLock m_lock;
};

// Another program of the user delivering: it is left to that one.
class DeliveryLock
{
public:
    DeliveryLock() : m_lock(QDir(folder()).filePath(QStringLiteral("outbox.delivery.lock")))
    {
        m_held = m_lock.tryLock(0);
    }
    bool held() const { return m_held; }

private:
    UserLock m_lock;
    bool m_held = false;
};

// The entries as stored, what the program cannot read among them kept as it
// is; none in *readable when the file holds no list of them at all.
QJsonArray parseEntries(QFile &f, const QString &list, bool *readable)
{
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    *readable = doc.isObject();
    return doc.object().value(list).toArray();
}

QJsonArray readEntries(const QString &path, const QString &list)
{
    QFile f(path);
    bool readable = false;
    return f.open(QIODevice::ReadOnly) ? parseEntries(f, list, &readable) : QJsonArray();
}

// Under the lock: a file that cannot be read as a list of entries is put
// aside, never written over, and the file starts anew.
QJsonArray readEntriesForChange(const QString &path, const QString &list)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw PraktikaError(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
    bool readable = false;
    const QJsonArray entries = parseEntries(f, list, &readable);
    f.close();
    if (readable)
        return entries;
    const QString aside =
        path + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (!QFile::rename(path, aside))
        throw PraktikaError(QStringLiteral("Файл «%1» не читается как список ожидающих записей и не может быть отложен.")
                                .arg(QDir::toNativeSeparators(path)));
    return {};
}

void writeEntries(const QString &path, const QString &list, const QJsonArray &entries)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QJsonDocument(QJsonObject{{list, entries}}).toJson()) < 0
        || !f.commit())
        throw PraktikaError(QStringLiteral("Не удалось записать файл «%1»: %2")
                                .arg(QDir::toNativeSeparators(path), f.errorString()));
}

// --- results on the file ---

const QString ResultsList = QStringLiteral("results");

QJsonObject toJson(const Graded &g)
{
    QJsonArray answers;
    for (const Answer &a : g.answers)
        answers << QJsonObject{{QStringLiteral("pos"), a.pos},
                               {QStringLiteral("nom"), QJsonValue::fromVariant(a.nom)},
                               {QStringLiteral("vop_hash"), QJsonValue::fromVariant(a.vopHash)},
                               {QStringLiteral("otv"), QJsonValue::fromVariant(a.otv)},
                               {QStringLiteral("ot"), QJsonValue::fromVariant(a.ot)},
                               {QStringLiteral("correct"), a.correct}};
    QJsonObject o{{QStringLiteral("key"), g.key.toString(QUuid::WithoutBraces)},
                  {QStringLiteral("fio"), g.result.fio},
                  {QStringLiteral("data"), g.result.data.toString(Qt::ISODate)},
                  {QStringLiteral("kol"), g.result.kol},
                  {QStringLiteral("ocenka"), g.result.ocenka},
                  {QStringLiteral("answers"), answers}};
    o.insert(QStringLiteral("correct"), g.correct ? QJsonValue(*g.correct) : QJsonValue());
    return o;
}

// A value of a stored answer: null, a text, or a whole number (a question's).
std::optional<QVariant> answerValue(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QVariant();
    if (v.isString())
        return QVariant(v.toString());
    const double d = v.toDouble();
    if (v.isDouble() && d == std::trunc(d) && std::abs(d) < 9007199254740992.0)
        return QVariant(qint64(d));
    return std::nullopt;
}

// A stored entry as a result; none when it is not what the program writes.
// A result kept by an older program has neither key nor answers.
std::optional<Graded> gradedFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Graded g;
    const QJsonValue key = o.value(QStringLiteral("key"));
    g.key = QUuid::fromString(key.toString());
    if (!key.isUndefined() && g.key.isNull())
        return std::nullopt;
    const QJsonValue fio = o.value(QStringLiteral("fio")), ocenka = o.value(QStringLiteral("ocenka"));
    const QJsonValue kol = o.value(QStringLiteral("kol")), correct = o.value(QStringLiteral("correct"));
    g.result.data = QDate::fromString(o.value(QStringLiteral("data")).toString(), Qt::ISODate);
    if (!fio.isString() || !ocenka.isString() || !kol.isDouble() || !g.result.data.isValid())
        return std::nullopt;
    g.result.fio = fio.toString();
    g.result.ocenka = ocenka.toString();
    g.result.kol = kol.toInt();
    if (correct.isDouble())
        g.correct = correct.toInt();
    for (const QJsonValue &a : o.value(QStringLiteral("answers")).toArray()) {
        const QJsonObject ao = a.toObject();
        const std::optional<QVariant> nom = answerValue(ao.value(QStringLiteral("nom")));
        const std::optional<QVariant> hash = answerValue(ao.value(QStringLiteral("vop_hash")));
        const std::optional<QVariant> otv = answerValue(ao.value(QStringLiteral("otv")));
        const std::optional<QVariant> ot = answerValue(ao.value(QStringLiteral("ot")));
        if (!a.isObject() || !ao.value(QStringLiteral("pos")).isDouble() || !nom || !hash || !otv || !ot)
            return std::nullopt;
        g.answers << Answer{ao.value(QStringLiteral("pos")).toInt(), *nom, *hash, *otv, *ot,
                            ao.value(QStringLiteral("correct")).toBool()};
    }
    return g;
}

bool sameResult(const Result &a, const Result &b)
{
    return a.fio == b.fio && a.data == b.data && a.kol == b.kol && a.ocenka == b.ocenka;
}

QList<Result> legacyResults(const QJsonArray &entries)
{
    QList<Result> out;
    for (const QJsonValue &v : entries)
        if (const std::optional<Graded> g = gradedFromJson(v))
            out << g->result;
    return out;
}

// A delivery of an older program cut short: committed if its first result
// is in the register above the number it recorded; then the results it
// wrote leave the waiting file, if they still head it.
void finishInterrupted(QSqlDatabase db)
{
    if (!QFile::exists(deliveringFile()))
        return;
    QFile f(deliveringFile());
    const QJsonObject o = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    f.close();
    const QList<Result> results = legacyResults(o.value(ResultsList).toArray());
    if (results.isEmpty()) {
        QFile::remove(deliveringFile());
        return;
    }
    const Result &first = results.constFirst();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM Result WHERE id > ? AND fio IS ? AND data = ? AND kol = ? "
                             "AND ocenka IS ?"));
    q.addBindValue(o.value(QStringLiteral("largestBefore")).toInteger());
    q.addBindValue(first.fio);
    q.addBindValue(first.data.toString(Qt::ISODate));
    q.addBindValue(first.kol);
    q.addBindValue(first.ocenka);
    if (!q.exec() || !q.next())
        throw EngineError(QStringLiteral("Журнал результатов недоступен."));
    if (q.value(0).toInt() > 0) {
        const FileLock lock(waitingFile());
        QJsonArray entries = readEntriesForChange(waitingFile(), ResultsList);
        const QList<Result> heading = legacyResults(entries);
        bool heads = heading.size() >= results.size();
        for (qsizetype i = 0; heads && i < results.size(); ++i)
            heads = sameResult(heading[i], results[i]);
        if (heads) {
            for (qsizetype i = 0; i < results.size(); ++i)
                entries.removeFirst();
            writeEntries(waitingFile(), ResultsList, entries);
        }
    }
    QFile::remove(deliveringFile());
}

// Results kept by an older program get their keys before any is written,
// so that each is written once from then on.
void giveKeys()
{
    const FileLock lock(waitingFile());
    QJsonArray entries = readEntriesForChange(waitingFile(), ResultsList);
    bool given = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        QJsonObject o = entries[i].toObject();
        if (!entries[i].isObject() || o.contains(QStringLiteral("key")))
            continue;
        o.insert(QStringLiteral("key"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        entries[i] = o;
        given = true;
    }
    if (given)
        writeEntries(waitingFile(), ResultsList, entries);
}

bool keyStored(Connection &connection, const QUuid &key, const QString &what)
{
    QSqlQuery q(connection.database());
    q.prepare(QStringLiteral("SELECT count(*) FROM ResultKey WHERE key = ?"));
    q.addBindValue(key.toString(QUuid::WithoutBraces));
    if (!q.exec() || !q.next())
        throw EngineError(connection.failureText(what, q.lastError()));
    return q.value(0).toInt() > 0;
}

void run(Connection &connection, QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw EngineError(connection.failureText(what, q.lastError()));
}

// The result row through the register's row source (which then shows it),
// its key and its answers, in one transaction. False when the register
// holds the key already.
bool write(TDataModule2 &dm, const Graded &g)
{
    Connection &connection = *dm.ADOConnection1;
    const QString what = QStringLiteral("Не удалось сохранить результат в журнале");
    // An older file gets the tables of keys and answers at the first write it can take.
    if (!Schema::addNewTables(connection.database()))
        throw EngineError(QStringLiteral("%1: не удалось добавить в базу данных таблицы ключей и ответов сдач "
                                         "(база данных сейчас недоступна для записи).")
                              .arg(what));
    if (keyStored(connection, g.key, what))
        return false;
    RowSource *register_ = dm.tblResult;
    try {
        Transaction transaction(connection, {register_});
        register_->insert();
        register_->setValue(QStringLiteral("fio"), g.result.fio);
        register_->setValue(QStringLiteral("data"), g.result.data);
        register_->setValue(QStringLiteral("kol"), g.result.kol);
        register_->setValue(QStringLiteral("ocenka"), g.result.ocenka);
        register_->post();
        const QVariant id = register_->value(QStringLiteral("id"));
        QSqlQuery q(connection.database());
        q.prepare(QStringLiteral("INSERT INTO ResultKey (result_id, key, correct) VALUES (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(g.key.toString(QUuid::WithoutBraces));
        q.addBindValue(g.correct ? QVariant(*g.correct) : QVariant());
        run(connection, q, what);
        q.prepare(QStringLiteral("INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        for (const Answer &a : g.answers) {
            q.bindValue(0, id);
            q.bindValue(1, a.pos);
            q.bindValue(2, a.nom);
            q.bindValue(3, a.vopHash);
            q.bindValue(4, a.otv);
            q.bindValue(5, a.ot);
            q.bindValue(6, a.correct ? 1 : 0);
            run(connection, q, what);
        }
        q.finish();
        transaction.commit();
    } catch (const PraktikaError &) {
        if (register_->isOpen())
            register_->cancel();
        // Another program of the user wrote it in the meantime: it stands once.
        bool written = false;
        try {
            written = keyStored(connection, g.key, what);
        } catch (const PraktikaError &) {
        }
        if (written)
            return false;
        throw;
    }
    return true;
}

// A waiting result as the helper reads it; none for one kept without the
// question drawn at each position (by an older program).
std::optional<Handin::Request> helperRequest(const Graded &g)
{
    if (g.key.isNull() || g.answers.size() != TestLength)
        return std::nullopt;
    QList<Answer> answers = g.answers;
    std::sort(answers.begin(), answers.end(), [](const Answer &a, const Answer &b) { return a.pos < b.pos; });
    Handin::Request r{g.key, g.result.fio, g.result.data, {}, {}};
    for (const Answer &a : answers) {
        bool ok = false;
        const qint64 nom = a.nom.toLongLong(&ok);
        if (a.nom.isNull() || !ok)
            return std::nullopt;
        r.nom1 << nom;
        r.otv << (a.otv.isNull() ? QString() : a.otv.toString());
    }
    return r;
}

// The helper writes the installed shared database and no other: a program
// on a file elsewhere that it cannot write keeps its hand-ins waiting for it.
bool isHelpersDatabase(const QString &fileName)
{
#ifdef PRAKTIKA_SHARED_DIR
    const QFileInfo shared(QDir(QStringLiteral(PRAKTIKA_SHARED_DIR)).filePath(QStringLiteral("praktika.db")));
    const QFileInfo file(fileName);
    return shared.exists() && file.exists() && shared.canonicalFilePath() == file.canonicalFilePath();
#else
    Q_UNUSED(fileName);
    return false;
#endif
}

// Through the helper, one at a time, in the order they were kept.
int deliverThroughHelper()
{
    int delivered = 0;
    for (const Graded &g : waitingResults()) {
        if (!helperRequest(g))
            continue; // only a user who may write the file can write it in
        try {
            sendToHelper(g);
        } catch (const Refused &) {
            continue; // it stays as it was kept; the others go on
        } catch (const PraktikaError &) {
            break; // the helper cannot write now: the rest waits with it
        }
        ++delivered;
        try {
            dropResult(g.key);
        } catch (const PraktikaError &) {
            // Sent again later, the key gets the same figures and nothing is stored twice.
        }
    }
    return delivered;
}

int deliverResults(TDataModule2 &dm)
{
    if (throughHelper(dm))
        return deliverThroughHelper();
    if (!dm.tblResult->isOpen())
        return 0;
    try {
        finishInterrupted(dm.ADOConnection1->database());
        giveKeys();
    } catch (const PraktikaError &) {
        return 0; // still waiting; the next start or hand-in tries again
    }
    int delivered = 0;
    for (const Graded &g : waitingResults()) {
        if (g.key.isNull())
            continue;
        try {
            delivered += write(dm, g) ? 1 : 0;
        } catch (const ValueError &) {
            continue; // as it is, the register never takes it; the others go on
        } catch (const PraktikaError &) {
            break; // the database cannot take them now: the rest waits with it
        }
        try {
            dropResult(g.key);
        } catch (const PraktikaError &) {
            // Delivered again later, its key is found in the register and it is not written twice.
        }
    }
    return delivered;
}

// --- hand-ins to a server ---

const QString HandInsList = QStringLiteral("handIns");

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
    keep(Graded{QUuid::createUuid(), result, std::nullopt, {}});
}

void keep(const Graded &graded)
{
    const FileLock lock(waitingFile());
    QJsonArray entries = readEntriesForChange(waitingFile(), ResultsList);
    entries << toJson(graded);
    writeEntries(waitingFile(), ResultsList, entries);
}

QList<Graded> waitingResults()
{
    QList<Graded> out;
    for (const QJsonValue &v : readEntries(waitingFile(), ResultsList))
        if (std::optional<Graded> g = gradedFromJson(v))
            out << *g;
    return out;
}

void store(TDataModule2 &dm, const Graded &graded)
{
    write(dm, graded);
    try {
        dropResult(graded.key);
    } catch (const PraktikaError &) {
        // Delivered again later, its key is found in the register and it is not written twice.
    }
}

void dropResult(const QUuid &key)
{
    const FileLock lock(waitingFile());
    const QJsonArray entries = readEntriesForChange(waitingFile(), ResultsList);
    QJsonArray left;
    for (const QJsonValue &v : entries)
        if (!v.isObject() || QUuid::fromString(v.toObject().value(QStringLiteral("key")).toString()) != key)
            left << v;
    if (left.size() != entries.size())
        writeEntries(waitingFile(), ResultsList, left);
}

int waiting()
{
    if (TDataModule2::usesServer())
        return int(waitingHandIns().size());
    return int(waitingResults().size());
}

int deliver(TDataModule2 &dm)
{
    // The file's results wait for the file: a computer has no right on a server's register.
    const bool server = dm.ADOConnection1->isServer();
    if (server ? readEntries(handInsFile(), HandInsList).isEmpty() : readEntries(waitingFile(), ResultsList).isEmpty())
        return 0;
    const DeliveryLock lock;
    if (!lock.held())
        return 0;
    return server ? deliverHandIns(dm) : deliverResults(dm);
}

QString helperPath()
{
    if (!g_testHelper.isEmpty())
        return g_testHelper;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("praktika-handin"));
}

void useHelperForTests(const QString &path)
{
    g_testHelper = path;
}

bool throughHelper(const TDataModule2 &dm)
{
    if (dm.ADOConnection1->isServer())
        return false;
    if (!g_testHelper.isEmpty())
        return true;
    return !dm.registerWritable() && isHelpersDatabase(TDataModule2::databaseFileName());
}

Scored sendToHelper(const Graded &graded)
{
    const std::optional<Handin::Request> request = helperRequest(graded);
    if (!request)
        throw Refused(QStringLiteral("Сдача теста не принята: в ней нет номера вопроса для каждой из %1 позиций.")
                          .arg(TestLength));
    const QString what = QStringLiteral("Результат не удалось записать в журнал");
    const QString path = helperPath();
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo(path).isExecutable())
        throw EngineError(QStringLiteral("%1: программа сдачи тестов «%2» не найдена.").arg(what, shown));
    QProcess helper;
    helper.start(path, {});
    if (!helper.waitForStarted(5000))
        throw EngineError(
            QStringLiteral("%1: не удалось запустить программу сдачи тестов «%2»: %3").arg(what, shown, helper.errorString()));
    helper.write(Handin::format(*request));
    helper.closeWriteChannel();
    if (!helper.waitForFinished(HelperTimeoutMs)) {
        helper.kill();
        helper.waitForFinished(1000);
        throw EngineError(QStringLiteral("%1: программа сдачи тестов не ответила за %2 с.").arg(what).arg(HelperTimeoutMs / 1000));
    }
    const QString said = QString::fromUtf8(helper.readAllStandardError().left(Handin::MaxInput)).trimmed();
    if (helper.exitStatus() != QProcess::NormalExit)
        throw EngineError(QStringLiteral("%1: программа сдачи тестов завершилась аварийно.").arg(what));
    switch (helper.exitCode()) {
    case Handin::Scored:
        if (const std::optional<Handin::Figures> f = Handin::parseFigures(helper.readAllStandardOutput()))
            return {f->correct, f->kol, f->ocenka};
        throw EngineError(QStringLiteral("%1: программа сдачи тестов ответила не по форме.").arg(what));
    case Handin::Malformed:
    case Handin::UnknownQuestion:
        throw Refused(said.isEmpty() ? QStringLiteral("Сдача теста не принята.") : said);
    default:
        throw EngineError(said.isEmpty() ? QStringLiteral("%1: программа сдачи тестов завершилась с кодом %2.")
                                               .arg(what)
                                               .arg(helper.exitCode())
                                         : said);
    }
}

void keep(const HandIn &handIn)
{
    const FileLock lock(handInsFile());
    QJsonArray entries = readEntriesForChange(handInsFile(), HandInsList);
    entries << toJson(handIn);
    writeEntries(handInsFile(), HandInsList, entries);
}

QList<HandIn> waitingHandIns()
{
    QList<HandIn> out;
    for (const QJsonValue &v : readEntries(handInsFile(), HandInsList))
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
    const FileLock lock(handInsFile());
    const QJsonArray entries = readEntriesForChange(handInsFile(), HandInsList);
    QJsonArray left;
    for (const QJsonValue &v : entries)
        if (!v.isObject() || QUuid::fromString(v.toObject().value(QStringLiteral("key")).toString()) != key)
            left << v;
    if (left.size() != entries.size())
        writeEntries(handInsFile(), HandInsList, left);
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
