// A classroom on one server: 30 programs, each a process of its own with a
// computer login of its own and the students' server login, draw, answer
// and hand in ten tests each at the same time on the sample course. Each
// seat checks its own test rows on the server as it goes (classroom_seat);
// afterwards every hand-in stands in the register exactly once with the
// grade its answers earned, and each seat's last test is still its own 20
// rows.
#include "app/setup.h"
#include "data/serveraddress.h"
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
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int Seats = 30;
constexpr int Rounds = 10;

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

    void thirtySeatsHandInAtOnce()
    {
        // The classroom's roles, as the setup command makes them; names of
        // this run's own, since roles belong to the whole cluster.
        const QString run = QUuid::createUuid().toString(QUuid::Id128);
        Setup::ServerLogins logins;
        logins.computers = QStringLiteral("c") + run.left(16);
        logins.teacher = QStringLiteral("classroom_teacher_") + run;
        logins.teacherPassword = QUuid::createUuid().toString(QUuid::Id128);
        TestDatabase server(TestDatabase::Engine::PostgreSQL, false);
        Setup::createServerDatabase(server.url(), TestServer::cluster().password,
                                    QStringLiteral(PRAKTIKA_SOURCE_DIR "/assets/course"), {}, logins);
        const QString teacherUrl = TestServer::url(ServerAddress::parse(server.url()).database, logins.teacher)
                                   + QStringLiteral("&teacher=") + logins.teacher;
        const int registerBefore = server.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt();

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString go = dir.filePath(QStringLiteral("go"));
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<Seat>> seats;
        for (int n = 1; n <= Seats; ++n) {
            auto seat = std::make_unique<Seat>();
            seat->login = QStringLiteral("seat%1").arg(n, 2, 10, QChar(u'0'));
            const QDir folder(dir.filePath(seat->login));
            QVERIFY(folder.mkpath(QStringLiteral("config/praktika")));
            {
                // The user's own settings, where the program looks for them.
                QSettings user(folder.filePath(QStringLiteral("config/praktika/praktika.ini")), QSettings::IniFormat);
                // Each seat a computer with a login of its own.
                const QString password = QUuid::createUuid().toString(QUuid::Id128);
                const Setup::ComputerLogin computer =
                    Setup::enrolComputer(teacherUrl, logins.teacherPassword, seat->login, password, true);
                user.setValue(QStringLiteral("Database"), computer.setting);
                user.setValue(QStringLiteral("DatabasePassword"), password);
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
        QTRY_VERIFY2_WITH_TIMEOUT(all([&](const Seat &s) { return s.ready() || ended(s); }), qPrintable(reports()),
                                  30000);
        const qint64 startUp = timer.restart();
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_VERIFY2_WITH_TIMEOUT(all(ended), qPrintable(reports()), 90000);
        qInfo("%d seats up in %lld ms; %d rounds each in %lld ms", Seats, startUp, Rounds, timer.elapsed());

        // What each seat handed in, with its count of right answers.
        static const QRegularExpression stored(QStringLiteral("^stored (seat\\d+-round\\d+) (\\d+)$"));
        QHash<QString, int> handedIn;
        for (const auto &s : seats) {
            QVERIFY2(s->process.exitStatus() == QProcess::NormalExit && s->process.exitCode() == 0,
                     qPrintable(s->report()));
            int count = 0;
            for (const QString &line : s->lines()) {
                const QRegularExpressionMatch m = stored.match(line);
                if (m.hasMatch()) {
                    QVERIFY2(!handedIn.contains(m.captured(1)), qPrintable(s->report()));
                    handedIn.insert(m.captured(1), m.captured(2).toInt());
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
