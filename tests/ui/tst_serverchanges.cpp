// What the other programs of a classroom change shows in this one: a list
// on the next entry of its tab, never under the user's hands; the teacher's
// open register by itself, within a second of a hand-in.
#include "admin_tab.h"
#include "data/connection.h"
#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/servernotify.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/topictree.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>

using namespace AdminTab;

namespace {

// Within a second of the notification, as the teacher sees it.
constexpr int RegisterMs = 1000;

// Another program of the classroom, as its own login.
class OtherProgram
{
public:
    OtherProgram(TestDatabase &db, const QString &login, const QString &password)
        : m_connection(QStringLiteral("other"))
    {
        ServerAddress address = ServerAddress::parse(db.url());
        address.user = login;
        m_connection.openServer(address, password);
    }
    static std::unique_ptr<OtherProgram> teacher(TestDatabase &db)
    {
        return std::make_unique<OtherProgram>(db, db.teacherLogin(), TestDatabase::teacherPassword());
    }
    void exec(const QString &sql, const QVariantList &binds = {})
    {
        QSqlQuery q(m_connection.database());
        QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
        for (qsizetype i = 0; i < binds.size(); ++i)
            q.bindValue(int(i), binds[i]);
        QVERIFY2(q.exec(), qPrintable(sql + u' ' + q.lastError().text()));
    }
    // A result as the server's scoring writes it for a hand-in.
    void handIn(const QString &fio)
    {
        exec(QStringLiteral("INSERT INTO result (fio, data, kol, ocenka) VALUES (?, current_date, 20, 'A')"), {fio});
    }

private:
    Connection m_connection;
};

bool isStale(RowSource *rowSource)
{
    return DataModule2->serverChanges->isStale(rowSource);
}

int registerRows()
{
    return named<DBGrid>("DBGrid3")->model()->rowCount();
}

} // namespace

