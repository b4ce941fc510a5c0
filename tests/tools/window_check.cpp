// Not a test: the child that tst_windowplacement starts on a display with a
// window manager. Starts the program on a small course, opens each of its
// windows and prints where the window manager put them, one line each:
//   area X Y W H                the work area of the screen
//   frame NAME X Y W H          a window's frame, title bar included
//   control NAME X Y W H        a control's place on the screen
//   above NAME yes|no|unknown   whether a dialog stays above the main window
//                               once the main window is brought to the front
//   scrollbar NAME yes|no       whether a page of the main window scrolls
//   message TEXT                any message box
// The last line is "done". With a folder as its argument it also saves the
// screen as each window shows (NAME.png), for looking at them.
#include "../ui/admin_tab.h"

#include "app/startup.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit4.h"
#include "ui/dialogs/unit5.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace AdminTab;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString rect(const QRect &r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Until the window manager has framed the window, its frame is its inside.
void waitForFrame(QWidget *window)
{
    for (int i = 0; i < 60 && window->frameGeometry() == window->geometry(); ++i)
        QTest::qWait(50);
    QTest::qWait(300); // and what the window does once it knows its frame
}

QString g_pictures;

void shoot(const char *name)
{
    if (g_pictures.isEmpty())
        return;
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    if (!screen.save(QDir(g_pictures).filePath(QString::fromLatin1(name) + QStringLiteral(".png"))))
        say(QStringLiteral("message the picture %1 was not saved").arg(QString::fromLatin1(name)));
}

void sayFrame(const char *name, QWidget *window)
{
    waitForFrame(window);
    say(QStringLiteral("frame %1 %2").arg(QString::fromLatin1(name), rect(window->frameGeometry())));
    shoot(name);
}

void sayControl(const char *name, QWidget *control)
{
    say(QStringLiteral("control %1 %2")
            .arg(QString::fromLatin1(name), rect(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()))));
}

// The windows of the program from the bottom of the stack to its top, as
// the window manager keeps them.
QList<quint64> stacking()
{
    const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
    if (xprop.isEmpty())
        return {};
    QProcess p;
    p.start(xprop, {QStringLiteral("-root"), QStringLiteral("-notype"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!p.waitForFinished(5000))
        return {};
    QList<quint64> ids;
    const QString out = QString::fromLatin1(p.readAllStandardOutput());
    for (const QString &word : out.mid(out.indexOf(u'#') + 1).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const quint64 id = word.trimmed().toULongLong(&ok, 16);
        if (ok)
            ids << id;
    }
    return ids;
}

// A click in the main window, beside the nodes of the teacher's list (it
// does nothing there), brings the main window to the front. Where no tool
// sends a real click, the main window is brought to the front as a click
// does.
void sayAbove(const char *name, QWidget *dialog)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QWidget *list = named<QWidget>("TreeView4");
    const QPoint beside = list->mapToGlobal(QPoint(40, list->height() - 30));
    if (!xdotool.isEmpty() && !dialog->frameGeometry().contains(beside)) {
        QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(beside.x()),
                                    QString::number(beside.y()), QStringLiteral("click"), QStringLiteral("1")});
    } else {
        Form1->raise();
        Form1->activateWindow();
    }
    QTest::qWait(500);
    shoot((QByteArray(name) + "-after-click").constData());
    const QList<quint64> ids = stacking();
    const qsizetype main = ids.indexOf(quint64(Form1->winId()));
    const qsizetype over = ids.indexOf(quint64(dialog->winId()));
    const QString answer = main < 0 || over < 0 ? QStringLiteral("unknown")
                                                : over > main ? QStringLiteral("yes") : QStringLiteral("no");
    say(QStringLiteral("above %1 %2").arg(QString::fromLatin1(name), answer));
    say(QStringLiteral("visible %1 %2").arg(QString::fromLatin1(name), dialog->isVisible() ? QStringLiteral("yes")
                                                                                             : QStringLiteral("no")));
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    prepareApplication(); // the fonts the program uses, as it starts
    QApplication app(argc, argv);
    if (argc > 1) {
        g_pictures = QString::fromLocal8Bit(argv[1]);
        QDir().mkpath(g_pictures);
    }
    {
        Admin admin;
        if (!admin.start()) {
            say(QStringLiteral("message start-up ended"));
            return 1;
        }
        say(QStringLiteral("area %1").arg(rect(Form1->screen()->availableGeometry())));
        sayFrame("Form1", Form1);

        admin.logIn();
        if (!admin.isOpen())
            say(QStringLiteral("message the teacher's area did not open"));

        Form5->show();
        sayFrame("Form5", Form5);
        sayControl("Form5.Button5", inForm5<QWidget>("Button5"));
        sayAbove("Form5", Form5);
        Form5->close();

        Form3->show();
        sayFrame("Form3", Form3);
        sayControl("Form3.Button5", inForm3<QWidget>("Button5"));
        sayAbove("Form3", Form3);
        Form3->close();

        Form4->showResults(QStringLiteral("Иванова Мария"), 20, 15, QStringLiteral("4"), QStringLiteral("Хорошо"));
        sayFrame("Form4", Form4);
        sayControl("Form4.Button1", inWindow<QWidget>(Form4, "Button1"));
        sayAbove("Form4", Form4);
        Form4->close();

        clickTab("PageControl1", 5);
        QTest::qWait(300);
        sayControl("Button1", named<QWidget>("Button1"));
        sayControl("Button2", named<QWidget>("Button2"));
        auto *page = named<QScrollArea>("TabSheet6Scroll");
        const bool scrolls = page->horizontalScrollBar()->isVisible() || page->verticalScrollBar()->isVisible();
        shoot("exit-tab");
        say(QStringLiteral("scrollbar TabSheet6 %1").arg(scrolls ? QStringLiteral("yes") : QStringLiteral("no")));
        say(QStringLiteral("frame Form1.inside %1").arg(rect(Form1->geometry())));

        click("Button13");
        sayFrame("Form6", Form6);
        Form6->close();

        for (const MessageBox::Shown &shown : std::as_const(admin.program.messages.shown))
            say(QStringLiteral("message ") + shown.text);
    }
    say(QStringLiteral("done"));
    return 0;
}
