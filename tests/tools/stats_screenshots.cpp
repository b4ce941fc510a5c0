// Screenshots of the question statistics as the teacher meets them: the
// register's context menu, the table of questions, the class's scores and a
// student's. Run under Xvfb with a window manager, on the sample course in
// the working folder (its register is filled here with a term of hand-ins):
// stats_screenshots OUTPUT-FOLDER.
#include "screenshotrun.h"

#include "data/scoring.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/main/unit1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

ScreenshotRun *g_run = nullptr;

// Takes the whole screen at full size, 500 ms after the last step.
void shoot(const char *name)
{
    g_run->shoot(name, 500);
}

// Runs a query already prepared and bound; any error ends the tool, so the register is never left
// half filled without notice.
void check(QSqlQuery &q)
{
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
}

// Thirty students over a term, stronger and weaker; the first question's
// text was corrected in the middle of it.
void fillRegister()
{
    // A connection under its own name, apart from the one the program opens for itself in start.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(TDataModule2::databaseFileName());
    if (!db.open())
        qFatal("no database");
    {
        // The queries live in this inner block so that they are gone before the connection is
        // closed and removed; Qt warns of a connection still in use otherwise.
        QSqlQuery bank(db);
        if (!bank.exec(QStringLiteral("SELECT nom, vop, ot1, ot2, ot3, ot4, ot5, ot FROM Test ORDER BY id")))
            qFatal("no questions");
        // Three lists in step: index k gives one question's number, hash and right letter.
        QList<int> numbers;
        QStringList hashes, right;
        while (bank.next()) {
            numbers << bank.value(0).toInt();
            hashes << Scoring::questionHash(bank.value(1), {bank.value(2), bank.value(3), bank.value(4), bank.value(5),
                                                            bank.value(6)});
            right << bank.value(7).toString();
        }
        if (numbers.isEmpty())
            qFatal("no questions");
        // One transaction for 12 weeks of 8 students, 96 results with their answers. Without it
        // SQLite would commit each insert to disk by itself.
        db.transaction();
        QSqlQuery result(db), answer(db);
        // The 20 is written into the statement while the loop below counts to TestLength, so the
        // two must agree.
        result.prepare(QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES (?, ?, 20, ?)"));
        answer.prepare(QStringLiteral("INSERT INTO ResultAnswer (result_id, pos, nom, vop_hash, otv, ot, correct) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        const QStringList names{QStringLiteral("Абенова Айгерим"), QStringLiteral("Болатов Ерлан"),
                                QStringLiteral("Ганиева Дана"),    QStringLiteral("Жумабаев Нурлан"),
                                QStringLiteral("Иванова Мария"),   QStringLiteral("Касымов Тимур"),
                                QStringLiteral("Петров Олег"),     QStringLiteral("Сейтказы Алия")};
        // The fixed seed gives the same draws in each run, so pictures taken from the same
        // questions can be compared.
        QRandomGenerator random(11);
        const QDate first(2025, 9, 8);
        for (int week = 0; week < 12; ++week)
            for (int s = 0; s < names.size(); ++s) {
                // The chance in percent of knowing an answer. The first student starts at 35; the
                // last reaches 35 + 49 + 22 = 106 in the final week, which is above any draw from
                // 0 to 99.
                const int skill = 35 + s * 7 + week * 2;
                int correct = 0;
                // The answers are held back because the result's row must go in first: it needs
                // the finished count for its grade, and they need its id.
                QList<QVariantList> rows;
                for (int p = 1; p <= TestLength; ++p) {
                    const int k = int(random.bounded(numbers.size()));
                    // In weeks 0 to 5 the first question is stored with the hash of another text,
                    // as if it had been answered before the correction.
                    const bool old = k == 0 && week < 6;
                    // One question is answered "B" by most: its right letter is doubtful.
                    QString otv = int(random.bounded(100)) < skill ? right[k] : QStringLiteral("ABCDE").mid(int(random.bounded(5)), 1);
                    // Draws 1 and 2 out of 0, 1 and 2 replace the answer, so about two in three
                    // become "B" whatever the skill gave.
                    if (k == 1 && random.bounded(3) > 0)
                        otv = QStringLiteral("B");
                    // About one answer in 25 is left out. This comes after the "B" above and so
                    // can clear that one too.
                    if (random.bounded(25) == 0)
                        otv.clear();
                    // An answer left out is never correct, even if the question's own right letter
                    // were empty.
                    const bool ok = !otv.isEmpty() && otv == right[k];
                    correct += ok;
                    // The order follows the answer statement's placeholders after result_id. An
                    // answer left out is stored as NULL, not as an empty text.
                    rows.append({p, numbers[k], old ? Scoring::questionHash(QStringLiteral("старый текст"), QVariantList(5)) : hashes[k],
                                 otv.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(otv), right[k], int(ok)});
                }
                result.addBindValue(names[s]);
                // Students sit on one of three days in a week. For week 2 and student 4 that is 2
                // * 7 + 1 = 15 days after the first date.
                result.addBindValue(first.addDays(week * 7 + s % 3).toString(Qt::ISODate));
                result.addBindValue(Scoring::grade(Scoring::percentage(correct)).shortText);
                check(result);
                // Read right after the insert, while it is still the id of this student's result.
                const int id = result.lastInsertId().toInt();
                for (const QVariantList &r : rows) {
                    answer.addBindValue(id);
                    for (const QVariant &v : r)
                        answer.addBindValue(v);
                    check(answer);
                }
            }
        db.commit();
    }
    db.close();
    // Drops the last handle on the connection, which removeDatabase needs to find unused.
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

} // namespace

int main(int argc, char **argv)
{
    ScreenshotRun run(argc, argv);
    g_run = &run;
    // Comes after run, since the SQL driver needs an application, and before start, so that the
    // program opens a register already filled.
    fillRegister();
    if (!run.start(QStringLiteral("stats"), 1000))
        return 1;

    auto *pages = named<QTabWidget>("PageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(4).center());
    auto *password = named<QLineEdit>("Edit2");
    for (QChar c : QStringLiteral("stats"))
        QTest::sendKeyEvent(QTest::Click, password, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    QTest::mouseClick(named<QAbstractButton>("Button5"), Qt::LeftButton);
    auto *teacher = named<QTabWidget>("PageControl2");
    QTest::mouseClick(teacher->tabBar(), Qt::LeftButton, {}, teacher->tabBar()->tabRect(4).center());
    auto *grid = named<DBGrid>("DBGrid3");
    // Gives the grid time to show its rows before a cell's place is asked for.
    QTest::qWait(300);
    const QPoint cell = grid->visualRect(grid->model()->index(3, 1)).center();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, cell, grid->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(grid->viewport(), &menu);
    shoot("stats-menu");
    // Closed before the action runs, so that the popup does not hold the input or stay in the next
    // picture.
    named<QMenu>("PopupMenu3")->close();
    named<QAction>("QuestionStats1")->trigger();
    shoot("stats-questions");
    auto *tabs = named<QTabWidget>("StatsTabs");
    tabs->setCurrentIndex(1);
    shoot("stats-class");
    tabs->setCurrentIndex(2);
    auto *student = named<QComboBox>("StatsStudent");
    student->setCurrentIndex(2);
    shoot("stats-student");
    // Back to the first tab before the name is typed, so the last picture shows the table of
    // questions again.
    tabs->setCurrentIndex(0);
    auto *name = named<QLineEdit>("StatsName");
    for (QChar c : QStringLiteral("Бол"))
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    // With the 500 ms in shoot, the table has 1.4 seconds to follow the typed name.
    QTest::qWait(900);
    shoot("stats-one-name");
    return 0;
}
