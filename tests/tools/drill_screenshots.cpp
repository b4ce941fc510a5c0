// Screenshots of the word drill as a student meets it: opened from the topic
// tree's context menu, a card, an answer almost right, the end of a sitting
// and the progress. Run under Xvfb with a window manager, on the sample
// course in the working folder: drill_screenshots OUTPUT-FOLDER.
#include "screenshotrun.h"

#include "learning/drillstore.h"
#include "speech/recorder.h"
#include "tests/support/tonesource.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/topictree.h"
#include "ui/drill/drilldialog.h"
#include "ui/main/unit1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Points at the run on main's stack, so that the helpers below need no parameter for it. It must
// be set before the first picture is taken.
ScreenshotRun *g_run = nullptr;

// Takes the whole screen at full size, 400 ms after the last step, so that a menu or dialog just
// opened is painted by then.
void shoot(const char *name)
{
    g_run->shoot(name, 400);
}

// The events go straight to w, whichever widget has the focus. The key code is the upper-case code
// point, which is how Qt numbers its letter keys; the character itself travels as the event's
// text.
void type(QWidget *w, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// Return has to act where the student's focus is. With no focus widget, the dialog itself receives
// the key.
void key(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : named<QWidget>("DrillDialog"), k);
}

} // namespace

int main(int argc, char **argv)
{
    ScreenshotRun run(argc, argv);
    g_run = &run;
    // The store gets the run's own folder before any window exists, so nothing in the program can
    // open it elsewhere first. The folder is there as soon as run is constructed.
    DrillStore::useFolderForTests(run.runFolder());
    // No microphone under Xvfb: a tone stands in for the teacher's voice.
    Recorder::setSourceForTests([](QObject *parent, int *rate) {
        *rate = ToneSource::SampleRate;
        return new ToneSource(parent);
    });
    // The password given here is typed into Edit2 further down, so the two must stay the same. The
    // 1000 replaces the default number of hash rounds.
    if (!run.start(QStringLiteral("drill"), 1000))
        return 1;

    auto *pages = named<QTabWidget>("PageControl1");
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(2).center());
    auto *tree = named<TopicTree>("TreeView3");
    const QPoint at = tree->nodeRect(1).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    // A simulated mouse click does not bring a context menu event with it, so one is built by
    // hand. It carries the same point twice: in the viewport, and on the screen, where the menu
    // opens.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &menuEvent);
    shoot("drill-menu");
    // An open popup would take the input and stand in the next picture. The action is triggered
    // directly, so it does not need the menu.
    named<QMenu>("DrillMenu1")->close();
    named<QAction>("DrillTopic1")->trigger();
    shoot("drill-name");
    auto *name = named<QLineEdit>("NameEdit");
    type(name, QStringLiteral("Айгүл"));
    key(Qt::Key_Return);
    shoot("drill-card");
    auto *answer = named<QLineEdit>("AnswerEdit");
    // One letter away from "отец", for the picture of an answer that is almost right.
    type(answer, QStringLiteral("атец"));
    key(Qt::Key_Return);
    shoot("drill-almost");
    key(Qt::Key_Return);
    named<QTabWidget>("PageControl1"); // the main window stays usable
    // ru→kk with the letter bar.
    auto *direction = named<QWidget>("DirectionBox");
    // The pointer is a plain QWidget, so the slot is called by name through the meta-object. Index
    // 1 is the second direction.
    QMetaObject::invokeMethod(direction, "setCurrentIndex", Q_ARG(int, 1));
    QTest::qWait(200);
    // The edit found for the first card is used again, which relies on the dialog keeping one
    // AnswerEdit from card to card.
    type(answer, QStringLiteral("ана"));
    shoot("drill-kazakh");
    key(Qt::Key_Return);
    shoot("drill-kazakh-checked");
    // Through the sitting: "Легко" on every card.
    for (int i = 0; i < 100 && named<QWidget>("DrillPages")->property("currentIndex").toInt() == 1; ++i) {
        auto *reveal = named<QAbstractButton>("CheckButton");
        // A card may come here with its answer already checked, as after the Return above; the
        // hidden button is then passed over.
        if (reveal->isVisible())
            QTest::mouseClick(reveal, Qt::LeftButton);
        // Grading is what moves the sitting on. The loop ends when DrillPages leaves page 1, or
        // after 100 cards if it stays there.
        QTest::mouseClick(named<QAbstractButton>("GradeButton4"), Qt::LeftButton);
    }
    shoot("drill-finished");
    auto *tabs = named<QTabWidget>("DrillTabs");
    tabs->setCurrentIndex(1);
    shoot("drill-progress");
    named<QWidget>("DrillDialog")->close();

    // The teacher's grid: the recording.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(4).center());
    type(named<QLineEdit>("Edit2"), QStringLiteral("drill"));
    QTest::mouseClick(named<QAbstractButton>("Button5"), Qt::LeftButton);
    auto *teacher = named<QTabWidget>("PageControl2");
    QTest::mouseClick(teacher->tabBar(), Qt::LeftButton, {}, teacher->tabBar()->tabRect(2).center());
    auto *topics = named<TopicTree>("TreeView6");
    QTest::mouseClick(topics->viewport(), Qt::LeftButton, {}, topics->nodeRect(1).center());
    auto *grid = named<DBGrid>("DBGrid2");
    // Asked for only after the topic's click, which brings the words into the grid. Row 2 is the
    // third word, as rows count from 0.
    const QPoint cell = grid->visualRect(grid->model()->index(2, 0)).center();
    QContextMenuEvent gridMenu(QContextMenuEvent::Mouse, cell, grid->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(grid->viewport(), &gridMenu);
    shoot("drill-teacher-menu");
    named<QMenu>("PopupMenu1")->close();
    named<QAction>("RecordWord1")->trigger();
    QTest::qWait(300);
    QTest::mouseClick(named<QAbstractButton>("RecordButton"), Qt::LeftButton);
    // With the 400 ms that shoot waits, about 1.2 seconds of tone have run when the picture is
    // taken.
    QTest::qWait(800);
    shoot("drill-recording");
    QTest::mouseClick(named<QAbstractButton>("StopButton"), Qt::LeftButton);
    shoot("drill-recorded");
    QTest::mouseClick(named<QAbstractButton>("KeepButton"), Qt::LeftButton);
    return 0;
}
