/*
 * Reads the server setting into its parts, or throws at the first thing wrong with a Russian
 * message saying why. The parts before the "?" are taken first, then the parameters, which may
 * replace the user and the defaults of the teacher and sslmode. The check for a user comes last
 * because either place can supply it.
 */
#include "data/serveraddress.h"

#include "data/errors.h"

#include <QUrl>
#include <QUrlQuery>

namespace {

EngineError badSetting(const QString &why)
{
    return EngineError(QStringLiteral("Настройка «Database» задана неверно: %1. Ожидается адрес вида "
                                      "«postgresql://сервер:5432/база?user=имя»; пароль задаётся отдельно "
                                      "настройкой «DatabasePassword».")
                           .arg(why));
}

} // namespace

ServerAddress ServerAddress::parse(const QString &text, bool userRequired)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        throw badSetting(QStringLiteral("это не адрес"));
    if (url.scheme() != u"postgresql" && url.scheme() != u"postgres")
        throw badSetting(QStringLiteral("адрес должен начинаться с «postgresql://»"));
    // A password in the address would be shown wherever the address is.
    if (!url.password().isEmpty())
        throw badSetting(QStringLiteral("в адресе указан пароль"));
    ServerAddress a;
    a.host = url.host();
    if (a.host.isEmpty())
        throw badSetting(QStringLiteral("не указан сервер"));
    a.port = url.port(5432);
    // The path "/school" comes with its slash, which mid(1) drops; a further slash, as in
    // "/school/x", is refused below.
    a.database = url.path().mid(1);
    if (a.database.isEmpty() || a.database.contains(u'/'))
        throw badSetting(QStringLiteral("не указано имя базы данных"));
    a.user = url.userName();
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"user") {
            // Replaces a name given before the host: "a@host/db?user=b" logs in as b. A repeated
            // parameter leaves its last value.
            a.user = value;
        } else if (key == u"teacher") {
            if (value.isEmpty())
                throw badSetting(QStringLiteral("не указано имя учителя (teacher=…)"));
            a.teacher = value;
        } else if (key == u"sslmode") {
            static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"),
                                           QStringLiteral("prefer"), QStringLiteral("require"),
                                           QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
            // An empty "sslmode=" is refused too; only leaving the parameter out keeps the
            // default.
            if (!modes.contains(value))
                throw badSetting(QStringLiteral("неизвестное значение sslmode «%1»").arg(value));
            a.sslMode = value;
        } else if (key == u"password") {
            throw badSetting(QStringLiteral("в адресе указан пароль"));
        } else {
            // A misspelt parameter is thus reported instead of silently leaving a default in
            // force.
            throw badSetting(QStringLiteral("неизвестный параметр «%1»").arg(key));
        }
    }
    if (a.user.isEmpty() && userRequired)
        throw badSetting(QStringLiteral("не указан пользователь (user=…)"));
    return a;
}

QString ServerAddress::shown() const
{
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}
