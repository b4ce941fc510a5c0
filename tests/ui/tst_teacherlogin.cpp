// The teacher's area on a classroom server: the server checks the password
// as the teacher's login, the teacher's changes go through that login, and
// the students' login returns when the area closes.
#include "admin_tab.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/unit2.h"

using namespace AdminTab;

class TestTeacherLogin : public QObject
{
    Q_OBJECT

    static Connection &connection() { return *DataModule2->ADOConnection1; }

private slots:
    // Skipped test by test: a suite skipped whole would not run again on the server.
    void init()
    {
        if (ProgramFixture::defaultEngine() != TestDatabase::Engine::PostgreSQL)
            QSKIP("the teacher's login is the server's");
    }

    // No hash on this computer: the settings hold no administrator password.
    void theServerChecksThePassword()
    {
        Admin admin(false);
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', '2026-12-21', 18, '5')");
        QVERIFY(admin.start());
        const QString student = admin.program.database.studentLogin();
        QCOMPARE(connection().login(), student);

        admin.logIn(Password + QStringLiteral("x"));
        QCOMPARE(admin.program.messages.texts(), QStringList{QStringLiteral("Неверный пароль")});
        QVERIFY(!admin.isOpen());
        QCOMPARE(connection().login(), student);
        QVERIFY(!connection().isLost());
        QVERIFY(named<QLineEdit>("Edit2")->text().isEmpty());

        admin.program.messages.clear();
        admin.logIn();
        QVERIFY(admin.program.messages.shown.isEmpty());
        QVERIFY(admin.isOpen());
        QCOMPARE(connection().login(), admin.program.database.teacherLogin());
    }

    // A result is the teacher's to delete; back on the students' login the
    // server refuses it, and a hand-in still lands.
    void theTeachersRightsEndWithTheArea()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', '2026-12-21', 18, '5')")
                       << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Бота', '2026-12-21', 19, '5')");
        QVERIFY(admin.start());
        admin.logIn();
        QVERIFY(admin.isOpen());
        RowSource *results = DataModule2->tblResult;
        results->ensureLoaded();
        results->first();
        results->deleteCurrent();
        TestDatabase &db = admin.program.database;
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 1);
        // A word still being edited, as a grid leaves it, is written as the teacher.
        RowSource *words = DataModule2->tblLeksika;
        words->ensureLoaded();
        words->first();
        words->edit();
        words->setValue(QStringLiteral("rus"), QStringLiteral("вода (ж.)"));

        clickTab("PageControl1", 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT rus FROM Leksika WHERE kaz = 'су'")).toString(), QStringLiteral("вода (ж.)"));
        QVERIFY(!admin.isOpen());
        QCOMPARE(connection().login(), db.studentLogin());
        QVERIFY_THROWS_EXCEPTION(EngineError, results->deleteCurrent());
        results->edit();
        results->setValue(QStringLiteral("kol"), 20);
        QVERIFY_THROWS_EXCEPTION(EngineError, results->post());
        results->cancel();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Result WHERE kol = 19")).toInt(), 1);

        results->insert();
        results->setValue(QStringLiteral("fio"), QStringLiteral("Дина"));
        results->setValue(QStringLiteral("data"), QDate(2026, 12, 21));
        results->setValue(QStringLiteral("kol"), 17);
        results->setValue(QStringLiteral("ocenka"), QStringLiteral("4"));
        results->post();
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 2);

        // Entered again, the area logs in again.
        clickTab("PageControl1", 4);
        admin.logIn();
        QVERIFY(admin.isOpen());
        QCOMPARE(connection().login(), db.teacherLogin());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestTeacherLogin test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_teacherlogin.moc"
