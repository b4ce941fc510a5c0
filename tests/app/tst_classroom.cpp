// A classroom on one server: a program per seat (30 unless PRAKTIKA_SEATS
// says how many), each a process of its own on a computer login of its own,
// draw, answer and hand in ten tests each at the same time on the sample
// course, through the server's scoring. Each seat checks its own test rows
// on the server as it goes (classroom_seat); afterwards every hand-in stands
// in the register exactly once with the grade its answers earned, which is
// also what its program showed, and each seat's last test is still its own
// 20 rows.
#include "app/setup.h"
#include "app/startup.h"
#include "support/testdb.h"
#include "support/testserver.h"
#include "data/scoring.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Rounds = 10;

int seatCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PRAKTIKA_SEATS", &ok);
    return ok && n > 0 ? n : 30;
}

// The right answer of each question number: the first question, in row
// order, that carries it, as the server scores.
QHash<qint64, QVariant> rightAnswers(TestDatabase &server)
{
    QSqlQuery q(server.db());
    if (!q.exec(QStringLiteral("SELECT nom, ot FROM test ORDER BY id")))
        qFatal("the questions cannot be read");
    QHash<qint64, QVariant> out;
    while (q.next())
        if (!out.contains(q.value(0).toLongLong()))
            out.insert(q.value(0).toLongLong(), q.value(1));
    return out;
}

// A seat's answers as it reports them, "nom1=letter" per position ("-" for
// none), counted against the right ones.
int countCorrect(const QString &answers, const QHash<qint64, QVariant> &right)
{
    int correct = 0;
    for (const QString &position : answers.split(u',')) {
        const QString letter = position.section(u'=', 1);
        const QVariant answer = letter == u"-" ? QVariant() : QVariant(letter);
        correct += Scoring::isCorrect(answer, right.value(position.section(u'=', 0, 0).toLongLong())) ? 1 : 0;
    }
    return correct;
}

struct Seat
{
    QString login;
    QProcess process;
    QByteArray out;
    QByteArray err;

    QStringList lines() const
    {
        QStringList all = QString::fromUtf8(out).split(u'\n');
        all.removeLast(); // the unfinished rest
        return all;
    }
    bool ready() const { return lines().contains(QStringLiteral("ready")); }
    // What the seat printed and wrote to its error output, for a failure's message.
    QString report() const
    {
        return QStringLiteral("%1: %2 %3").arg(login, QString::fromUtf8(out), QString::fromUtf8(err.right(2000)));
    }
};

} // namespace

