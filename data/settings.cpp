#include "data/settings.h"

#include "data/passwordhash.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

#include <cerrno>
#endif

namespace {

const QString AdminPasswordKey = QStringLiteral("AdminPassword");
const QString DatabaseKey = QStringLiteral("Database");
const QString DatabasePasswordKey = QStringLiteral("DatabasePassword");
const QString DatabaseComputerKey = QStringLiteral("DatabaseComputer");
const QString AdminIdleMinutesKey = QStringLiteral("AdminIdleMinutes");

QString g_systemFile;
QString g_userFile;

QString defaultSystemFile()
{
#ifdef Q_OS_WIN
    // The common application data folder, from the shell rather than the environment.
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("praktika"),
                     QStringLiteral("praktika"))
        .fileName();
#else
    // Not QSettings::SystemScope: it follows XDG_CONFIG_DIRS, which any user can set.
    return QStringLiteral("/etc/xdg/praktika/praktika.ini");
#endif
}

std::unique_ptr<QSettings> open(Settings::Scope scope)
{
    if (scope == Settings::Scope::System)
        return std::make_unique<QSettings>(Settings::fileName(scope), QSettings::IniFormat);
    auto user = g_userFile.isEmpty()
                    ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("praktika"), QStringLiteral("praktika"))
                    : std::make_unique<QSettings>(g_userFile, QSettings::IniFormat);
    // Qt would fall back on the files below XDG_CONFIG_DIRS: the user's own file only.
    user->setFallbacksEnabled(false);
    return user;
}

// The system-wide file while it exists, else the user's own.
QString readGoverned(const QString &key)
{
    const auto scope = Settings::systemFileExists() ? Settings::Scope::System : Settings::Scope::User;
    return open(scope)->value(key).toString();
}

Settings::PasswordState readAdminPassword(QString *hash)
{
    using State = Settings::PasswordState;
    if (Settings::systemFileExists()) {
        // Only this file counts now: a fault in it never lets the user's own file in.
        const QString file = Settings::fileName(Settings::Scope::System);
        QFile probe(file);
        if (!QFileInfo(file).isFile() || !probe.open(QIODevice::ReadOnly))
            return State::SystemUnreadable;
        probe.close();
        const QString value = QSettings(file, QSettings::IniFormat).value(AdminPasswordKey).toString();
        if (value.isEmpty())
            return State::SystemEmpty;
        *hash = value;
        return State::Set;
    }
    const QString value = open(Settings::Scope::User)->value(AdminPasswordKey).toString();
    if (value.isEmpty())
        return State::NotSet;
    *hash = value;
    return State::Set;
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

Settings::PasswordState Settings::adminPasswordState()
{
    QString hash;
    return readAdminPassword(&hash);
}

std::optional<QString> Settings::adminPasswordHash()
{
    QString hash;
    if (readAdminPassword(&hash) != PasswordState::Set)
        return std::nullopt;
    return hash;
}

namespace {

// Read back from the file itself: a write that did not reach it must not pass.
bool writeChecked(Settings::Scope scope, const QList<QPair<QString, QString>> &values)
{
    {
        auto s = open(scope);
        for (const auto &[key, value] : values)
            s->setValue(key, value);
        s->sync();
        if (s->status() != QSettings::NoError)
            return false;
    }
    const auto back = open(scope);
    return std::all_of(values.begin(), values.end(),
                       [&](const auto &kv) { return back->value(kv.first).toString() == kv.second; });
}

} // namespace

bool Settings::setAdminPasswordHash(const QString &hash, Scope scope)
{
    return writeChecked(scope, {{AdminPasswordKey, hash}});
}

bool Settings::checkAdminPassword(const QString &typed)
{
    const auto hash = adminPasswordHash();
    return hash && PasswordHash::verify(typed, *hash);
}

QString Settings::database()
{
    return readGoverned(DatabaseKey).trimmed();
}

QString Settings::databasePassword()
{
    return readGoverned(DatabasePasswordKey);
}

bool Settings::setDatabase(const QString &url, const QString &password, Scope scope)
{
    return writeChecked(scope, {{DatabaseKey, url}, {DatabasePasswordKey, password}});
}

QString Settings::databaseComputer()
{
    return readGoverned(DatabaseComputerKey).trimmed();
}

bool Settings::setComputerDatabase(const QString &url, const QString &password, const QString &computer, Scope scope)
{
    return writeChecked(scope, {{DatabaseKey, url}, {DatabasePasswordKey, password}, {DatabaseComputerKey, computer}});
}

double Settings::adminIdleMinutes()
{
    const QString text = readGoverned(AdminIdleMinutesKey).trimmed();
    if (text.isEmpty())
        return 20;
    bool ok = false;
    const double minutes = text.toDouble(&ok);
    // A value that is no number keeps the area closing, as by default.
    return ok && minutes >= 0 ? minutes : 20;
}

bool Settings::setAdminIdleMinutes(double minutes, Scope scope)
{
    return writeChecked(scope, {{AdminIdleMinutesKey, QString::number(minutes)}});
}

QString Settings::fileName(Scope scope)
{
    if (scope == Scope::System)
        return g_systemFile.isEmpty() ? defaultSystemFile() : g_systemFile;
    return open(scope)->fileName();
}

bool Settings::systemFileExists()
{
    const QString file = fileName(Scope::System);
#ifdef Q_OS_UNIX
    // A folder that the user may not search hides the file but does not remove it.
    struct stat info;
    if (::lstat(QFile::encodeName(file).constData(), &info) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
#else
    const QFileInfo info(file);
    return info.exists() || info.isSymLink();
#endif
}
