// Programs of students on one shared database file that none of them can
// write, each program a process of its own: two users draw and answer at
// once and each keeps the own 20 rows; a second program of one user is
// told that the test is open in the other and draws nothing, until the
// other has been killed.
#include "../ui/testing_tab.h"

#include "support/testdb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// Root writes any file: its students are another user.
constexpr uid_t StudentUid = 65534; // nobody
constexpr gid_t StudentGid = 65534;
#endif

bool runsAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// The test rows of a file as stored, in position order, "nom:nom1:otv".
QStringList testRowsOf(const QString &path)
{
    QStringList rows;
    const QString name = QStringLiteral("rows-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            rows << QStringLiteral("<%1>").arg(db.lastError().text());
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT nom, nom1, otv FROM Testing ORDER BY id")))
                rows << QStringLiteral("<%1>").arg(q.lastError().text());
            while (q.next())
                rows << QStringLiteral("%1:%2:%3").arg(q.value(0).toString(), q.value(1).toString(),
                                                       q.value(2).isNull() ? QStringLiteral("-") : q.value(2).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// The answers of a test's rows, position by position ("-" for none).
QStringList answersOf(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows)
        out << row.section(u':', 2);
    return out;
}

QStringList positionsOf(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows)
        out << row.section(u':', 0, 0);
    return out;
}

QStringList allPositions()
{
    QStringList out;
    for (int k = 1; k <= 20; ++k)
        out << QString::number(k);
    return out;
}

// A user's home, writable by the user the programs run as.
class Home
{
public:
    explicit Home(const QTemporaryDir &homes, const QString &name) : path(homes.filePath(name))
    {
        for (const char *sub : {"", "/data", "/config", "/cache", "/runtime"}) {
            const QString dir = path + QLatin1StringView(sub);
            QDir().mkpath(dir);
            if (dir.endsWith(QStringLiteral("/runtime")))
                QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#ifdef Q_OS_UNIX
            if (runsAsRoot() && ::chown(QFile::encodeName(dir).constData(), StudentUid, StudentGid) != 0)
                qWarning("%s stays root's", qPrintable(dir));
#endif
        }
    }
    const QString path;
};

// One student's program, driven through its commands.
class Session
{
public:
    Session(const QString &workdir, const Home &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path + QStringLiteral("/runtime"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workdir);
#ifdef Q_OS_UNIX
        if (runsAsRoot())
            m_process.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(StudentGid) != 0 || ::setuid(StudentUid) != 0)
                    ::_exit(126);
            });
#endif
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(STUDENT_SESSION_EXE), {});
    }
    ~Session()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Waits for "ready"; the user's own test file.
    QString start()
    {
        if (!m_process.waitForStarted(10000))
            return {};
        // After the start-up's boxes (the file is read-only for the user).
        for (;;) {
            const QString line = readLine();
            // None of the students can write the shared file.
            if (line.startsWith(QStringLiteral("ready 0 ")))
                return line.mid(8);
            if (!line.startsWith(QStringLiteral("message ")))
                return {};
        }
    }

    // The lines the command answered before its "ok"; "<...>" when it did not.
    QStringList command(const QString &line)
    {
        m_process.write((line + u'\n').toUtf8());
        QStringList out;
        for (;;) {
            const QString answer = readLine();
            if (answer == u"ok")
                return out;
            out << answer;
            if (answer.startsWith(u'<'))
                return out;
        }
    }

    // Killed as a program can be, any moment.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    bool ended()
    {
        return m_process.waitForFinished(30000) && m_process.exitStatus() == QProcess::NormalExit
               && m_process.exitCode() == 0;
    }

private:
    QString readLine()
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(60000))
                return QStringLiteral("<no answer: %1>").arg(QString::fromUtf8(m_process.readAll()));
        }
        return QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    QProcess m_process;
};

QStringList messagesOf(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        if (l.startsWith(QStringLiteral("message ")))
            out << l.mid(8);
    return out;
}

} // namespace

