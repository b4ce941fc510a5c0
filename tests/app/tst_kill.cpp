// SIGKILL while tests are handed in: a child hands in test after test and is
// killed at a random moment, again and again, on one database. Every hand-in
// it reported stays in the register exactly once and whole, the file stays
// sound, and the program starts on it and writes what waited in the outbox.
//
// The waits and the child's choices come from a seed printed at the start;
// PRAKTIKA_KILL_SEED=<seed> makes the same ones again.
#include "../ui/testing_tab.h"

#include "app/startup.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"

#include <QDate>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace {

constexpr int Kills = 60;
// From the child's start: short waits stop it during start-up, while it
// writes what waited in the outbox; longer ones in the middle of hand-ins.
constexpr int LongestWaitMs = 600;

const QStringList grades = {QStringLiteral("F"),  QStringLiteral("D"),  QStringLiteral("D+"), QStringLiteral("C-"),
                            QStringLiteral("C"),  QStringLiteral("C+"), QStringLiteral("B-"), QStringLiteral("B"),
                            QStringLiteral("B+"), QStringLiteral("A-"), QStringLiteral("A")};

quint32 chooseSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("PRAKTIKA_KILL_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::system()->generate();
}

struct Name
{
    int run = 0;
    int n = 0;
};

// The child's names, "Студент <run>-<n>"; anything else is not one of them.
std::optional<Name> parseName(const QString &fio)
{
    static const QRegularExpression pattern(QStringLiteral("^Студент (\\d+)-(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(fio);
    if (!m.hasMatch())
        return std::nullopt;
    return Name{m.captured(1).toInt(), m.captured(2).toInt()};
}

QStringList runNames(const QStringList &names, int run)
{
    QStringList out;
    for (const QString &fio : names)
        if (parseName(fio)->run == run)
            out << fio;
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return parseName(a)->n < parseName(b)->n; });
    return out;
}

} // namespace

