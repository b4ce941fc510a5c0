#pragma once

#include "learning/drillcard.h"
#include "learning/fsrs.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The drill's progress, kept per student in a SQLite file of the user's own
// data folder: the memory state of every card answered, and a log of the
// answers (for the day's count of new words). Names are matched without
// regard to letter case and spaces; the name as typed last is kept.
class DrillStore
{
public:
    // The file in the user's application data folder.
    static QString defaultPath();
    // Tests keep their progress in a folder of their own; empty restores the default.
    static void useFolderForTests(const QString &folder);

    // Opens or creates the file; throws PraktikaError in the user's words.
    explicit DrillStore(const QString &path = defaultPath());
    ~DrillStore();
    DrillStore(const DrillStore &) = delete;
    DrillStore &operator=(const DrillStore &) = delete;

    QString path() const { return m_path; }

    // The student who used the drill last on this computer's account.
    QString lastStudent();
    void setLastStudent(const QString &name);

    // How many new words a day the student takes; 20 unless set.
    static constexpr int DefaultNewPerDay = 20;
    int newPerDay(const QString &student);
    void setNewPerDay(const QString &student, int count);

    // The states of the student's cards, by Drill::cardKey; only of the
    // topics named, or of all when topics is empty.
    QHash<QString, Fsrs::CardState> states(const QString &student, const QStringList &topics = {});
    // New cards the student began since the given moment.
    int newBegunSince(const QString &student, qint64 since);
    // Writes an answer: the card's new state and the log line, together.
    void save(const QString &student, const Drill::Answer &answer);

    // What a name is matched by.
    static QString studentKey(const QString &name);

private:
    QString m_path;
    QString m_connection;
};
