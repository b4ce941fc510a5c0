#include "app/setup.h"

#include "data/course.h"
#include "data/errors.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

namespace Setup {

QString defaultCourseFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("course"));
}

void createDatabase(const QString &path, const QString &courseFolder)
{
    const QFileInfo target(path);
    if (target.exists())
        throw EngineError(QStringLiteral("Файл «%1» уже существует; он не будет перезаписан.")
                              .arg(QDir::toNativeSeparators(target.absoluteFilePath())));
    if (!target.absoluteDir().exists())
        throw EngineError(QStringLiteral("Папка «%1» не существует.")
                              .arg(QDir::toNativeSeparators(target.absolutePath())));

    // Built under a temporary name and renamed at the end, so a failure
    // never leaves a half-made database under the real name.
    const QString temp = target.absoluteFilePath() + QStringLiteral(".new-")
                         + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString connection = QStringLiteral("praktika-setup-") + QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(temp);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            try {
                Schema::create(db);
                if (!courseFolder.isEmpty())
                    Course::load(db, courseFolder);
            } catch (const PraktikaError &e) {
                failure = e.message();
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (failure.isEmpty() && !QFile::rename(temp, target.absoluteFilePath()))
        failure = QStringLiteral("не удалось переименовать временный файл в «%1»").arg(target.fileName());
    if (!failure.isEmpty()) {
        QFile::remove(temp);
        throw EngineError(QStringLiteral("База данных не создана: %1").arg(failure));
    }
}

} // namespace Setup