class TestSharedSessions : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>();
        TestingTab::addQuestions(*m_db, 30);
        // Another session's rows in the shared file, which stay as they are.
        m_db->exec(QStringLiteral("INSERT INTO Testing (nom, nom1, otv) VALUES ('1', 1, 'E')"));
        // Readable by all, writable by none of the students.
        const auto read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto enter = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(m_db->path(), runsAsRoot() ? read | QFile::WriteOwner : read));
        QVERIFY(QFile::setPermissions(m_db->folder(), runsAsRoot() ? read | enter | QFile::WriteOwner : read | enter));
        m_homes = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::setPermissions(m_homes->path(), read | enter | QFile::WriteOwner));
        m_before = hashOf(m_db->path());
        m_othersRows = testRowsOf(m_db->path());
    }

    void cleanup()
    {
        QFile::setPermissions(m_db->folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_db->path(), QFile::ReadOwner | QFile::WriteOwner);
        m_db.reset();
        m_homes.reset();
    }

    void twoUsersDrawAtOnce()
    {
        const Home aHome(*m_homes, QStringLiteral("a")), bHome(*m_homes, QStringLiteral("b"));
        Session a(m_db->folder(), aHome), b(m_db->folder(), bHome);
        const QString aFile = a.start(), bFile = b.start();
        QVERIFY2(!aFile.isEmpty() && !bFile.isEmpty() && aFile != bFile, qPrintable(aFile + u' ' + bFile));
        QVERIFY(aFile.startsWith(aHome.path) && bFile.startsWith(bHome.path));

        // Both in the tab at once, answering in turn: A "A", B "B".
        QCOMPARE(a.command(QStringLiteral("enter")), QStringList{QStringLiteral("list 20")});
        QCOMPARE(b.command(QStringLiteral("enter")), QStringList{QStringLiteral("list 20")});
        for (int k = 1; k <= 6; ++k) {
            QCOMPARE(a.command(QStringLiteral("answer %1 0").arg(k)), QStringList());
            QCOMPARE(b.command(QStringLiteral("answer %1 1").arg(k)), QStringList());
        }
        const QStringList aRows = testRowsOf(aFile), bRows = testRowsOf(bFile);
        QCOMPARE(positionsOf(aRows), allPositions());
        QCOMPARE(positionsOf(bRows), allPositions());
        // Up to 5 written; 6 is still being chosen.
        QStringList aAnswers(20, QStringLiteral("-")), bAnswers(20, QStringLiteral("-"));
        for (int k = 0; k < 5; ++k) {
            aAnswers[k] = QStringLiteral("A");
            bAnswers[k] = QStringLiteral("B");
        }
        QCOMPARE(answersOf(aRows), aAnswers);
        QCOMPARE(answersOf(bRows), bAnswers);
        QCOMPARE(hashOf(m_db->path()), m_before);
        QCOMPARE(testRowsOf(m_db->path()), m_othersRows);

        // Each hand-in scores its own rows: every right answer is "A".
        QCOMPARE(a.command(QStringLiteral("handin Айгүл")).constLast(), QStringLiteral("correct 6"));
        QCOMPARE(b.command(QStringLiteral("handin Болат")).constLast(), QStringLiteral("correct 0"));
        QCOMPARE(testRowsOf(m_db->path()), m_othersRows);
        QCOMPARE(positionsOf(testRowsOf(aFile)), allPositions());
        QCOMPARE(positionsOf(testRowsOf(bFile)), allPositions());

        for (Session *s : {&a, &b}) {
            const QStringList told = s->command(QStringLiteral("exit"));
            QVERIFY2(messagesOf(told).isEmpty(), qPrintable(told.join(u'\n')));
            QVERIFY(s->ended());
        }
    }

    void oneUserTwice()
    {
        const Home home(*m_homes, QStringLiteral("a"));
        Session first(m_db->folder(), home), second(m_db->folder(), home);
        const QString file = first.start();
        QCOMPARE(second.start(), file);
        QCOMPARE(first.command(QStringLiteral("enter")), QStringList{QStringLiteral("list 20")});
        QCOMPARE(first.command(QStringLiteral("answer 1 0")), QStringList());
        QCOMPARE(first.command(QStringLiteral("answer 2 3")), QStringList());
        const QStringList drawn = testRowsOf(file);
        QCOMPARE(answersOf(drawn).mid(0, 2), (QStringList{QStringLiteral("A"), QStringLiteral("-")}));

        // The second is told once, draws nothing, records and hands in nothing.
        QStringList told = second.command(QStringLiteral("enter"));
        QCOMPARE(told.size(), 2);
        QVERIFY2(messagesOf(told).size() == 1 && messagesOf(told)[0].contains(QStringLiteral("уже открыт в другом окне")),
                 qPrintable(told.join(u'\n')));
        QCOMPARE(told.constLast(), QStringLiteral("list 0"));
        QCOMPARE(messagesOf(second.command(QStringLiteral("answer 1 4"))).size(), 1);
        told = second.command(QStringLiteral("handin Айгүл"));
        QVERIFY2(told.size() == 1 && told[0].contains(QStringLiteral("Тест не сдан")), qPrintable(told.join(u'\n')));
        QCOMPARE(testRowsOf(file), drawn);

        // The first goes on with its test as it stood.
        QCOMPARE(first.command(QStringLiteral("answer 3 0")), QStringList());
        QCOMPARE(answersOf(testRowsOf(file)).mid(0, 3),
                 (QStringList{QStringLiteral("A"), QStringLiteral("D"), QStringLiteral("-")}));
        QCOMPARE(first.command(QStringLiteral("handin Айгүл")).constLast(), QStringLiteral("correct 2"));

        // Killed, it leaves the test to the second, which draws anew.
        first.kill();
        QCOMPARE(second.command(QStringLiteral("enter")), QStringList{QStringLiteral("list 20")});
        const QStringList again = testRowsOf(file);
        QCOMPARE(positionsOf(again), allPositions());
        QCOMPARE(answersOf(again), QStringList(20, QStringLiteral("-")));
        QCOMPARE(hashOf(m_db->path()), m_before);
        QCOMPARE(messagesOf(second.command(QStringLiteral("exit"))), QStringList());
        QVERIFY(second.ended());
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_homes;
    QByteArray m_before;
    QStringList m_othersRows;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSharedSessions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sharedsessions.moc"
