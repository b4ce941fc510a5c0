// What every build shares: how the office is reached.
#include "office/office.h"

#include <QRegularExpression>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace office {

namespace {
Options &current()
{
    static Options options;
    return options;
}
} // namespace

void setOptions(const Options &options)
{
    current() = options;
}

Options options()
{
    return current();
}

QString effectivePipeName()
{
    if (!current().pipeName.isEmpty())
        return current().pipeName;
#ifdef Q_OS_UNIX
    const QString user = QString::number(::getuid());
#else
    QString user = qEnvironmentVariable("USERNAME");
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
#endif
    // One office per user: another user's pipe would be someone else's office.
    return QStringLiteral("praktika-") + user;
}

Options effectiveOptions()
{
    Options options = current();
    options.pipeName = effectivePipeName();
    // A profile of the program's own: its office speaks Russian (see
    // startOffice) without changing the office the user runs otherwise.
    if (options.profileFolder.isEmpty())
        options.profileFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                + QStringLiteral("/office");
    return options;
}

} // namespace office
