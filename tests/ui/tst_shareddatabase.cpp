// A database file shared by the users of a computer: each user's test rows
// live in the user's own test file, the shared file is left as it was, one
// program of the user has the test at a time, and the program still closes
// when the end's writes fail.
#include "testing_tab.h"

#include "app/startup.h"
#include "data/connection.h"
#include "data/openlock.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace TestingTab;

namespace {

constexpr uint OtherUser = 65534; // nobody

QByteArray hashOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

bool runsAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

// How the test makes the database file not the user's own. Root writes any
// file, so for root only another owner does; any other user cannot give a
// file away, so for it only missing write permission does.
enum class Made { Own, ReadOnlyFile, ReadOnlyFolder, ReadOnlyFileAndFolder, OthersFile, OthersFolder };

bool forRootOnly(Made made)
{
    return made == Made::OthersFile || made == Made::OthersFolder;
}

// Makes it so for the life of the object; undone after, for the temporary
// folder to be removed.
class NotOwn
{
public:
    NotOwn(const TestDatabase &db, Made made) : m_file(db.path()), m_folder(db.folder())
    {
        const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        const auto exec = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        switch (made) {
        case Made::Own:
            break;
        case Made::ReadOnlyFile:
            QFile::setPermissions(m_file, readOnly);
            break;
        case Made::ReadOnlyFolder:
            QFile::setPermissions(m_folder, readOnly | exec);
            break;
        case Made::ReadOnlyFileAndFolder:
            QFile::setPermissions(m_file, readOnly);
            QFile::setPermissions(m_folder, readOnly | exec);
            break;
#ifdef Q_OS_UNIX
        case Made::OthersFile:
            m_ok = ::chown(QFile::encodeName(m_file).constData(), OtherUser, gid_t(-1)) == 0;
            break;
        case Made::OthersFolder:
            m_ok = ::chown(QFile::encodeName(m_folder).constData(), OtherUser, gid_t(-1)) == 0;
            break;
#else
        default:
            m_ok = false;
#endif
        }
    }
    ~NotOwn()
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
#ifdef Q_OS_UNIX
        for (const QString &path : {m_folder, m_file})
            if (::chown(QFile::encodeName(path).constData(), ::geteuid(), gid_t(-1)) != 0)
                qWarning("%s keeps another owner", qPrintable(path));
#endif
    }
    bool ok() const { return m_ok; }

private:
    QString m_file;
    QString m_folder;
    bool m_ok = true;
};

// The test rows of a file as stored, in position order: nom, nom1, otv.
QList<QVariantList> testRowsOf(const QString &path)
{
    QList<QVariantList> rows;
    const QString name = QStringLiteral("own-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT nom, nom1, otv FROM Testing ORDER BY id")))
                qWarning("%s", qPrintable(q.lastError().text()));
            while (q.next())
                rows << QVariantList{q.value(0), q.value(1), q.value(2)};
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QStringList positionsOf(const QList<QVariantList> &rows)
{
    QStringList out;
    for (const QVariantList &r : rows)
        out << r[0].toString();
    return out;
}

QStringList allPositions()
{
    QStringList out;
    for (int k = 1; k <= 20; ++k)
        out << QString::number(k);
    return out;
}

// Another session's test in the shared file, which no draw of this user may touch.
void addOthersTest(TestDatabase &db)
{
    for (int k = 1; k <= 3; ++k)
        db.exec(QStringLiteral("INSERT INTO Testing (nom, nom1, otv) VALUES (?, ?, 'E')"), {QString::number(k), k});
}

const QList<QVariantList> OthersTest = {{QStringLiteral("1"), 1, QStringLiteral("E")},
                                        {QStringLiteral("2"), 2, QStringLiteral("E")},
                                        {QStringLiteral("3"), 3, QStringLiteral("E")}};

QString correctShown()
{
    auto *count = Form4 ? Form4->findChild<QLineEdit *>(QStringLiteral("Edit2")) : nullptr;
    return count && Form4->isVisible() ? count->text() : QStringLiteral("<not shown>");
}

// Runs the event loop, does what, and tells whether the program ended.
bool endsTheProgram(const std::function<void()> &what, int withinMs = 30000)
{
    QTimer::singleShot(0, what);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(withinMs);
    return QApplication::exec() == 0;
}

} // namespace

Q_DECLARE_METATYPE(Made)

