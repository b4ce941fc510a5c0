// The question statistics through the teacher's area: opened from the
// register's context menu, filtered, sorted, a question opened in the editor
// by a double click, the table and the pictures saved, and everything gone
// when the teacher's area closes.
#include "admin_tab.h"
#include "data/rowsource.h"
#include "data/scoring.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/savedialog.h"
#include "ui/main/unit1.h"
#include "ui/stats/questionstatswindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>

using namespace AdminTab;
using namespace Qt::StringLiterals;

namespace {

// Null when there is no main form or no such window yet. The window is looked up anew at each
// call, so no pointer is kept from one Admin to the next.
QuestionStatsWindow *statsWindow()
{
    return Form1 ? Form1->findChild<QuestionStatsWindow *>(u"QuestionStats"_s) : nullptr;
}

template <typename T>
T *inStats(const char *name)
{
    return inWindow<T>(statsWindow(), name);
}

// The table's column as shown, top to bottom.
QStringList shownColumn(int column)
{
    QStringList out;
    auto *table = inStats<QTableView>("StatsTable");
    // A missing table gives an empty list, which fails the caller's comparison instead of
    // crashing. Rows are read from the view's own model, so sorting and filtering show in the
    // result.
    for (int r = 0; table && r < table->model()->rowCount(); ++r)
        out << table->model()->index(r, column).data().toString();
    return out;
}

// Four students' hand-ins over the three questions of the teacher's course;
// question 3 is never right, and the others tell the better from the weaker.
void handIns(TestDatabase &db)
{
    // The five answers go into the question hash together with the text "Сұрақ n". Both have to
    // match the questions in the course for a row to be marked «текущая», so a change there must
    // be made here too.
    const QVariantList answers{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s};
    // Read downwards, question 1 has A, A, A, B, which is 3 of 4 right or 75 %; question 2 has A,
    // B, A, B, or 50 %; question 3 has B, none, C, D, or 0 % with 25 % left blank. The tests
    // expect these figures.
    const struct
    {
        const char16_t *fio;
        const char *date;
        QList<std::pair<int, const char16_t *>> positions;
    } rows[] = {
        {u"Айгерим", "2024-03-01", {{1, u"A"}, {2, u"A"}, {3, u"B"}}},
        {u"Болат", "2024-03-02", {{1, u"A"}, {2, u"B"}, {3, u""}}},
        {u"Айгерим", "2024-03-09", {{1, u"A"}, {2, u"A"}, {3, u"C"}}},
        {u"Вера", "2024-03-03", {{1, u"B"}, {2, u"B"}, {3, u"D"}}},
    };
    for (const auto &r : rows) {
        // RETURNING gives the new id, which ties the answers below to their result. kol and ocenka
        // are the same for all four; what sets the hand-ins apart is in ResultAnswer.
        const int id = db.scalar(u"INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, 20, 'F') RETURNING id"_s,
                                 {QString::fromUtf16(r.fio), QString::fromLatin1(r.date)})
                           .toInt();
        int pos = 0;
        for (const auto &[nom, otv] : r.positions) {
            const QString letter = QString::fromUtf16(otv);
            const bool right = letter == u"A"_s;
            // An empty letter is stored as NULL, a question left unanswered, and counts as not
            // right. correct is bound as a boolean on the server and as 0 or 1 otherwise. pos
            // counts from 1 within each hand-in.
            db.exec(u"INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) VALUES (?, ?, ?, ?, ?, "
                    "'A', ?)"_s,
                    {id, ++pos, nom, Scoring::questionHash(u"Сұрақ %1"_s.arg(nom), answers),
                     letter.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(letter),
                     db.onServer() ? QVariant(right) : QVariant(int(right))});
        }
        // Written here by hand, not by the server's scoring: the summary is asked for.
        if (db.onServer())
            db.exec(u"SELECT praktika_sum_answers(ARRAY[?]::integer[])"_s, {id});
    }
}

} // namespace

class TestAdminStats : public QObject
{
    Q_OBJECT

    // The teacher in the register, the statistics opened from its menu.
    static bool openStats(Admin &admin)
    {
        // The hand-ins are written before start(), so the program finds them when it first reads
        // the register. The result is a bool because QVERIFY cannot be used in a function that
        // returns a value; callers wrap the call in QVERIFY.
        handIns(admin.program.database);
        if (!admin.start())
            return false;
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *grid = named<DBGrid>("DBGrid3");
        QWidget *viewport = grid->viewport();
        const QPoint at = viewport->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        auto *menu = named<QMenu>("PopupMenu3");
        if (!menu || !menu->isVisible())
            return false;
        QAction *item = named<QAction>("QuestionStats1");
        // The action is found by name, so it is also checked to belong to the menu that has just
        // opened.
        if (!item || item->text() != u"Статистика вопросов…"_s || !menu->actions().contains(item))
            return false;
        // The popup is put away first, so that it does not stay over the statistics window and
        // take the clicks that follow.
        menu->hide();
        item->trigger();
        return statsWindow() && statsWindow()->isVisible();
    }

private slots:
    // Needed even when a test stops early: tableAndPicturesSaved() sets a hook that refers to its
    // local variables, which are gone once it returns.
    void cleanup() { SaveDialog::clearHook(); }

