// Takes the user guide's screenshots of the real program: started as the
// program starts, driven by mouse clicks, the screen grabbed as the X server
// shows it. Run by scripts/guide-screenshots.sh under Xvfb.
#include "screenshotrun.h"

#include "ui/controls/topictree.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

ScreenshotRun *g_run = nullptr;

void settle(int ms)
{
    QTest::qWait(ms);
}

// Without a window the whole screen is taken. The width is held to 1100: a screen of 1600 is
// scaled down to that, a window of 700 stays as it is.
void shoot(const char *name, QWidget *window = nullptr)
{
    g_run->shoot(name, 300, window, 1100);
}

// Clicks the tab instead of setting the index, so that the program sees what a user's click
// causes. The index counts from 0, and tabWidget tells the main tabs from the teacher's inner
// ones.
void selectTab(int index, const char *tabWidget = "PageControl1")
{
    auto *tabs = named<QTabWidget>(tabWidget);
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    settle(200);
}

void clickNode(const char *tree, int row)
{
    auto *t = named<TopicTree>(tree);
    // A course with fewer topics than the row asked for is no error: nothing is clicked and the
    // picture shows the tab as it stands.
    if (row >= t->nodeCount())
        return;
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->nodeRect(row).center());
}

void click(const char *button)
{
    auto *b = named<QAbstractButton>(button);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// Typed as key events; QTest::keyClicks knows only Latin letters.
void typeText(QWidget *w, const QString &text)
{
    // The click gives the field the focus before the first character arrives.
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    for (QChar c : text) {
        // Key code 0 leaves the text alone to carry the character, so letters without a Qt key of
        // their own, such as "қ", arrive too.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

// A password of this run only, so that no real one is ever typed or shown.
QString makePassword()
{
    // Letters and digits that look alike are left out: l, o, I, O, 0 and 1. That leaves 56
    // characters, and bounded(56) gives 0 to 55, so the index stays inside the string.
    static const QString letters = QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int k = 0; k < 12; ++k)
        password += letters.at(QRandomGenerator::system()->bounded(int(letters.size())));
    return password;
}

// The teacher's area is still being finished: a picture taken where a
// handler does nothing yet is reported, not fatal.
void warnIf(bool missing, const char *picture, const char *what)
{
    // Only warns and returns, so the picture is still taken and the run goes on to the next one.
    if (missing)
        qWarning("%s: %s; take it again when that works", picture, what);
}

} // namespace

int main(int argc, char **argv)
{
    ScreenshotRun run(argc, argv);
    g_run = &run;
    QString password = makePassword();
    if (!run.start(password))
        return 1;

    clickNode("TreeView1", 1);
    settle(2500);
    shoot("tab1");

    selectTab(1);
    clickNode("TreeView2", 0);
    settle(2500);
    shoot("tab2");

    selectTab(2);
    clickNode("TreeView3", 0);
    settle(500);
    shoot("tab3");

    selectTab(3);
    clickNode("TreeView8", 0);
    settle(200);
    // The click lands 6 pixels from the left edge, on the round indicator. A radio button can be
    // wider than the part that reacts, so its centre might miss. If the item is not found, the
    // step is skipped.
    if (auto *letter = named<QWidget>("RadioGroup3")->findChild<QRadioButton *>(QStringLiteral("RadioGroup3_item1")))
        QTest::mouseClick(letter, Qt::LeftButton, {}, QPoint(6, letter->height() / 2));
    typeText(named<QLineEdit>("Edit3"), QStringLiteral("Айгерім Серікқызы"));
    shoot("tab4");

    click("Button9");
    settle(500);
    shoot("result");
    // The pictures are of the whole screen, so a results window left open would cover the tabs
    // that follow.
    if (Form4)
        Form4->hide();

    selectTab(4);
    typeText(named<QLineEdit>("Edit2"), password);
    // The field holds the password from here on and nothing below needs this copy, so its
    // characters are overwritten before the string is emptied.
    password.fill(u'\0');
    password.clear();
    shoot("tab5");

    click("Button5");
    settle(500);
    // The admin pictures all lie behind this panel, so the run stops here instead of saving
    // pictures of a closed area.
    if (!named<QWidget>("Panel12")->isVisible())
        qFatal("the password did not open the teacher's area");
    clickNode("TreeView4", 1);
    settle(2500);
    shoot("admin1");

    selectTab(1, "PageControl2");
    clickNode("TreeView5", 0);
    settle(2500);
    shoot("admin2");

    selectTab(2, "PageControl2");
    clickNode("TreeView6", 0);
    settle(500);
    auto *words = named<QAbstractItemView>("DBGrid2");
    // A grid without a model counts as empty too; testing for it first keeps rowCount from being
    // called on null.
    warnIf(!words->model() || words->model()->rowCount() == 0, "admin3", "a topic's click shows no words");
    shoot("admin3");

    selectTab(3, "PageControl2");
    clickNode("TreeView7", 0);
    settle(300);
    warnIf(named<QPlainTextEdit>("Memo1")->toPlainText().isEmpty(), "admin4",
           "a question number's click shows no question");
    shoot("admin4");

    selectTab(4, "PageControl2");
    auto *results = named<QAbstractItemView>("DBGrid3");
    warnIf(!results->model() || results->model()->rowCount() == 0, "admin5", "the register shows no result");
    warnIf(named<QWidget>("DBNavigator1")->findChildren<QAbstractButton *>().isEmpty(), "admin5",
           "the register has no navigator buttons");
    shoot("admin5");

    // Back to the main window's own tabs, the default of selectTab; the calls before this one
    // turned the inner tabs.
    selectTab(5);
    shoot("tab6");
    return 0;
}
