/*
 * Composes document paths, finds where they really lead and decides whether a file may be shown or
 * taken in. viewerDocument builds a path with documentPath, which also matches letter case, then
 * resolves it and its folder with resolvedPath, compares them with liesBelow and finally asks
 * fileFault. checkChosenDocument applies the same verdict to a chosen file's name, and
 * placeInFolder calls it before copying. No state is kept between calls: the answers come from the
 * file system as it is at that moment.
 */
#include "content/documents.h"

#include "data/values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Content {

QString programFolder()
{
    QString file = QCoreApplication::applicationFilePath();
    // Empty when the file no longer exists under that path, for instance after being replaced
    // while running; the unresolved path then serves.
    const QString resolved = QFileInfo(file).canonicalFilePath();
    if (!resolved.isEmpty())
        file = resolved;
    QString folder = QFileInfo(file).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString matchLetterCase(const QString &base, const QString &path)
{
    if (QFileInfo::exists(path) || !path.startsWith(base))
        return path;

    // With base "/p/" and "Glava/Text/a.htm", where the disk holds "Glava/text/A.HTM", the walk
    // keeps "Glava", takes "text", looks inside it and ends with "/p/Glava/text/A.HTM".
    QString resolved = base;
    const QStringList names = path.mid(base.size()).split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        if (i > 0)
            resolved += u'/';
        // Empty names come from doubled or trailing slashes. They and the dot names are kept as
        // written, since the folder listing below does not contain them.
        if (name.isEmpty() || name == u"." || name == u".." || QFileInfo::exists(resolved + name)) {
            resolved += name;
            continue;
        }
        QStringList matches;
        const QStringList entries = QDir(resolved.isEmpty() ? QStringLiteral(".") : resolved)
                                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot,
                                                   QDir::NoSort);
        for (const QString &entry : entries)
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                matches << entry;
        if (matches.isEmpty())
            return path; // the viewer or the word processor reports it in its own way
        // The listing is unsorted, so without this the choice would depend on the file system.
        // Capitals sort first: "A.htm" wins over "a.htm".
        std::sort(matches.begin(), matches.end());
        resolved += matches.first();
    }
    return resolved;
}

QVariant documentPath(const QString &programFolder, const QString &folder, const QVariant &file)
{
    if (!file.isValid() || file.isNull())
        return QVariant();
    QString name = Values::asText(file);
    // Must come before matchLetterCase, which splits names at '/' only.
    name.replace(u'\\', u'/');
    return matchLetterCase(programFolder, programFolder + folder + name);
}

QString guidePath(const QString &programFolder)
{
    return matchLetterCase(programFolder, programFolder + textsFolder() + guideFileName());
}

QString viewerPath(const QVariant &path)
{
    return Values::toText(path, QStringLiteral("file"));
}

namespace {

// As many links as the system itself follows in one path.
constexpr int MaxLinks = 40;

// Keeps the root from doubling its separator: "/" and "a" give "/a", not "//a".
QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The link's own text: its ".." must be taken after the link's folder is
// resolved, not cleaned away beforehand.
QString linkText(const QString &link)
{
#ifdef Q_OS_UNIX
    QByteArray buffer(4096, Qt::Uninitialized);
    // readlink ends its text with no zero byte, so its count n decides where the name stops. On
    // failure Qt's own answer is used below.
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer.data(), size_t(buffer.size()));
    if (n >= 0)
        return QFile::decodeName(buffer.left(n));
#endif
    return QFileInfo(link).symLinkTarget();
}

