// One test per seat on a shared server: two programs, started as two
// processes of this same file with logins of their own, draw at the same
// moment, answer and hand in; each keeps its own 20 rows, both results land.
#include "app/startup.h"
#include "data/outbox.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "support/testserver.h"
#include "testing_tab.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QSysInfo>

#include <cstdio>

using namespace TestingTab;

namespace {

// The child: the program on the settings of its working folder, waiting
// for the go file so that both draw at once; answers every position with
// its letter and hands in. Prints "stored" or the messages shown.
int seat(const QString &name, int item, const QString &go)
{
    Settings::useFilesForTests(QDir::current().filePath(QStringLiteral("system.ini")),
                               QDir::current().filePath(QStringLiteral("user.ini")));
    Outbox::useFolderForTests(QDir::current().filePath(QStringLiteral("outbox")));
    QStringList shown;
    MessageBox::setHook([&shown](const MessageBox::Shown &s) {
        shown << s.text;
        return true;
    });
    if (!createWindowSet()) {
        std::printf("%s\n", qPrintable(shown.join(u' ')));
        return 2;
    }
    Form1->show();
    for (int i = 0; i < 400 && !QFile::exists(go); ++i)
        QTest::qWait(25);
    enter();
    type(nameBox(), name);
    for (int k = 1; k <= 20; ++k) {
        show(k);
        choose(item);
    }
    handIn();
    std::printf("%s\n", shown.isEmpty() ? "stored" : qPrintable(shown.join(u' ')));
    destroyWindowSet();
    return 0;
}

} // namespace

class TestSeats : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!TestServer::configured())
            QSKIP("no PostgreSQL test cluster in this run (PRAKTIKA_TEST_PG)");
    }

    void twoSeatsDrawAtOnce()
    {
        TestDatabase server(TestDatabase::Engine::PostgreSQL);
        addQuestions(server, 30);
        QTemporaryDir dir;
        const QString go = dir.filePath(QStringLiteral("go"));
        const QStringList logins{QStringLiteral("seat-a"), QStringLiteral("seat-b")};
        const QStringList names{QStringLiteral("Әлия Сейітова"), QStringLiteral("Иван Петров")};
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 2; ++i) {
            const QString folder = dir.filePath(logins[i]);
            QVERIFY(QDir().mkpath(folder));
            {
                QSettings user(QDir(folder).filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
                user.setValue(QStringLiteral("Database"), server.programUrl());
                user.setValue(QStringLiteral("DatabasePassword"), TestDatabase::studentPassword());
            }
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PRAKTIKA_SEAT"), QString::number(i));
            env.insert(QStringLiteral("LOGNAME"), logins[i]);
            p->setProcessEnvironment(env);
            p->setWorkingDirectory(folder);
            p->start(QCoreApplication::applicationFilePath(), {names[i], go});
            QVERIFY(p->waitForStarted(10000));
            children.push_back(std::move(p));
        }
        QFile(go).open(QIODevice::WriteOnly);
        for (auto &p : children) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p->readAllStandardOutput()).trimmed(), QStringLiteral("stored"));
        }

        // Each seat's own 20 positions, answered with its own letter.
        for (int i = 0; i < 2; ++i) {
            const QString key = QSysInfo::machineHostName() + u'/' + logins[i];
            QSqlQuery q(server.db());
            q.prepare(QStringLiteral("SELECT nom, otv FROM Testing WHERE seat = ? ORDER BY id"));
            q.addBindValue(key);
            QVERIFY(q.exec());
            QStringList positions;
            while (q.next()) {
                positions << q.value(0).toString();
                QCOMPARE(q.value(1).toString(), i == 0 ? QStringLiteral("A") : QStringLiteral("B"));
            }
            QCOMPARE(positions.size(), 20);
            QCOMPARE(positions.first(), QStringLiteral("1"));
            QCOMPARE(positions.last(), QStringLiteral("20"));
        }
        QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Testing")).toInt(), 40);
        // Both in the register once; all right for one seat, none for the other.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(server.scalar(QStringLiteral("SELECT count(*) FROM Result WHERE fio = ?"), {names[i]}).toInt(), 1);
        QVERIFY(server.scalar(QStringLiteral("SELECT ocenka FROM Result WHERE fio = ?"), {names[0]})
                != server.scalar(QStringLiteral("SELECT ocenka FROM Result WHERE fio = ?"), {names[1]}));
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("PRAKTIKA_SEAT")) {
        const QStringList args = app.arguments();
        if (args.size() != 3)
            return 3;
        return seat(args[1], qEnvironmentVariableIntValue("PRAKTIKA_SEAT"), args[2]);
    }
    TestSeats test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_seats.moc"
