#include "data/settings.h"

#include "data/passwordhash.h"

#include <QSettings>

namespace {

const QString AdminPasswordKey = QStringLiteral("AdminPassword");
const QString DatabasePasswordKey = QStringLiteral("DatabasePassword");

QString g_systemFile;
QString g_userFile;

std::unique_ptr<QSettings> open(Settings::Scope scope)
{
    const QString &testFile = scope == Settings::Scope::System ? g_systemFile : g_userFile;
    if (!testFile.isEmpty())
        return std::make_unique<QSettings>(testFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat,
                                       scope == Settings::Scope::System ? QSettings::SystemScope
                                                                        : QSettings::UserScope,
                                       QStringLiteral("praktika"), QStringLiteral("praktika"));
}

std::optional<QString> read(const QString &key)
{
    for (Settings::Scope scope : {Settings::Scope::System, Settings::Scope::User}) {
        auto s = open(scope);
        const QVariant v = s->value(key);
        if (v.isValid() && !v.toString().isEmpty())
            return v.toString();
    }
    return std::nullopt;
}

} // namespace

void Settings::useFilesForTests(const QString &systemFile, const QString &userFile)
{
    g_systemFile = systemFile;
    g_userFile = userFile;
}

void Settings::useDefaultFiles()
{
    g_systemFile.clear();
    g_userFile.clear();
}

std::optional<QString> Settings::adminPasswordHash()
{
    return read(AdminPasswordKey);
}

bool Settings::setAdminPasswordHash(const QString &hash, Scope scope)
{
    {
        auto s = open(scope);
        s->setValue(AdminPasswordKey, hash);
        s->sync();
        if (s->status() != QSettings::NoError)
            return false;
    }
    // Read back from the file itself: a write that did not reach it must not pass.
    return open(scope)->value(AdminPasswordKey).toString() == hash;
}

bool Settings::checkAdminPassword(const QString &typed)
{
    const auto hash = adminPasswordHash();
    return hash && PasswordHash::verify(typed, *hash);
}

QString Settings::databasePassword()
{
    return read(DatabasePasswordKey).value_or(QString());
}

QString Settings::fileName(Scope scope)
{
    return open(scope)->fileName();
}