class TestSharedDatabase : public QObject
{
    Q_OBJECT

private slots:
    void theTestIsTheUsersOwn_data()
    {
        QTest::addColumn<Made>("made");
        QTest::addColumn<bool>("shared");
        QTest::addRow("a folder of one's own") << Made::Own << false;
        QTest::addRow("a read-only file") << Made::ReadOnlyFile << true;
        QTest::addRow("a read-only folder") << Made::ReadOnlyFolder << true;
        QTest::addRow("a read-only file and folder") << Made::ReadOnlyFileAndFolder << true;
        QTest::addRow("another user's file") << Made::OthersFile << true;
        QTest::addRow("another user's folder") << Made::OthersFolder << true;
    }

    // Drawn, answered, drawn again and handed in: on a shared file every
    // row is in the user's own test file, the shared one stays byte for
    // byte as it was, and the hand-in scores the user's rows.
    void theTestIsTheUsersOwn()
    {
        QFETCH(Made, made);
        QFETCH(bool, shared);
        if (made != Made::Own && forRootOnly(made) != runsAsRoot())
            QSKIP(runsAsRoot() ? "root writes a file without write permission"
                               : "only root gives a file to another user");
        ProgramFixture program;
        addQuestions(program.database, 30);
        addOthersTest(program.database);
        const NotOwn notOwn(program.database, made);
        QVERIFY(notOwn.ok());
        QVERIFY(program.start());
        const bool writable = made == Made::Own || forRootOnly(made);
        QCOMPARE(DataModule2->testInOwnFile(), shared);
        QCOMPARE(DataModule2->registerWritable(), writable);
        program.messages.clear(); // a read-only file is told at the start
        const QString own = TDataModule2::ownTestFileName();
        QCOMPARE(QFileInfo(own).absolutePath(), QFileInfo(program.outbox.path()).absoluteFilePath());
        const QByteArray before = hashOf(program.database.path());

        enter();
        QCOMPARE(list()->nodeTexts(), allPositions());
        show(3);
        choose(2);
        show(7);
        choose(0);
        show(1); // the answer to 7 is written
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        const QList<QVariantList> mine = shared ? testRowsOf(own) : storedTest(program.database);
        QCOMPARE(positionsOf(mine), allPositions());
        QCOMPARE(mine[2][2].toString(), QStringLiteral("C"));
        QCOMPARE(mine[6][2].toString(), QStringLiteral("A"));
        QVERIFY(mine[0][2].isNull());
        if (shared) {
            QCOMPARE(storedTest(program.database), OthersTest);
            QCOMPARE(hashOf(program.database.path()), before);
        } else {
            QVERIFY(!QFileInfo::exists(own));
        }

        // A new test: the old rows go, 20 new ones come, still in the same place.
        enter();
        const QList<QVariantList> again = shared ? testRowsOf(own) : storedTest(program.database);
        QCOMPARE(positionsOf(again), allPositions());
        for (const QVariantList &row : again)
            QVERIFY(row[2].isNull());
        if (shared) {
            QCOMPARE(storedTest(program.database), OthersTest);
            QCOMPARE(hashOf(program.database.path()), before);
        }

        // Every right answer is "A": five of them count.
        for (int k = 1; k <= 5; ++k) {
            show(k);
            choose(0);
        }
        type(nameBox(), QStringLiteral("Айгүл"));
        const int registerBefore = program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt();
        handIn();
        QCOMPARE(correctShown(), QStringLiteral("5"));
        const int stored = program.database.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt() - registerBefore;
        QCOMPARE(stored + Outbox::waiting(), 1);
        if (writable)
            QCOMPARE(stored, 1);
        if (shared)
            QCOMPARE(storedTest(program.database), OthersTest);
        if (!writable)
            QCOMPARE(hashOf(program.database.path()), before);
    }