    void tableOfTheRegister()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        QCOMPARE(shownColumn(0), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(shownColumn(2), (QStringList{u"4"_s, u"4"_s, u"4"_s}));
        // The share of right answers: 3 of 4, 2 of 4 and 0 of 4.
        QCOMPARE(shownColumn(3), (QStringList{u"75 %"_s, u"50 %"_s, u"0 %"_s}));
        // The right letter marked; nobody answered question 3 right, one left it.
        QCOMPARE(shownColumn(5), (QStringList{u"✔ 75 %"_s, u"✔ 50 %"_s, u"✔ 0 %"_s}));
        // The share of blanks: one of the four hand-ins left question 3 unanswered.
        QCOMPARE(shownColumn(10), (QStringList{u"0 %"_s, u"0 %"_s, u"25 %"_s}));
        QVERIFY(shownColumn(11)[2].startsWith(u"трудный"_s));
        QCOMPARE(shownColumn(12)[0], u"текущая"_s);
        // The filter starts at the earliest hand-in, so all four are counted before anyone touches
        // the dates.
        QCOMPARE(inStats<QDateEdit>("StatsFrom")->date(), QDate(2024, 3, 1));
        QVERIFY(inStats<QLabel>("StatsSummary")->text().startsWith(u"Сдач за эти дни: 4."_s));
        QCOMPARE(admin.program.messages.shown.size(), 0);

        // Sorted by a click on a title: the easiest question last.
        auto *table = inStats<QTableView>("StatsTable");
        QHeaderView *header = table->horizontalHeader();
        // Five pixels into the section of column 3, the share of right answers. The first click
        // sorts upwards, which puts question 3 with 0 % on top; the second turns the order round.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        QCOMPARE(shownColumn(0).first(), u"3"_s);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(3) + 5, header->height() / 2));
        QCOMPARE(shownColumn(0).last(), u"3"_s);
        // Only the flagged ones.
        QTest::mouseClick(inStats<QAbstractButton>("StatsFlaggedOnly"), Qt::LeftButton);
        QCOMPARE(shownColumn(0), QStringList{u"3"_s});
    }