class TestClassroom : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    void seatsHandInAtOnce()
    {
        const int Seats = seatCount();
        // The classroom's roles, as the setup command makes them, named as
        // the test database names its own.
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        Setup::ServerLogins logins;
        logins.computers = server.computersGroup();
        logins.teacher = server.teacherLogin();
        logins.teacherPassword = TestDatabase::teacherPassword();
        Setup::createServerDatabase(server.url(), TestServer::cluster().password,
                                    QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course"), {}, logins);
        const int registerBefore = server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt();
        const QHash<qint64, QVariant> right = rightAnswers(server);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString go = dir.filePath(QStringLiteral("go"));
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<Seat>> seats;
        for (int n = 1; n <= Seats; ++n) {
            auto seat = std::make_unique<Seat>();
            seat->login = QStringLiteral("seat%1").arg(n, 3, 10, QChar(u'0'));
            const QDir folder(dir.filePath(seat->login));
            QVERIFY(folder.mkpath(QStringLiteral("config/praktika")));
            {
                // The user's own settings, where the program looks for them.
                QSettings user(folder.filePath(QStringLiteral("config/praktika/praktika.ini")), QSettings::IniFormat);
                // Each seat a computer with a login of its own.
                const TestDatabase::Computer computer = server.enrolComputer(seat->login);
                user.setValue(QStringLiteral("Database"), computer.url);
                user.setValue(QStringLiteral("DatabasePassword"), computer.password);
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("LOGNAME"), seat->login);
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache")));
            seat->process.setProcessEnvironment(env);
            seat->process.setWorkingDirectory(folder.path());
            Seat *s = seat.get();
            connect(&s->process, &QProcess::readyReadStandardOutput, this,
                    [s] { s->out += s->process.readAllStandardOutput(); });
            connect(&s->process, &QProcess::readyReadStandardError, this,
                    [s] { s->err += s->process.readAllStandardError(); });
            s->process.start(QStringLiteral(CLASSROOM_SEAT_EXE),
                             {QString::number(n), QString::number(Rounds), go});
            QVERIFY2(s->process.waitForStarted(10000), qPrintable(s->process.errorString()));
            seats.push_back(std::move(seat));
        }

        auto all = [&seats](auto &&condition) {
            return std::all_of(seats.begin(), seats.end(), [&](const auto &s) { return condition(*s); });
        };
        auto ended = [](const Seat &s) { return s.process.state() == QProcess::NotRunning; };
        auto reports = [&seats] {
            QStringList out;
            for (const auto &s : seats)
                out << s->report();
            return out.join(u'\n');
        };
        // Ready, or stopped at start-up: then the reason is in its output.
        // The waits grow with the room and end before the suite's own time limit.
        QTRY_VERIFY2_WITH_TIMEOUT(all([&](const Seat &s) { return s.ready() || ended(s); }), qPrintable(reports()),
                                  30000 + 300 * Seats);
        const qint64 startUp = timer.restart();
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_VERIFY2_WITH_TIMEOUT(all(ended), qPrintable(reports()), 60000 + 1000 * Seats);
        qInfo("%d seats up in %lld ms; %d rounds each in %lld ms", Seats, startUp, Rounds, timer.elapsed());

        // What each seat handed in, with the count of right answers its
        // program showed and the answers it gave, counted here.
        static const QRegularExpression stored(QStringLiteral("^stored (seat\\d+-round\\d+) (\\d+) (\\S+)$"));
        QHash<QString, int> handedIn;
        for (const auto &s : seats) {
            QVERIFY2(s->process.exitStatus() == QProcess::NormalExit && s->process.exitCode() == 0,
                     qPrintable(s->report()));
            int count = 0;
            for (const QString &line : s->lines()) {
                const QRegularExpressionMatch m = stored.match(line);
                if (m.hasMatch()) {
                    QVERIFY2(!handedIn.contains(m.captured(1)), qPrintable(s->report()));
                    const int correct = countCorrect(m.captured(3), right);
                    QVERIFY2(m.captured(2).toInt() == correct,
                             qPrintable(line + QStringLiteral(": %1 right answers").arg(correct)));
                    handedIn.insert(m.captured(1), correct);
                    ++count;
                } else {
                    QVERIFY2(line == u"ready" || line == u"waiting 0", qPrintable(s->report()));
                }
            }
            QVERIFY2(count == Rounds, qPrintable(s->report()));
        }

        QSqlQuery q(server.db());
        QVERIFY(q.exec(QStringLiteral("SELECT fio, data, kol, ocenka FROM Result WHERE fio LIKE 'seat%'")));
        QHash<QString, int> inRegister;
        while (q.next()) {
            const QString fio = q.value(0).toString();
            const QString row = QStringLiteral("«%1» %2 %3 %4")
                                    .arg(fio, q.value(1).toString(), q.value(2).toString(), q.value(3).toString());
            QVERIFY2(handedIn.contains(fio), qPrintable(row + QStringLiteral(": never handed in")));
            QVERIFY2(++inRegister[fio] == 1, qPrintable(row + QStringLiteral(": twice in the register")));
            QVERIFY2(q.value(1).toDate() == QDate::currentDate() && q.value(2).toInt() == TestLength, qPrintable(row));
            QVERIFY2(q.value(3).toString() == Scoring::grade(Scoring::percentage(handedIn.value(fio))).shortText,
                     qPrintable(row + QStringLiteral(": %1 right answers").arg(handedIn.value(fio))));
        }
        for (auto it = handedIn.cbegin(); it != handedIn.cend(); ++it)
            QVERIFY2(inRegister.contains(it.key()), qPrintable(it.key() + QStringLiteral(" is not in the register")));
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), registerBefore + Seats * Rounds);

        // Each seat's last test: its 20 positions under its own key, no row without one.
        QVERIFY(q.exec(QStringLiteral("SELECT seat, count(*), count(DISTINCT nom) FROM Testing GROUP BY seat")));
        QHash<QString, int> rows;
        while (q.next()) {
            QCOMPARE(q.value(2).toInt(), TestLength);
            rows.insert(q.value(0).toString(), q.value(1).toInt());
        }
        QHash<QString, int> expected;
        for (const auto &s : seats)
            expected.insert(QSysInfo::machineHostName() + u'/' + s->login, TestLength);
        QCOMPARE(rows, expected);
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestClassroom test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_classroom.moc"
