#include "ui/main/topicfilter.h"

#include "data/rowsource.h"

QString topicFilterText(const QString &topic)
{
    QString literal = topic;
    literal.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral("tema='%1'").arg(literal);
}

void showTopic(RowSource *words, const QString &topic)
{
    // The text first: switching on then filters once, not twice.
    words->setFilter(topicFilterText(topic));
    words->setFiltered(true);
}