    void filteredByNameAndDates()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        // Typed in lower case, it must still match «Айгерим», who has two hand-ins.
        typeInto(inStats<QLineEdit>("StatsName"), u"айг"_s);
        // The report need not be ready when the last key is handled, so the macro keeps processing
        // events until the value is reached or its time runs out.
        QTRY_COMPARE(statsWindow()->report().handInsInFilter, 2);
        QCOMPARE(shownColumn(2), (QStringList{u"2"_s, u"2"_s, u"2"_s}));
        // The student's history: every date, in order.
        auto *student = inStats<QComboBox>("StatsStudent");
        // Two hand-ins under one name make one entry in the list.
        QCOMPARE(student->count(), 1);
        QCOMPARE(student->currentText(), u"Айгерим"_s);
        // Leaves the hand-in of 1 March and cuts off that of 9 March.
        inStats<QDateEdit>("StatsTo")->setDate(QDate(2024, 3, 5));
        QTRY_COMPARE(statsWindow()->report().handInsInFilter, 1);
        // The history keeps to the student and not to the dates: it still has both hand-ins,
        // though one of them is outside the filter. The first has questions 1 and 2 right, hence
        // correct is 2.
        const QList<QuestionStats::HandIn> h = QuestionStats::history(statsWindow()->report(), student->currentText());
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].correct, 2);
        QCOMPARE(h[1].date, QDate(2024, 3, 9));
    }

    // Beside the name the student typed, the system's login that the hand-in
    // helper recorded, where it did.
    void loginBesideTheName()
    {
        if (ProgramFixture::defaultEngine() == TestDatabase::Engine::PostgreSQL)
            QSKIP("the shared file's hand-in helper");
        Admin admin;
        // Written before openStats() adds the results, so it counts on their ids starting at 1:
        // the third row of handIns() is the hand-in of 9 March by «Айгерим».
        admin.program.database.exec(u"INSERT INTO ResultLogin (result_id, login) VALUES (3, 'aigerim')"_s);
        QVERIFY(openStats(admin));
        auto *student = inStats<QComboBox>("StatsStudent");
        auto *login = inStats<QLabel>("StatsStudentLogin");
        student->setCurrentIndex(student->findText(u"Айгерим"_s));
        QCOMPARE(login->text(), u"Вход в систему: aigerim"_s);
        QVERIFY(!login->isHidden());
        student->setCurrentIndex(student->findText(u"Болат"_s));
        // «Болат» has no recorded login, so the label disappears instead of keeping the previous
        // student's.
        QVERIFY(login->isHidden());
    }

    void doubleClickOpensTheQuestion()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        auto *table = inStats<QTableView>("StatsTable");
        // Model rows count from 0, so row 1 is question 2 as long as the table has not been
        // sorted.
        const QRect row2 = table->visualRect(table->model()->index(1, 1));
        // A double click: the first press and release, then the second press.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row2.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row2.center());
        QCOMPARE(named<QTabWidget>("PageControl2")->currentIndex(), 3);
        QCOMPARE(named<QLabel>("Label5")->text(), u"Вопрос №2"_s);
        QCOMPARE(named<QPlainTextEdit>("Memo1")->toPlainText(), u"Сұрақ 2"_s);
        QCOMPARE(admin.program.messages.errors(), 0);
        // The window stays open beside the editor.
        QVERIFY(statsWindow()->isVisible());
    }

    void tableAndPicturesSaved()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        QTemporaryDir out;
        QStringList suggested;
        // The hook holds this by reference, so the name must be set before each click that opens
        // the dialog.
        QString target;
        SaveDialog::setHook([&](const QString &name) -> std::optional<QString> {
            suggested << name;
            return out.filePath(target);
        });
        target = u"stats.csv"_s;
        QTest::mouseClick(inStats<QAbstractButton>("StatsExport"), Qt::LeftButton);
        QFile csv(out.filePath(target));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.contains(u"Индекс лёгкости, %"_s));
        QVERIFY(text.contains(u"Сұрақ 3"_s));
        QVERIFY(admin.program.messages.texts().last().startsWith(u"Сохранено вопросов: 3"_s));

        for (const char *page : {"StatsSaveHistogram", "StatsSaveHistory"}) {
            target = QString::fromLatin1(page) + u".png"_s;
            // The buttons are on different pages, and the page has to be in front for a mouse
            // click to reach them: page 1 for the histogram and 2 for the history. QByteArrayView
            // makes the comparison go by content and not by pointer.
            inStats<QTabWidget>("StatsTabs")->setCurrentIndex(page == QByteArrayView("StatsSaveHistogram") ? 1 : 2);
            QTest::mouseClick(inStats<QAbstractButton>(page), Qt::LeftButton);
            // Loading the file proves it is a real picture: QImage is null for a missing or
            // unreadable one.
            const QImage picture(out.filePath(target));
            QVERIFY2(!picture.isNull(), page);
            QVERIFY(picture.width() > 100 && picture.height() > 100);
        }
        // The hook notes the names the program proposed, not the ones it returned. The last
        // contains the student chosen in the list.
        QCOMPARE(suggested, (QStringList{u"Статистика вопросов.csv"_s, u"Баллы класса.png"_s,
                                         u"Баллы — Айгерим.png"_s}));
        QCOMPARE(admin.program.messages.errors(), 0);
    }

    // A result deleted in the register takes its answers out of the figures.
    void deletedResultLeavesTheFigures()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        auto *navigator = named<QWidget>("DBNavigator1");
        QTest::mouseClick(navigator->findChild<QAbstractButton *>(u"first"_s), Qt::LeftButton);
        // Answers the question the program asks before deleting; it must be set before the click.
        admin.program.messages.answer = true;
        QTest::mouseClick(navigator->findChild<QAbstractButton *>(u"delete"_s), Qt::LeftButton);
        // Four hand-ins of three answers make 12 rows; deleting one result must take its 3 along
        // and leave 9.
        QCOMPARE(admin.program.database.scalar(u"SELECT count(*) FROM ResultAnswer"_s).toInt(), 9);
        QTest::mouseClick(inStats<QAbstractButton>("StatsRefresh"), Qt::LeftButton);
        QCOMPARE(statsWindow()->report().handInsInFilter, 3);
        QCOMPARE(shownColumn(2), (QStringList{u"3"_s, u"3"_s, u"3"_s}));
    }

    // The teacher leaves: the window goes, and what it showed with it.
    void closesWithTheTeachersArea()
    {
        Admin admin;
        QVERIFY(openStats(admin));
        clickTab("PageControl1", 0);
        // The window is hidden and not destroyed, so statsWindow() still finds it and the next
        // check can see that its report was emptied too.
        QVERIFY(!statsWindow()->isVisible());
        QCOMPARE(statsWindow()->report().handIns.size(), 0);
        QCOMPARE(shownColumn(0), QStringList{});
    }
};

// The same object is handed to runOnBothEngines(). It keeps no state between tests, since each of
// them makes its own Admin.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestAdminStats test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_admin_stats.moc"
