// Databases the program cannot fully use, through the real start-up, and the
// results kept while the register cannot take them.
#include "app/startup.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "ui/admin_tab.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>

namespace {

// A file that cannot be opened gives an empty array, which cannot equal the 32 bytes of a real
// digest. A database that disappears between two calls therefore shows up as a difference.
QByteArray fingerprint(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Another connection to the test database, as another program holds it.
class OtherProgram
{
public:
    // The connection name carries the object's own address, so two objects alive at once get two
    // connections. Qt would replace an existing connection added under the same name.
    explicit OtherProgram(const QString &path) : m_name(QStringLiteral("other-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    // Ends whatever transaction a test left open, and with it the lock. With no transaction open
    // the ROLLBACK merely fails, and its result is ignored. The inner block makes the handle and
    // the query go first, because Qt warns when a connection is removed while something still uses
    // it.
    ~OtherProgram()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // Gives false when the statement fails. The query is a temporary, so no finished statement
    // stays active on the connection.
    bool exec(const QString &sql) { return QSqlQuery(QSqlDatabase::database(m_name)).exec(sql); }

private:
    QString m_name;
};

// Goes through a real mouse click in the middle of the tab, not through setCurrentIndex, so a
// disabled tab stays closed here as it does for a user. The index counts from 0.
void enterTab(int index)
{
    auto *tabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// A whole test handed in by the student named.
void handIn(const QString &name)
{
    enterTab(3);
    ProgramFixture::find<QLineEdit>(QStringLiteral("Edit3"))->setText(name);
    QTest::mouseClick(ProgramFixture::find<QPushButton>(QStringLiteral("Button9")), Qt::LeftButton);
    if (auto *results = ProgramFixture::find<QWidget>(QStringLiteral("Form4")))
        results->hide();
}

// The trailing underscore is there because register is a C++ keyword. Ordering by id gives the
// names in the order they were entered, which the cases compare. A failed query gives an empty
// list.
QStringList register_(TestDatabase &db)
{
    QSqlQuery q(db.db());
    QStringList names;
    q.exec(QStringLiteral("SELECT fio FROM Result ORDER BY id"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

// Adds questions 1, 2 and 3, each with the same five options and the right letter A. They must be
// in place before the program starts on the database.
void addQuestions(TestDatabase &db)
{
    for (int k = 1; k <= 3; ++k)
        db.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?, 'С', 'a', 'b', 'c', 'd', 'e', 'A')"),
                {k});
}

} // namespace

// Each case first puts the database, its lock or the outbox files into a bad state, then runs the
// real start-up, and last compares the messages with what is stored. The cases share no members,
// so they can run alone or in another order.
class TestBadDatabase : public QObject
{
    Q_OBJECT

private slots:
    void refusedAndLeftUntouched_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: a 0-byte file
        QTest::addColumn<QString>("otherSchema");
        QTest::addColumn<QString>("said");
        QTest::newRow("empty file") << QByteArray() << QString() << QStringLiteral("не является базой данных этой программы");
        // Contents stay empty here as well: SQLite accepts a 0-byte file as a new database, and
        // the CREATE TABLE then turns it into a valid one with a foreign table.
        QTest::newRow("another program's database") << QByteArray() << QStringLiteral("CREATE TABLE notes (t TEXT)")
                                                    << QStringLiteral("не является базой данных этой программы");
        // 4096 times the same byte has no SQLite header at its start, so the file is told as
        // damaged and not as someone else's database.
        QTest::newRow("random bytes") << QByteArray(4096, '\x5a') << QString() << QStringLiteral("повреждён");
    }

    // The program has to refuse the file, say why in one error, and leave the folder as it found
    // it.
    void refusedAndLeftUntouched()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, otherSchema);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("praktika.db"));
        {
            // The block closes the file, so its bytes are on disk before another connection or the
            // hash reads them.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contents);
        }
        if (!otherSchema.isEmpty()) {
            OtherProgram other(path);
            QVERIFY(other.exec(otherSchema));
        }
        // Taken after the foreign table is in and its connection is closed, so that any later
        // difference comes from the program's start.
        const QByteArray before = fingerprint(path);
        WorkingDirectory cwd(dir.path());
        MessageRecorder messages;
        QVERIFY(!createWindowSet());
        destroyWindowSet();
        QCOMPARE(messages.errors(), 1);
        const QString text = messages.shown.constFirst().text;
        QVERIFY2(text.contains(said), qPrintable(text));
        // Only the text for a file of another kind has to name the setup command; the row for the
        // damaged file is not held to it.
        if (said.contains(QStringLiteral("этой программы")))
            QVERIFY2(text.contains(QStringLiteral("praktika-setup")), qPrintable(text));
        QCOMPARE(fingerprint(path), before);
        // The database must also be alone in its folder: a journal or a copy left beside it would
        // fail here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("praktika.db")});
    }

    // A missing table is told once, at start-up, with the tabs it disables;
    // the other tabs then work without a word about it.
    void aMissingTableIsToldOnceWithItsTabs_data()
    {
        QTest::addColumn<QStringList>("drops");
        QTest::addColumn<QString>("table");
        // Indexes of the tabs in PageControl1, from 0. The teacher's tab is given by the name the
        // message uses for it.
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<QString>("teacherTab");
        QTest::newRow("words") << QStringList{QStringLiteral("DROP VIEW zapLeksika"), QStringLiteral("DROP TABLE Leksika")}
                               << QStringLiteral("«Leksika»") << QList<int>{2} << QStringLiteral("«Администрирование — Лексика»");
        QTest::newRow("assignments") << QStringList{QStringLiteral("DROP TABLE Teoria")} << QStringLiteral("«Teoria»")
                                     << QList<int>{0} << QStringLiteral("«Администрирование — Задания»");
        QTest::newRow("questions") << QStringList{QStringLiteral("DROP TABLE Test")} << QStringLiteral("«Test»")
                                   << QList<int>{3} << QStringLiteral("«Администрирование — Тесты»");
    }

    // Start-up must give exactly one message, and visiting each tab still enabled must then add
    // none.
    void aMissingTableIsToldOnceWithItsTabs()
    {
        QFETCH(QStringList, drops);
        QFETCH(QString, table);
        QFETCH(QList<int>, disabled);
        QFETCH(QString, teacherTab);
        AdminTab::TestSettings settings;
        ProgramFixture program;
        // One topic, so that the tree checked at the end has a known node to show.
        program.database.exec(QStringLiteral("INSERT INTO Glava (nom, file, tema) VALUES (1, 'a.htm', 'Мәтін')"));
        for (const QString &drop : drops)
            program.database.exec(drop);
        QVERIFY(program.start());
        QCOMPARE(program.messages.texts().size(), 1);
        const QString told = program.messages.texts().constFirst();
        QVERIFY2(told.contains(table) && told.contains(teacherTab), qPrintable(told));
        auto *tabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl1"));
        for (int tab : disabled) {
            // The tab must be disabled and its caption, as the window shows it, must stand in the
            // message between « and ».
            QVERIFY(!tabs->isTabEnabled(tab));
            QVERIFY2(told.contains(QStringLiteral("«%1»").arg(tabs->tabText(tab))), qPrintable(told));
        }
        // With the assignments gone tab 0 is disabled, so the program has to open on another one.
        QVERIFY(tabs->isTabEnabled(tabs->currentIndex()));
        program.messages.clear();

        // The second round shows that coming back to a tab is silent too. With tab 2 disabled the
        // clicks go 0, 1, 3, 0 and then the same again.
        for (int round = 0; round < 2; ++round)
            for (int tab : {0, 1, 2, 3, 0})
                if (tabs->isTabEnabled(tab))
                    enterTab(tab);
        enterTab(4); // and the teacher's area, on its tabs that work
        AdminTab::typeInto(AdminTab::named<QLineEdit>("Edit2"), AdminTab::Password);
        AdminTab::click("Button5");
        auto *teacherTabs = ProgramFixture::find<QTabWidget>(QStringLiteral("PageControl2"));
        QVERIFY(teacherTabs->isTabEnabled(teacherTabs->currentIndex()));
        for (int tab = 0; tab < teacherTabs->count(); ++tab)
            if (teacherTabs->isTabEnabled(tab))
                AdminTab::clickTab("PageControl2", tab);
        QVERIFY2(program.messages.texts().isEmpty(), qPrintable(program.messages.texts().join(u'\n')));
        if (tabs->isTabEnabled(1))
            QCOMPARE(ProgramFixture::find<TopicTree>(QStringLiteral("TreeView2"))->nodeTexts(),
                     QStringList{QStringLiteral("Мәтін")});
    }

    // BEGIN EXCLUSIVE takes the lock at once, and the exclusive locking mode keeps it for as long
    // as the connection is open. The start then cannot read the file, which must be told as busy
    // and not as damaged.
    void anExclusiveLockIsNotCalledDamage()
    {
        TestDatabase db;
        OtherProgram other(db.path());
        QVERIFY(other.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        QVERIFY(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        WorkingDirectory cwd(db.folder());
        MessageRecorder messages;
        QVERIFY(!createWindowSet());
        destroyWindowSet();
        QCOMPARE(messages.errors(), 1);
        const QString text = messages.shown.constFirst().text;
        QVERIFY2(text.contains(QStringLiteral("занята другой программой")) && !text.contains(QStringLiteral("повреждён")),
                 qPrintable(text));
    }

    // A hand-in the register cannot take waits and goes in at the next start,
    // exactly once; the student is told it is kept.
    void aHandInWaitsWhileTheRegisterCannotTakeIt()
    {
        ProgramFixture program;
        addQuestions(program.database);
        // Renaming takes the register away but keeps its rows and columns, so it can be put back
        // unchanged for the second start.
        program.database.exec(QStringLiteral("ALTER TABLE Result RENAME TO ResultAway"));
        QVERIFY(program.start());
        program.messages.clear();
        handIn(QStringLiteral("Айгерім"));
        handIn(QStringLiteral("Ерлан"));
        QCOMPARE(Outbox::waiting(), 2);
        // Being unable to store the result is no error to the student: the last message says that
        // it is kept.
        QCOMPARE(program.messages.errors(), 0);
        QVERIFY(program.messages.texts().constLast().contains(QStringLiteral("сохранён")));

        program.database.exec(QStringLiteral("ALTER TABLE ResultAway RENAME TO Result"));
        QVERIFY(program.start()); // the next start
        QCOMPARE(register_(program.database), (QStringList{QStringLiteral("Айгерім"), QStringLiteral("Ерлан")}));
        QCOMPARE(Outbox::waiting(), 0);
        // One more start with an empty outbox: still two rows, so the delivery was not repeated.
        QVERIFY(program.start());
        QCOMPARE(register_(program.database).size(), 2);
    }

    // Here the register exists but cannot be written, and the way out is a later hand-in in the
    // same run, not a new start.
    void aHeldWriteLockIsSaidAtStartAndTheHandInWaits()
    {
        ProgramFixture program;
        addQuestions(program.database);
        program.database.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Дана', '2026-03-01', 20, 'A')"));
        // The test drawn in an earlier run.
        for (int k = 1; k <= 20; ++k)
            program.database.exec(QStringLiteral("INSERT INTO Testing (nom, nom1) VALUES (?, 1)"), {QString::number(k)});
        {
            OtherProgram other(program.database.path());
            // BEGIN IMMEDIATE takes only the write lock, so others can still read. That is why the
            // start succeeds here, while under an exclusive lock it is refused.
            QVERIFY(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
            QVERIFY(program.start());
            QCOMPARE(program.messages.shown.size(), 1);
            // One message of the information kind: the program is usable, so this is not told as
            // an error.
            QCOMPARE(program.messages.shown.constFirst().kind, MessageBox::Kind::Information);
            QVERIFY2(program.messages.texts().constFirst().contains(QStringLiteral("только для чтения")),
                     qPrintable(program.messages.texts().constFirst()));
            // The draw needs a write too: it fails after the wait, and the
            // hand-in of the test kept waits for the register.
            handIn(QStringLiteral("Асель"));
            QCOMPARE(Outbox::waiting(), 1);
        }
        // The lock is gone: the next hand-in takes the waiting one with it.
        program.messages.clear();
        handIn(QStringLiteral("Бауыржан"));
        // The new result is entered before the one that waited, so Бауыржан stands ahead of Асель
        // although she handed in first.
        QCOMPARE(register_(program.database),
                 (QStringList{QStringLiteral("Дана"), QStringLiteral("Бауыржан"), QStringLiteral("Асель")}));
        QCOMPARE(Outbox::waiting(), 0);
    }

    // A delivery cut short by a crash is finished, never repeated.
    void anInterruptedDeliveryIsFinishedOnce_data()
    {
        QTest::addColumn<bool>("committed");
        QTest::newRow("cut after the commit") << true;
        QTest::newRow("cut before the commit") << false;
    }

    void anInterruptedDeliveryIsFinishedOnce()
    {
        QFETCH(bool, committed);
        ProgramFixture program;
        program.database.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Дана', '2026-03-01', 20, 'A')"));
        // In the committed case the row is already in the register and only the two outbox files
        // still speak of it; in the other case those files are its only trace.
        if (committed)
            program.database.exec(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асель', '2026-03-02', 20, 'B')"));
        // The result waits, and a delivery of it was under way.
        const QByteArray result = R"({"fio": "Асель", "data": "2026-03-02", "kol": 20, "ocenka": "B"})";
        // Both files carry the same result. The delivering one also has largestBefore 1, matching
        // the single row, Дана, that was there before the delivery began.
        for (const char *name : {"outbox.json", "outbox.delivering.json"}) {
            QFile f(QDir(program.outbox.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(qstrcmp(name, "outbox.json") == 0 ? "{\"results\": [" + result + "]}"
                                                     : "{\"largestBefore\": 1, \"results\": [" + result + "]}");
        }
        // The result stands in two files but counts as one.
        QCOMPARE(Outbox::waiting(), 1);
        QVERIFY(program.start());
        // Both cases must end alike: a committed row is not entered again, and one that was not
        // committed is not lost.
        QCOMPARE(register_(program.database), (QStringList{QStringLiteral("Дана"), QStringLiteral("Асель")}));
        QCOMPARE(Outbox::waiting(), 0);
    }
};

// Written out instead of using QTEST_MAIN, because prepareApplication() has to run before the
// QApplication is made.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestBadDatabase test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_baddatabase.moc"
