#include "content/documents.h"

#include "data/values.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Content {

QString programFolder()
{
    QString file = QCoreApplication::applicationFilePath();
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

    QString resolved = base;
    const QStringList names = path.mid(base.size()).split(u'/');
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        if (i > 0)
            resolved += u'/';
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

bool sameContents(const QString &a, const QString &b)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 16) != fb.read(1 << 16))
            return false;
    }
    return true;
}

} // namespace

QString placeInFolder(const QString &source, const QString &folder)
{
    const QFileInfo from(source);
    const QString name = from.fileName();
    if (!from.isFile())
        throw DocumentError(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(source)));
    const QDir target(folder);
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
    if (!QDir().mkpath(folder) || !QFile::copy(source, placed))
        throw DocumentError(QStringLiteral("Не удалось скопировать файл «%1» в папку документов «%2»: "
                                           "нет права на запись или нет места. Запись не добавлена.")
                                .arg(name, QDir::toNativeSeparators(folder)));
    return name;
}

} // namespace Content