// Goes part by part and starts over at the first link, with its target and the remaining parts, so
// links and ".." within the target are resolved too. If "/d/Glava/x" links to "../out",
// "/d/Glava/x/a.htm" becomes "/d/Glava/../out/a.htm" and then "/d/out/a.htm". links is passed on,
// so the limit holds for the whole path.
QString resolve(const QString &path, int links)
{
    QString absolute = QDir::fromNativeSeparators(path);
    if (QDir::isRelativePath(absolute))
        absolute = joined(QDir::currentPath(), absolute);
    // 1 for "/a", 3 for "C:/a".
    const qsizetype rootEnd = absolute.indexOf(u'/') + 1; // "/" or "C:/"
    const QString root = absolute.left(rootEnd);
    const QStringList parts = absolute.mid(rootEnd).split(u'/', Qt::SkipEmptyParts);

    QString current = root;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part == u".")
            continue;
        if (part == u"..") {
            // current holds no link, so its parent is the one the system finds.
            const qsizetype cut = current.lastIndexOf(u'/');
            // From "/a/b" the cut is at 2 and leaves "/a". From "/a" it is at 0, before rootEnd,
            // so the root stays; ".." never climbs above it.
            current = cut < rootEnd ? root : current.left(cut);
            continue;
        }
        const QString next = joined(current, part);
        const QFileInfo info(next);
        const QString rest = parts.mid(i + 1).join(u'/');
        if (info.isSymLink()) {
            // The 41st link gives up with an empty string, which also ends a loop; liesBelow
            // refuses it.
            if (++links > MaxLinks)
                return QString();
            const QString target = QDir::fromNativeSeparators(linkText(next));
            // A relative target counts from the folder holding the link, which is current.
            const QString followed = QDir::isRelativePath(target) ? joined(current, target) : target;
            return resolve(rest.isEmpty() ? followed : joined(followed, rest), links);
        }
        // Must follow the link test: exists() follows links and is false for a broken one, whose
        // target would then go unnoticed. Below a missing name there are no links to follow, so
        // cleaning the text is enough.
        if (!info.exists())
            return QDir::cleanPath(rest.isEmpty() ? next : joined(next, rest));
        current = next;
    }
    return current;
}

} // namespace

QString resolvedPath(const QString &path)
{
    return resolve(path, 0);
}

bool liesBelow(const QString &resolvedFolder, const QString &resolvedPath)
{
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    if (resolvedFolder.isEmpty() || resolvedPath.isEmpty())
        return false;
    // With the separator added, "/d/GlavaOld/a.htm" does not pass for a file below "/d/Glava". The
    // size test leaves out the folder itself.
    const QString prefix = resolvedFolder.endsWith(u'/') ? resolvedFolder : resolvedFolder + u'/';
    return resolvedPath.size() > prefix.size() && resolvedPath.startsWith(prefix, names);
}

DocumentFault fileFault(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return DocumentFault::Missing;
    if (!info.isFile())
        return DocumentFault::NotAFile; // a folder, or a pipe that would hang the viewer
    // Opened only to learn whether it can be; nothing is read, and the file closes with the
    // object.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DocumentFault::Unreadable;
    return DocumentFault::None;
}

ViewerDocument viewerDocument(const QString &programFolder, const QString &folder, const QVariant &file)
{
    ViewerDocument document;
    // A null file throws here, before any fault is set; NoFileName is for a name that is present
    // but empty.
    document.path = viewerPath(documentPath(programFolder, folder, file));
    const QString resolvedFolder = resolvedPath(programFolder + folder);
    const QString resolved = resolvedPath(document.path);
    // Tested first, because an empty name composes to the folder itself and would be reported as
    // NotAFile. fileFault comes last, so a file outside the folder is never opened.
    if (Values::asText(file).isEmpty())
        document.fault = DocumentFault::NoFileName;
    else if (!resolved.isEmpty() && QDir::cleanPath(resolved) == QDir::cleanPath(resolvedFolder))
        document.fault = DocumentFault::NotAFile; // "." names the folder itself
    else if (!liesBelow(resolvedFolder, resolved))
        document.fault = DocumentFault::OutsideFolder;
    else
        document.fault = fileFault(document.path);
    return document;
}