class TestServerChanges : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (ProgramFixture::defaultEngine() != TestDatabase::Engine::PostgreSQL)
            QSKIP("a file tells no program what another changed");
    }

    // The teacher adds a word, an assignment and a question while the
    // student has the lists open: they stay as they are until the student
    // enters a tab, which then shows them.
    void theStudentSeesChangesOnTheNextTab()
    {
        Admin admin;
        QVERIFY(admin.start());
        clickTab("PageControl1", 3);
        QCOMPARE(DataModule2->tblTest->recordCount(), 3);
        clickTab("PageControl1", 2);
        auto *topics = named<TopicTree>("TreeView3");
        QCOMPARE(topics->nodeTexts(), QStringList{QStringLiteral("Табиғат")});
        clickNode(topics, 0);
        auto *words = named<DBGrid>("DBGrid1");
        QCOMPARE(words->model()->rowCount(), 1);
        const QStringList assignments = named<TopicTree>("TreeView1")->nodeTexts();

        auto teacher = OtherProgram::teacher(admin.program.database);
        teacher->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('тау', 'гора', 'Табиғат'), "
                                     "('ит', 'собака', 'Жануарлар')"));
        teacher->exec(QStringLiteral("INSERT INTO teoria (nom, file, glava) VALUES (5, 'a5.htm', 'Тема 5')"));
        teacher->exec(QStringLiteral("INSERT INTO test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                     "VALUES (4, 'Сұрақ 4', 'a', 'b', 'c', 'd', 'e', 'B')"));
        QTRY_VERIFY(isStale(DataModule2->tblLeksika) && isStale(DataModule2->zapLeksika)
                    && isStale(DataModule2->tblTeoria) && isStale(DataModule2->tblTest));

        // Under the user's hands nothing moves.
        QCOMPARE(topics->nodeTexts(), QStringList{QStringLiteral("Табиғат")});
        QCOMPARE(topics->selectedText(), std::optional<QString>(QStringLiteral("Табиғат")));
        QCOMPARE(words->model()->rowCount(), 1);

        clickTab("PageControl1", 0);
        QCOMPARE(named<TopicTree>("TreeView1")->nodeTexts(), assignments + QStringList{QStringLiteral("Тема 5")});
        // Entering "Лексика": the new topic, and the topic chosen last with its new word.
        clickTab("PageControl1", 2);
        QCOMPARE(topics->nodeTexts(), (QStringList{QStringLiteral("Жануарлар"), QStringLiteral("Табиғат")}));
        QCOMPARE(words->model()->rowCount(), 2);
        QCOMPARE(DataModule2->tblLeksika->filter(), QStringLiteral("tema='Табиғат'"));
        // The test drawn next draws from the new bank.
        clickTab("PageControl1", 3);
        QCOMPARE(DataModule2->tblTest->recordCount(), 4);
        QVERIFY(!isStale(DataModule2->tblLeksika) && !isStale(DataModule2->tblTest));
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
    }

    // A word the teacher is correcting stays as typed when the tab is entered
    // again after another program changed the words; the words are read
    // again once it is written.
    void aPendingEditIsNeverDropped()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 2);
        clickNode(named<TopicTree>("TreeView6"), 0);
        auto *grid = named<DBGrid>("DBGrid2");
        QCOMPARE(grid->model()->rowCount(), 1);
        RowSource *words = DataModule2->tblLeksika;
        words->edit();
        words->setValue(QStringLiteral("rus"), QStringLiteral("вода (ж.)"));

        auto other = OtherProgram::teacher(admin.program.database);
        other->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('тау', 'гора', 'Табиғат')"));
        QTRY_VERIFY(isStale(words));
        clickTab("PageControl2", 0);
        clickTab("PageControl2", 2);
        QCOMPARE(words->state(), RowSource::State::Edit);
        QCOMPARE(words->text(QStringLiteral("rus")), QStringLiteral("вода (ж.)"));
        QCOMPARE(grid->model()->rowCount(), 1);

        words->first(); // written, as the next move writes it
        TestDatabase &db = admin.program.database;
        QCOMPARE(column(db, QStringLiteral("SELECT rus FROM leksika WHERE kaz = 'су'")),
                 QStringList{QStringLiteral("вода (ж.)")});
        clickTab("PageControl2", 0);
        clickTab("PageControl2", 2);
        QCOMPARE(grid->model()->rowCount(), 2);
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
    }

    // Hand-ins from the classroom show in the open register without leaving
    // the tab: on the row the teacher stands on, a burst read once, and never
    // while the teacher types into it.
    void theOpenRegisterShowsHandIns()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Ерлан', '2026-03-05', 20, 'B')")
                       << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Дана', '2026-03-07', 20, 'A')");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *grid = named<DBGrid>("DBGrid3");
        QCOMPARE(registerRows(), 2);
        RowSource *results = DataModule2->tblResult;
        QTest::mouseClick(named<QWidget>("DBNavigator1")->findChild<QAbstractButton *>(QStringLiteral("first")),
                          Qt::LeftButton);
        const qint64 standing = results->rowIdAt(results->recordNo());

        // The hand-ins' results, as another connection writes them.
        auto seat = OtherProgram::teacher(admin.program.database);
        QSignalSpy reads(DataModule2->DataSource7, &QAbstractItemModel::modelReset);
        seat->handIn(QStringLiteral("Асан"));
        QTRY_COMPARE_WITH_TIMEOUT(registerRows(), 3, RegisterMs);
        QCOMPARE(grid->model()->index(2, 1).data().toString(), QStringLiteral("Асан"));
        QCOMPARE(results->rowIdAt(results->recordNo()), standing);
        QCOMPARE(grid->markedRow(), 0);
        QCOMPARE(named<QTabWidget>("PageControl2")->currentIndex(), 4);
        QTest::qWait(RegisterMs);
        const qsizetype oneRead = reads.size();
        QVERIFY(oneRead > 0);

        // A class hands in at once.
        reads.clear();
        for (int i = 1; i <= 10; ++i)
            seat->handIn(QStringLiteral("Студент %1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(registerRows(), 13, 2 * RegisterMs);
        QTest::qWait(RegisterMs);
        QVERIFY2(reads.size() <= 2 * oneRead, qPrintable(QString::number(reads.size())));

        // The teacher types a correction into a cell: what is typed stays
        // until it is written, then the register shows what came meanwhile.
        const QModelIndex cell = grid->model()->index(0, 1);
        grid->setFocus();
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        typeInto(editor, QStringLiteral("Ерлан Б."));
        seat->handIn(QStringLiteral("Бота"));
        QTest::qWait(RegisterMs);
        QVERIFY(grid->isEditing());
        QCOMPARE(editor->text(), QStringLiteral("Ерлан Б."));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!grid->isEditing());
        QCOMPARE(results->state(), RowSource::State::Edit);
        QTest::qWait(RegisterMs);
        QCOMPARE(registerRows(), 13);
        QCOMPARE(results->text(QStringLiteral("fio")), QStringLiteral("Ерлан Б."));

        QTest::keyClick(grid, Qt::Key_Down); // leaves the row: the correction is written
        QCOMPARE(results->recordNo(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(registerRows(), 14, RegisterMs);
        QCOMPARE(results->recordNo(), 1);
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT fio FROM result ORDER BY id LIMIT 1")),
                 QStringList{QStringLiteral("Ерлан Б.")});

        // Out of sight the register is not read; it is when the teacher comes back.
        clickTab("PageControl2", 0);
        reads.clear();
        seat->handIn(QStringLiteral("Дина"));
        QTRY_VERIFY(isStale(results));
        QTest::qWait(RegisterMs);
        QCOMPARE(reads.size(), 0);
        clickTab("PageControl2", 4);
        QCOMPARE(registerRows(), 15);
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
    }

    // A session the server ended: the program's next step logs in again,
    // and the new session hears the classroom too.
    void afterAReconnectionChangesStillArrive()
    {
        Admin admin;
        QVERIFY(admin.start());
        clickTab("PageControl1", 2);
        auto *topics = named<TopicTree>("TreeView3");
        QCOMPARE(topics->nodeCount(), 1);

        TestDatabase &db = admin.program.database;
        QSqlQuery pid(DataModule2->ADOConnection1->database());
        QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
        db.exec(QStringLiteral("SELECT pg_terminate_backend(?, 5000)"), {pid.value(0)});
        pid = QSqlQuery();
        QTRY_VERIFY(DataModule2->ADOConnection1->noteFailure());
        // Changed while no session of this program listened.
        auto teacher = OtherProgram::teacher(db);
        teacher->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('ит', 'собака', 'Жануарлар')"));

        clickTab("PageControl1", 0);
        QVERIFY(!DataModule2->ADOConnection1->isLost());
        clickTab("PageControl1", 2);
        QCOMPARE(topics->nodeCount(), 2);

        teacher->exec(QStringLiteral("INSERT INTO leksika (kaz, rus, tema) VALUES ('құс', 'птица', 'Құстар')"));
        QTRY_VERIFY(isStale(DataModule2->zapLeksika));
        QCOMPARE(topics->nodeCount(), 2);
        clickTab("PageControl1", 0);
        clickTab("PageControl1", 2);
        QCOMPARE(topics->nodeCount(), 3);
        QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TestServerChanges test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_serverchanges.moc"
