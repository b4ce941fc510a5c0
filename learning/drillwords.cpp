/*
 * Builds the drill's word list from the Leksika table, with one query for the whole table or one
 * for each topic asked, skipping rows that lack either text and repeats of a word.
 */
#include "learning/drillcard.h"

#include "data/connection.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace Drill {

QList<Word> loadWords(Connection &c, const QStringList &topics)
{
    const QString what = QStringLiteral("Чтение слов для тренировки");
    QList<Word> words;
    QSet<QString> seen;
    QSqlQuery q(c.database());
    q.setForwardOnly(true);
    const QString all = QStringLiteral("SELECT kaz, rus, tema FROM Leksika ORDER BY id");
    const QString one = QStringLiteral("SELECT kaz, rus, tema FROM Leksika WHERE tema = ? ORDER BY id");
    // A single null entry makes the loop run once for the whole-table query, which binds no value.
    const QStringList asked = topics.isEmpty() ? QStringList{QString()} : topics;
    for (const QString &topic : asked) {
        c.prepare(q, topics.isEmpty() ? all : one, what);
        if (!topics.isEmpty())
            q.addBindValue(stored(topic));
        c.exec(q, Connection::Repeat::Safe, what);
        while (q.next()) {
            Word w{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            if (w.kaz.trimmed().isEmpty() || w.rus.trimmed().isEmpty())
                continue;
            // The set is shared by the topics' queries, so of rows with equal keys the first one
            // read stays.
            const QString key = cardKey(w, Direction::KazRus);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            words.append(std::move(w));
        }
    }
    return words;
}

} // namespace Drill
