/*
 * Keeps a local copy of documents held in a server's table, and puts chosen files onto that
 * server. sync takes the server's list, deletes local files missing from it, reads from the server
 * the documents whose SHA-256 differs, then records hashes, sizes and times in documents.json.
 * syncDocuments runs it for the shared connection and turns errors into text for the user.
 * placeOnServer works the other way, from a local file into the table, and keep writes one
 * document's content into the copy through the same path check and write as sync. documentsBase
 * chooses between this copy and the program's folder.
 */
#include "content/documentcache.h"

#include "content/documents.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/serverdocuments.h"
#include "data/unit2.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace DocumentCache {

namespace {

// Set by useFolderForTests and looked at on every call of folder(), so a change takes effect at
// once; empty means the application data folder.
QString g_testFolder;

// Callers append names by plain concatenation: without the separator "copy" and "Glava/" would
// become "copyGlava/".
QString withSeparator(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The copy's documents' folder: the base and "Glava/".
QString documentsFolder(const QString &base)
{
    return withSeparator(base) + Content::assignmentsFolder();
}

// Whether path, below the documents' folder, stays inside it with every link resolved.
bool staysInside(const QString &documents, const QString &path)
{
    // An invalid path is turned away before anything is resolved. Both sides are resolved, so a
    // documents' folder that is itself a link still works, while a link inside it leading
    // elsewhere fails. A loop of links resolves to an empty string, which liesBelow rejects.
    return ServerDocuments::isValidPath(path)
           && Content::liesBelow(Content::resolvedPath(documents), Content::resolvedPath(documents + path));
}

// The SHA-256 of the file at path; empty when it is no file that can be read.
QString fileSha256(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // False when reading fails partway, so the hash of half a file is never returned.
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Written beside the document and renamed over it: a program killed on the
// way leaves the old document or the new one, never half of one.
QString write(const QString &target, const QByteArray &content)
{
    // A path such as "Text/a.htm" needs its folder first: QSaveFile creates its temporary file
    // there and makes no folders. mkpath also succeeds when the folder exists.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return QStringLiteral("не удалось создать папку");
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A short write, as on a full disk, discards the temporary file; the target keeps its old
    // content.
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return file.errorString();
    }
    if (!file.commit())
        return file.errorString();
    // Empty stands for success; sync and keep both test the result with isEmpty().
    return {};
}

// What the copy knows of each document it wrote or checked: its SHA-256,
// for as long as the file keeps the size and the time it had then. Spares
// reading every document at every start; a file changed since is read.
struct Known
{
    QString sha256;
    // No file has size -1, so an index entry without a numeric size never matches and its file is
    // hashed again.
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const Known &) const = default;
};

// Lies beside the documents' folder, not in it; inside, sync would remove it as a file the server
// does not list.
QString indexFile(const QString &base)
{
    return withSeparator(base) + QStringLiteral("documents.json");
}

// A missing or malformed index gives an empty one, and an entry without exactly three elements is
// skipped. Either way the files concerned are just hashed again. The order of the elements must
// match writeIndex.
QHash<QString, Known> readIndex(const QString &base)
{
    QFile file(indexFile(base));
    QHash<QString, Known> index;
    if (!file.open(QIODevice::ReadOnly))
        return index;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QJsonArray entry = it.value().toArray();
        if (entry.size() == 3)
            index.insert(it.key(), {entry[0].toString(), entry[1].toInteger(-1), entry[2].toInteger()});
    }
    return index;
}

// A lost index only costs reading the documents once more.
void writeIndex(const QString &base, const QHash<QString, Known> &index)
{
    QJsonObject all;
    for (auto it = index.begin(); it != index.end(); ++it)
        all.insert(it.key(), QJsonArray{it->sha256, it->size, it->modified});
    // A failure here is let pass: the old index stays, and its entries are still checked against
    // size and time before use.
    QSaveFile file(indexFile(base));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(all).toJson(QJsonDocument::Compact));
        file.commit();
    }
}