    // Another program of the user has the test: this one is told once on
    // entering, draws nothing, records no answer and hands nothing in; once
    // the other has ended, it draws.
    void anotherProgramOfTheUserHasTheTest()
    {
        ProgramFixture program;
        addQuestions(program.database, 30);
        const NotOwn notOwn(program.database, runsAsRoot() ? Made::OthersFolder : Made::ReadOnlyFileAndFolder);
        QVERIFY(program.start());
        QVERIFY(DataModule2->testInOwnFile());
        program.messages.clear();
        const QString own = TDataModule2::ownTestFileName();
        QVERIFY(QFileInfo::exists(own));
        // The other program's test, and the lock it holds on it.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(own);
            QVERIFY(db.open());
            QSqlQuery q(db);
            for (int k = 1; k <= 20; ++k)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO Testing (nom, nom1) VALUES ('%1', 1)").arg(k)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        const QList<QVariantList> others = testRowsOf(own);
        auto other = std::make_unique<OpenLock>(own, OpenLock::Mode::Exclusive);
        QVERIFY(other->isHeld());

        enter();
        QCOMPARE(program.messages.shown.size(), 1);
        const QString told = program.messages.texts().constFirst();
        QVERIFY2(told.contains(QStringLiteral("уже открыт в другом окне")), qPrintable(told));
        QVERIFY2(latinOutsideDetail(told).isEmpty(), qPrintable(told));
        QCOMPARE(list()->nodeCount(), 0);
        QCOMPARE(testRowsOf(own), others);
        program.messages.clear();

        choose(2);
        QCOMPARE(program.messages.shown.size(), 1);
        QCOMPARE(answers()->itemIndex(), -1);
        type(nameBox(), QStringLiteral("Айгүл"));
        handIn();
        QCOMPARE(program.messages.shown.size(), 2);
        QVERIFY2(program.messages.texts().constLast().contains(QStringLiteral("Тест не сдан")),
                 qPrintable(program.messages.texts().constLast()));
        QVERIFY(!Form4->isVisible());
        QCOMPARE(Outbox::waiting(), 0);
        leave();
        QCOMPARE(testRowsOf(own), others);

        // The other program has ended: this one takes the test and draws.
        other.reset();
        program.messages.clear();
        enter();
        QVERIFY2(program.messages.shown.isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        QCOMPARE(list()->nodeTexts(), allPositions());
        QCOMPARE(positionsOf(testRowsOf(own)), allPositions());
        QVERIFY(testRowsOf(own) != others);
        // And keeps it: another program of the user is refused now.
        QVERIFY_THROWS_EXCEPTION(EngineError, [&own] { const OpenLock again(own, OpenLock::Mode::Exclusive); }());
    }

    void theProgramClosesWhenTheEndsWritesFail_data()
    {
        QTest::addColumn<bool>("byOk");
        QTest::addRow("ОК") << true;
        QTest::addRow("close box") << false;
    }

    // An answer the user's own file refuses and a word the shared file
    // refuses at the end: both are told in one box, a hand-in waiting stays
    // waiting, and the program closes.
    void theProgramClosesWhenTheEndsWritesFail()
    {
        QFETCH(bool, byOk);
        ProgramFixture program;
        addQuestions(program.database, 3);
        program.database.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('сөз', 'слово', 'Тақырып')"));
        const NotOwn notOwn(program.database, runsAsRoot() ? Made::OthersFolder : Made::ReadOnlyFileAndFolder);
        QVERIFY(program.start());
        QVERIFY(DataModule2->testInOwnFile());
        enter();
        show(1);
        choose(2);
        QCOMPARE(DataModule2->tblTesting->state(), RowSource::State::Edit);
        DataModule2->tblLeksika->edit();
        DataModule2->tblLeksika->setValue(QStringLiteral("kaz"), QStringLiteral("сөздер"));
        Outbox::keep(Outbox::Result{QStringLiteral("Ученик"), QDate::currentDate(), 20, QStringLiteral("B")});
        const QByteArray before = hashOf(program.database.path());
        // Root writes the shared file: it refuses as a read-only one would.
        QSqlQuery(DataModule2->ADOConnection1->database()).exec(QStringLiteral("PRAGMA query_only = 1"));
        QSqlQuery(DataModule2->testingConnection()->database()).exec(QStringLiteral("PRAGMA query_only = 1"));
        if (byOk)
            control<QTabWidget>("PageControl1")->setCurrentIndex(5);
        program.messages.clear();

        QVERIFY(endsTheProgram([byOk] {
            if (byOk)
                QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
            else
                Form1->close();
        }));
        QVERIFY(!Form1->isVisible());
        for (RowSource *rows : DataModule2->rowSources())
            QVERIFY2(!rows->isOpen(), qPrintable(rows->objectName()));
        QCOMPARE(program.messages.shown.size(), 1);
        const QString told = program.messages.texts().constFirst();
        // Each file refused its own write.
        QVERIFY2(told.contains(QStringLiteral("«Testing»")) && told.contains(QStringLiteral("«Leksika»")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("база данных не принимает записи")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Программа закрывается")), qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("сохранены на этом компьютере")), qPrintable(told));
        QVERIFY2(!told.contains(QStringLiteral("Повторите")), qPrintable(told));
        QCOMPARE(Outbox::waiting(), 1);
        QVERIFY(testRowsOf(TDataModule2::ownTestFileName())[0][2].isNull());
        QCOMPARE(hashOf(program.database.path()), before);
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestSharedDatabase test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shareddatabase.moc"