class TestKill : public QObject
{
    Q_OBJECT

private slots:
    void handInsSurviveKills()
    {
        const quint32 seed = chooseSeed();
        qInfo("seed %u (PRAKTIKA_KILL_SEED=%u makes the same waits again)", seed, seed);
        QRandomGenerator random(seed);
        const QDate firstDay = QDate::currentDate();

        // Its working folder is the database's: the child starts there too.
        ProgramFixture program;
        TestingTab::addQuestions(program.database, 30);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString outbox = home.filePath(QStringLiteral("outbox"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.insert(QString::fromLatin1(var), home.filePath(QString::fromLatin1(var)));

        QHash<QString, bool> reported; // name: kept in the outbox rather than stored
        QHash<int, int> lastReported;  // run: the last n it reported
        int kept = 0;
        for (int run = 1; run <= Kills; ++run) {
            const QString where = QStringLiteral("seed %1, run %2").arg(seed).arg(run);
            QProcess child;
            child.setWorkingDirectory(program.database.folder());
            child.setProcessEnvironment(env);
            child.start(QStringLiteral(HANDIN_LOOP_EXE),
                        {QString::number(run), QString::number(random.generate()), outbox});
            QVERIFY2(child.waitForStarted(10000), qPrintable(where + QStringLiteral(": ") + child.errorString()));
            const int wait = 1 + int(random.bounded(LongestWaitMs));
            // It hands in until it is killed; ending by itself is a failure.
            if (child.waitForFinished(wait))
                QFAIL(qPrintable(where + QStringLiteral(": the child ended by itself: ") +
                                 QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError())));
            child.kill();
            QVERIFY2(child.waitForFinished(10000), qPrintable(where + QStringLiteral(": not stopped by SIGKILL")));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            // A line without its end was being written when the kill came.
            QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n');
            lines.removeLast();
            for (const QString &line : std::as_const(lines)) {
                const qsizetype space = line.indexOf(u' ');
                const QString kind = line.left(space), rest = line.mid(space + 1);
                QVERIFY2(kind != u"message", qPrintable(where + QStringLiteral(": the child was told: ") + rest));
                QVERIFY2(kind == u"stored" || kind == u"kept", qPrintable(where + QStringLiteral(": ") + line));
                const std::optional<Name> name = parseName(rest);
                QVERIFY2(name && name->run == run && name->n == lastReported.value(run) + 1,
                         qPrintable(where + QStringLiteral(": out of turn: ") + line));
                lastReported[run] = name->n;
                reported.insert(rest, kind == u"kept");
                kept += kind == u"kept";
            }
        }

        QCOMPARE(program.database.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // The program starts on the file and writes what waited, with the
        // child's outbox.
        Outbox::useFolderForTests(outbox);
        const int waitingBefore = Outbox::waiting();
        QVERIFY(program.start());
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(Outbox::waiting(), 0);

        QSqlQuery q(program.database.db());
        QVERIFY(q.exec(QStringLiteral("SELECT fio, typeof(fio), data, kol, typeof(kol), ocenka FROM Result")));
        const QStringList days = {firstDay.toString(Qt::ISODate), QDate::currentDate().toString(Qt::ISODate)};
        QHash<QString, int> rows;
        int total = 0;
        while (q.next()) {
            ++total;
            const QString fio = q.value(0).toString();
            const QString row = QStringLiteral("seed %1: the row «%2» %3 %4 %5")
                                    .arg(seed)
                                    .arg(fio, q.value(2).toString(), q.value(3).toString(), q.value(5).toString());
            QVERIFY2(q.value(1).toString() == u"text" && parseName(fio), qPrintable(row + QStringLiteral(": not a name handed in")));
            QVERIFY2(days.contains(q.value(2).toString()), qPrintable(row + QStringLiteral(": not today")));
            QVERIFY2(q.value(3).toInt() == 20 && q.value(4).toString() == u"integer", qPrintable(row));
            QVERIFY2(grades.contains(q.value(5).toString()), qPrintable(row));
            QVERIFY2(++rows[fio] == 1, qPrintable(row + QStringLiteral(": twice in the register")));
        }
        QCOMPARE(DataModule2->tblResult->recordCount(), total);

        for (auto it = reported.cbegin(); it != reported.cend(); ++it)
            QVERIFY2(rows.contains(it.key()), qPrintable(QStringLiteral("seed %1: «%2», %3, is not in the register")
                                                             .arg(seed)
                                                             .arg(it.key(), it.value() ? QStringLiteral("kept") : QStringLiteral("stored"))));
        // Beyond what was reported, only the hand-in a kill cut off between
        // its write and its line: at most one per run, the one after its last.
        QSet<int> runsWithUnreported;
        for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
            if (reported.contains(it.key()))
                continue;
            const Name name = *parseName(it.key());
            QVERIFY2(name.n == lastReported.value(name.run) + 1 && !runsWithUnreported.contains(name.run),
                     qPrintable(QStringLiteral("seed %1: «%2» was never handed in; run %3 reported %4 hand-ins, "
                                               "the register holds %5 of it")
                                    .arg(seed)
                                    .arg(it.key())
                                    .arg(name.run)
                                    .arg(lastReported.value(name.run))
                                    .arg(runNames(rows.keys(), name.run).join(QStringLiteral(", ")))));
            runsWithUnreported.insert(name.run);
        }

        // The draw's transaction: a test is there whole or not at all.
        const int testRows = program.database.scalar(QStringLiteral("SELECT count(*) FROM Testing")).toInt();
        QVERIFY2(testRows == 0 || testRows == 20, qPrintable(QString::number(testRows)));
        if (testRows == 20)
            QCOMPARE(program.database.scalar(QStringLiteral("SELECT count(DISTINCT nom) FROM Testing")).toInt(), 20);
        QCOMPARE(program.database.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        qInfo("%d kills, %d hand-ins reported (%d through the outbox, %d still waiting at the last start), "
              "%d more written before a kill cut off their line",
              Kills, int(reported.size()), kept, waitingBefore, int(runsWithUnreported.size()));
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_kill.moc"