// Describes the file as it is on disk, so after a download it must be given a QFileInfo made after
// the write.
Known stamp(const QFileInfo &info, const QString &sha256)
{
    return {sha256, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// The SHA-256 of the copy's file, from the index while the file is as it was.
QString localSha256(const QString &target, const QHash<QString, Known> &index, const QString &path)
{
    const QFileInfo info(target);
    if (!info.isFile())
        return {};
    const auto it = index.constFind(path);
    // Both must agree. With 1200 bytes recorded, a file of 1300 is read again, and so is one still
    // of 1200 bytes but with another time.
    if (it != index.cend() && it->size == info.size() && it->modified == info.lastModified().toMSecsSinceEpoch())
        return it->sha256;
    return fileSha256(target);
}

// The files below the documents' folder, by their paths in it. Links to
// folders are not entered: nothing outside the copy is ever removed.
QStringList cachedFiles(const QString &documents, QStringList *folders)
{
    QStringList files;
    // Hidden and System bring in dot files and broken links too, which would otherwise stay in the
    // copy unnoticed.
    QDirIterator it(documents, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Cuts the prefix with its trailing separator: "/x/Glava/Text/a.htm" becomes "Text/a.htm",
        // the form the server's list uses.
        const QString path = info.filePath().mid(documents.size());
        // isDir follows links, so a link to a folder lands in neither list. A link to a file is
        // listed as a file, and removing it deletes the link, not its target.
        if (info.isDir() && !info.isSymLink())
            folders->append(info.filePath());
        else if (!info.isDir())
            files.append(path);
    }
    return files;
}

QString listed(const QStringList &paths)
{
    QStringList quoted;
    for (const QString &p : paths)
        quoted << QStringLiteral("«%1»").arg(p);
    return quoted.join(QStringLiteral(", "));
}

// Entries of failed already carry their quotes and reasons; refused holds bare paths, which
// listed() quotes. With both lists empty the text is empty, meaning nothing went wrong.
QString problemOf(const SyncResult &r, const QString &documents)
{
    QStringList parts;
    const QString where = QDir::toNativeSeparators(documents);
    if (!r.refused.isEmpty())
        parts << QStringLiteral("Документы %1 с сервера не сохранены на этом компьютере: их путь ведёт за пределы "
                                "папки документов «%2». Учителю стоит удалить или переименовать их на сервере.")
                     .arg(listed(r.refused), where);
    if (!r.failed.isEmpty())
        parts << QStringLiteral("Документы с сервера не удалось сохранить в папке «%1»: %2. Показываются их прежние "
                                "копии, если они есть.")
                     .arg(where, r.failed.join(QStringLiteral("; ")));
    return parts.join(u' ');
}

} // namespace

QString folder()
{
    return withSeparator(g_testFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                : g_testFolder);
}

void useFolderForTests(const QString &f)
{
    g_testFolder = f;
}

// Also gives the program's folder while there is no data module or connection yet.
QString documentsBase()
{
    if (DataModule2 && DataModule2->ADOConnection1 && DataModule2->ADOConnection1->isServer())
        return folder();
    return Content::programFolder();
}

// If the server lists A and B and the copy holds an unchanged B and a C, then C is removed, A is
// downloaded and B is only stamped for the index.
SyncResult sync(QSqlDatabase db, const QString &base)
{
    const QString documents = documentsFolder(base);
    SyncResult result;
    QHash<QString, QString> wanted;
    for (const ServerDocuments::Entry &e : ServerDocuments::list(db)) {
        // A refused path stays out of wanted, so a local file of that name is removed like any
        // other unlisted one.
        if (ServerDocuments::isValidPath(e.path))
            wanted.insert(e.path, e.sha256);
        else
            result.refused << e.path;
    }

    // What the server no longer holds goes first, so that its names are free.
    QStringList folders;
    // The whole list is gathered before the loop, so deleting does not disturb a running directory
    // iterator.
    for (const QString &path : cachedFiles(documents, &folders)) {
        if (wanted.contains(path))
            continue;
        if (QFile::remove(documents + path))
            result.removed << path;
        else
            result.failed << QStringLiteral("«%1» не удалён").arg(path);
    }
    // Deepest first: a folder left empty goes too, the documents' folder stays.
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // rmdir removes only empty folders, so its result needs no check. "Text/Old" is longer than
    // "Text" and goes first, which may leave "Text" empty in turn.
    for (const QString &f : folders)
        QDir().rmdir(f);

    const QHash<QString, Known> index = readIndex(base);
    // Starts empty rather than as a copy of index, so entries of removed or failed documents drop
    // out.
    QHash<QString, Known> known;
    ServerDocuments::Reader reader(db);
    QStringList paths = wanted.keys();
    std::sort(paths.begin(), paths.end());
    for (const QString &path : paths) {
        if (!staysInside(documents, path)) {
            result.refused << path;
            continue;
        }
        const QString target = documents + path;
        const QString local = localSha256(target, index, path);
        // The test for empty keeps a missing or unreadable file from counting as equal to an empty
        // hash in the list.
        if (!local.isEmpty() && local == wanted.value(path)) {
            known.insert(path, stamp(QFileInfo(target), wanted.value(path)));
            continue;
        }
        const std::optional<ServerDocuments::Document> document = reader.read(path);
        if (!document)
            continue; // deleted since the list was read: the next sync removes it here
        // Checked before writing, so damaged content never replaces a good copy. The comparison is
        // with the hash read along with the content, not the one in wanted: the document may have
        // been replaced since the list was read.
        if (ServerDocuments::sha256(document->content) != document->sha256) {
            result.failed << QStringLiteral("«%1» пришёл с сервера повреждённым").arg(path);
            continue;
        }
        const QString why = write(target, document->content);
        if (why.isEmpty()) {
            result.downloaded << path;
            known.insert(path, stamp(QFileInfo(target), document->sha256));
        } else {
            result.failed << QStringLiteral("«%1» (%2)").arg(path, why);
        }
    }
    if (known != index)
        writeIndex(base, known);
    result.problem = problemOf(result, documents);
    return result;
}

SyncResult syncDocuments() noexcept
{
    SyncResult result;
    if (!DataModule2 || !DataModule2->ADOConnection1 || !DataModule2->ADOConnection1->isServer())
        return result;
    Connection &connection = *DataModule2->ADOConnection1;
    try {
        // Inside the try, so that a failed reconnection also ends up as text in problem.
        connection.reconnectIfLost();
        result = sync(connection.database(), folder());
    } catch (const PraktikaError &e) {
        connection.noteFailure();
        // result is still empty here, as the assignment never took place; its lists do not tell
        // what sync did before it threw.
        result.problem = QStringLiteral("Документы с сервера не обновлены: %1 Показываются документы, сохранённые "
                                        "на этом компьютере.")
                             .arg(e.message());
    } catch (const std::exception &e) {
        result.problem = QStringLiteral("Документы с сервера не обновлены: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return result;
}

Placed placeOnServer(QSqlDatabase db, const QString &source, const QString &folder)
{
    Content::checkChosenDocument(source, documentsBase() + folder);
    const QFileInfo from(source);
    Placed placed;
    placed.name = from.fileName();
    // The table's paths start below "Glava/": folder "Glava/Text/" and "a.htm" give "Text/a.htm",
    // and folder "Glava/" gives just "a.htm".
    placed.path = folder.mid(Content::assignmentsFolder().size()) + placed.name;
    if (!ServerDocuments::isValidPath(placed.path))
        throw DocumentError(QStringLiteral("Имя файла «%1» не подходит для документа: в нём обратная косая черта "
                                           "или управляющий знак. Переименуйте файл; запись не добавлена.")
                                .arg(placed.name));
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        throw DocumentError(QStringLiteral("Файл «%1» не удаётся прочитать (%2); запись не добавлена.")
                                .arg(QDir::toNativeSeparators(source), file.errorString()));
    placed.content = file.readAll();
    // No value means the path is free and the document is added. An equal hash means it is already
    // there, so placing the same file twice adds nothing; a different hash is refused.
    const std::optional<QString> stored = ServerDocuments::storedSha256(db, placed.path);
    if (!stored) {
        ServerDocuments::add(db, placed.path, placed.content);
    } else if (*stored != ServerDocuments::sha256(placed.content)) {
        throw DocumentError(QStringLiteral("В документах на сервере уже есть другой файл с именем «%1» в папке "
                                           "«%2». Переименуйте выбранный файл или удалите тот, что на сервере; "
                                           "запись не добавлена.")
                                .arg(placed.name, QDir::toNativeSeparators(folder)));
    }
    return placed;
}

// The catch-all is needed because an exception leaving a noexcept function ends the program.
// documents.json is not updated here; the next sync hashes the file and records it.
bool keep(const QString &base, const QString &path, const QByteArray &content) noexcept
{
    try {
        const QString documents = documentsFolder(base);
        return staysInside(documents, path) && write(documents + path, content).isEmpty();
    } catch (...) {
        return false;
    }
}

} // namespace DocumentCache
