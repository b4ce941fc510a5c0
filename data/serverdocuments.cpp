#include "data/serverdocuments.h"

namespace ServerDocuments {

QStringList statements(const QString &computers, const QString &teacher)
{
    Q_UNUSED(computers);
    Q_UNUSED(teacher);
    return {};
}

void upload(QSqlDatabase db, const QString &documentsFolder)
{
    Q_UNUSED(db);
    Q_UNUSED(documentsFolder);
}

} // namespace ServerDocuments
