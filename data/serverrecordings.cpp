#include "data/serverrecordings.h"

namespace ServerRecordings {

QStringList statements(const QString &computers, const QString &teacher)
{
    // Keyed by the word's texts and topic, as the students' progress is: the
    // words' own table stays as it is, and an edited word loses its recording.
    return {
        QStringLiteral("CREATE TABLE %1 ("
                       " kaz text NOT NULL,"
                       " rus text NOT NULL,"
                       " tema text NOT NULL,"
                       " content bytea NOT NULL CHECK (octet_length(content) <= %2),"
                       " PRIMARY KEY (kaz, rus, tema))")
            .arg(tableName())
            .arg(MaximumSize),
        QStringLiteral("GRANT SELECT ON %1 TO %2").arg(tableName(), computers),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(tableName(), teacher),
    };
}

} // namespace ServerRecordings