// None leaves the switch and gives an empty text. CannotShow gets its words here, though neither
// fileFault nor viewerDocument sets it.
QString faultText(DocumentFault fault, const QString &file, const QString &folder)
{
    const QString where = QDir::toNativeSeparators(folder);
    switch (fault) {
    case DocumentFault::None:
        break;
    case DocumentFault::NoFileName:
        return QStringLiteral("Для этого документа не указан файл.");
    case DocumentFault::OutsideFolder:
        return QStringLiteral("Файл «%1» лежит вне папки документов «%2»; такие файлы не показываются.")
            .arg(file, where);
    case DocumentFault::Missing:
        return QStringLiteral("Файл «%1» не найден в папке «%2».").arg(file, where);
    case DocumentFault::NotAFile:
        return QStringLiteral("«%1» в папке «%2» — не файл документа, а папка или устройство.").arg(file, where);
    case DocumentFault::Unreadable:
        return QStringLiteral("Файл «%1» в папке «%2» не удаётся прочитать: нет права на чтение.").arg(file, where);
    case DocumentFault::CannotShow:
        return QStringLiteral("Файл «%1» — в формате, которого просмотр документов не показывает.").arg(file);
    }
    return QString();
}

namespace {

bool sameContents(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    // Different sizes settle it without reading. A file that cannot be opened counts as different,
    // so placeInFolder refuses the name instead of taking the files for the same.
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        // Blocks of 65536 bytes keep large files out of memory: 150000 bytes take three rounds,
        // the last of 18928.
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

} // namespace

void checkChosenDocument(const QString &source, const QString &folder)
{
    const QFileInfo from(source);
    // Asked before isFile, which follows links and would accept a link to a regular file.
    if (from.isSymLink())
        throw DocumentError(QStringLiteral("«%1» — символическая ссылка, а не сам документ. Выберите файл, на "
                                           "который она указывает; запись не добавлена.")
                                .arg(QDir::toNativeSeparators(source)));
    if (!from.isFile())
        throw DocumentError(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(source)));
    // The viewer's own rule, on the name as it will be stored.
    const QString base = QDir(folder).absolutePath() + u'/';
    // The folder goes in as the base with an empty subfolder, so it is itself the boundary. On
    // Unix a file may be called "..\a.htm"; documentPath turns that into "../a.htm", which falls
    // outside.
    const DocumentFault fault = viewerDocument(base, QString(), from.fileName()).fault;
    // Only these faults come from the name itself. Missing is expected here, as the file need not
    // be in the folder yet.
    if (fault == DocumentFault::OutsideFolder || fault == DocumentFault::NoFileName)
        throw DocumentError(QStringLiteral("Имя файла «%1» не подходит для документа: %2 Переименуйте файл; запись "
                                           "не добавлена.")
                                .arg(from.fileName(), faultText(fault, from.fileName(), folder)));
}

QString placeInFolder(const QString &source, const QString &folder)
{
    checkChosenDocument(source, folder);
    const QFileInfo from(source);
    const QString name = from.fileName();
    const QDir target(folder);
    // The source already lies in the folder, perhaps reached through a link, so there is nothing
    // to copy. A folder that does not exist yet gives an empty path and never matches.
    if (from.canonicalPath() == QFileInfo(folder).canonicalFilePath())
        return name;
    const QString placed = target.filePath(name);
    if (QFileInfo::exists(placed)) {
        if (sameContents(source, placed))
            return name;
        throw DocumentError(QStringLiteral("В папке документов «%1» уже есть другой файл с именем «%2». "
                                           "Переименуйте выбранный файл или удалите тот, что в папке; "
                                           "запись не добавлена.")
                                .arg(QDir::toNativeSeparators(folder), name));
    }
    // mkpath goes first because copy creates no folders. QFile::copy fails if the target exists,
    // so a file that appeared after the check above is not overwritten either.
    if (!QDir().mkpath(folder) || !QFile::copy(source, placed))
        throw DocumentError(QStringLiteral("Не удалось скопировать файл «%1» в папку документов «%2»: "
                                           "нет права на запись или нет места. Запись не добавлена.")
                                .arg(name, QDir::toNativeSeparators(folder)));
    return name;
}

} // namespace Content
