// The teacher's area on a classroom server: the server checks the password
// as the teacher's login, the teacher's changes go through that login, and
// the students' login returns when the area closes.
#include "admin_tab.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QUuid>
#include <QSqlQuery>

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
        // The register is closed again, and the computer's login may not
        // touch it on its own either.
        QVERIFY(!results->isOpen());
        QVERIFY_THROWS_EXCEPTION(EngineError, results->deleteCurrent());
        for (const char *sql : {"DELETE FROM result", "UPDATE result SET kol = 20",
                                "INSERT INTO result (fio, data, kol, ocenka) VALUES ('Дина', '2026-12-21', 20, 'A')",
                                "SELECT count(*) FROM result"}) {
            QSqlQuery q(connection().database());
            QVERIFY2(!q.exec(QString::fromUtf8(sql)), sql);
        }
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Result WHERE kol = 19")).toInt(), 1);

        // A hand-in still lands, through the server's scoring.
        clickTab("PageControl1", 3);
        clickNode(named<TopicTree>("TreeView8"), 0);
        click("Button9");
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Result")).toInt(), 2);

        // Entered again, the area logs in again.
        clickTab("PageControl1", 4);
        admin.logIn();
        QVERIFY(admin.isOpen());
        QCOMPARE(connection().login(), db.teacherLogin());
    }

    // A computer's program reads neither the register nor the right answers:
    // both come with the teacher's login and go with it.
    void theRegisterAndTheRightAnswersAreTheTeachers()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Асан', '2026-12-21', 20, 'A')");
        QVERIFY(admin.start());
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
        RowSource *results = DataModule2->tblResult;
        RowSource *bank = DataModule2->tblTest;
        QVERIFY(!results->isOpen());
        QVERIFY(bank->isOpen());
        QCOMPARE(bank->fieldIndex(QStringLiteral("ot")), -1);
        QCOMPARE(bank->recordCount(), 3);

        admin.logIn();
        QVERIFY(admin.isOpen());
        QVERIFY(results->isOpen());
        QCOMPARE(results->recordCount(), 1);
        QCOMPARE(results->text(QStringLiteral("fio")), QStringLiteral("Асан"));
        clickTab("PageControl2", 4);
        QCOMPARE(named<QAbstractItemView>("DBGrid3")->model()->rowCount(), 1);
        // What waits is this computer's: its waiting file's hand-ins.
        auto *waiting = named<QLabel>("Label6");
        QVERIFY(!waiting->isVisible());
        Outbox::keep({QUuid::createUuid(), TDataModule2::seatKey(), QStringLiteral("Ерлан"), QDate::currentDate(),
                      {1}, {QStringLiteral("A")}});
        clickTab("PageControl2", 0);
        clickTab("PageControl2", 4);
        QVERIFY(waiting->isVisible());
        QVERIFY2(waiting->text().startsWith(QStringLiteral("Ожидают отправки на сервер: 1 ")), qPrintable(waiting->text()));
        // The question editor shows the right answer.
        clickTab("PageControl2", 3);
        clickNode(named<TopicTree>("TreeView7"), 1);
        QCOMPARE(bank->text(QStringLiteral("ot")), QStringLiteral("A"));
        QCOMPARE(named<RadioGroup>("RadioGroup2")->itemIndex(), 0);

        clickTab("PageControl1", 0);
        QVERIFY(!admin.isOpen());
        QVERIFY(!results->isOpen());
        QCOMPARE(named<QAbstractItemView>("DBGrid3")->model()->rowCount(), 0);
        QCOMPARE(bank->fieldIndex(QStringLiteral("ot")), -1);
        QCOMPARE(bank->recordCount(), 3);
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestTeacherLogin test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_teacherlogin.moc"
