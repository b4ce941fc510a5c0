// Every window on the screen, under a real window manager: the program's
// windows opened on a display of the test's own (Xvfb with Openbox) at a
// usual and at a small screen size; every frame, title bar included, inside
// the work area, the dialogs above the main window, the exit tab whole.
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the child process printed, sorted by the first word of each line. The maps are keyed by the
// window or control name as printed. A name that never came reads back through value() as an
// invalid rectangle or an empty string, so a missing line fails the checks below instead of
// passing unseen.
struct Report
{
    QRect area;
    QMap<QString, QRect> frames;
    QMap<QString, QRect> controls;
    QMap<QString, QString> above;
    QMap<QString, QString> visible;
    QMap<QString, QString> scrollbars;
    QStringList messages;
    bool done = false;
};

// Takes four words starting at index from: x, y, width, height. Words that are missing or not
// numbers count as 0, so a line cut short before its sizes gives an invalid rectangle, which the
// isValid() checks catch.
QRect rectFrom(const QStringList &words, int from)
{
    return QRect(words.value(from).toInt(), words.value(from + 1).toInt(), words.value(from + 2).toInt(),
                 words.value(from + 3).toInt());
}

// Reads one entry per line, its words parted by single spaces: "frame Form3 256 67 400 300" puts
// the rectangle 256,67 400x300 under Form3. Lines of an unknown kind are passed over, and a name
// that comes twice keeps its last value. A message is kept whole, spaces included, from after the
// eight characters of "message ".
Report parse(const QString &output)
{
    Report report;
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ');
        const QString &kind = words.first();
        if (kind == u"area")
            report.area = rectFrom(words, 1);
        else if (kind == u"frame")
            report.frames.insert(words.value(1), rectFrom(words, 2));
        else if (kind == u"control")
            report.controls.insert(words.value(1), rectFrom(words, 2));
        else if (kind == u"above")
            report.above.insert(words.value(1), words.value(2));
        else if (kind == u"visible")
            report.visible.insert(words.value(1), words.value(2));
        else if (kind == u"scrollbar")
            report.scrollbars.insert(words.value(1), words.value(2));
        else if (kind == u"message")
            report.messages << line.mid(8);
        else if (kind == u"done")
            report.done = true;
    }
    return report;
}

// For failure messages: position, then size, as in "256,67 400x300".
QString show(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void everyWindowOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("800x500") << QSize(800, 500);
    }

    // Starts three processes in turn, each needing the one before it: the display, the window
    // manager, then the child that opens the windows. The child's printed report is what all the
    // later checks read.
    void everyWindowOnTheScreen()
    {
        QFETCH(QSize, screen);
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed (install xvfb): no display to place the windows on");
        if (openbox.isEmpty())
            QSKIP("Openbox is not installed (install openbox): without a window manager windows have no frames");

        // A display of the test's own, on a number the server finds free,
        // with its window manager.
        QProcess display;
        QProcess manager;
        // Declared after both processes, so it runs before they are destroyed, on every way out:
        // the QVERIFY and QSKIP macros return from the middle of the function. The manager goes
        // first, while its display still runs.
        const auto stop = qScopeGuard([&] {
            for (QProcess *p : {&manager, &display}) {
                p->kill();
                p->waitForFinished();
            }
        });
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output, where it is read below.
        display.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QVERIFY(display.waitForStarted());
        // Also ends when the server has died, so that a failed start shows at once as an empty
        // number and does not use up the 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(display.canReadLine() || display.state() != QProcess::Running, 30000);
        const QString number = QString::fromLatin1(display.readLine()).trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb did not start");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), u':' + number);
        // Set outright, so that a platform inherited from the caller, such as offscreen, cannot
        // keep the child's windows off this display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QTemporaryDir home; // the window manager's settings and Qt's runtime folder
        // A fresh home keeps the user's own Openbox settings from changing how windows are placed.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        manager.setProcessEnvironment(env);
        manager.start(openbox, {});
        QVERIFY(manager.waitForStarted());
        // Openbox says it manages the screen on the root window.
        const QString xprop = QStandardPaths::findExecutable(QStringLiteral("xprop"));
        if (!xprop.isEmpty()) {
            // Asks anew at each poll. xprop prints "window id" only once the property is set on
            // the root window. Windows opened before that could appear without frames.
            auto managed = [&] {
                QProcess p;
                p.setProcessEnvironment(env);
                p.start(xprop, {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
                p.waitForFinished(5000);
                return p.readAllStandardOutput().contains("window id");
            };
            QTRY_VERIFY_WITH_TIMEOUT(managed() || manager.state() != QProcess::Running, 30000);
            QVERIFY2(manager.state() == QProcess::Running, manager.readAllStandardError().constData());
        } else {
            // Without xprop there is nothing to ask, so a fixed wait stands in for the check.
            QTest::qWait(1500);
        }

        QProcess child;
        child.setProcessEnvironment(env);
        // Errors go straight to the test's own error output, which leaves standard output to the
        // report lines alone.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setWorkingDirectory(home.path());
        child.start(QStringLiteral(WINDOW_CHECK_EXE), {});
        QVERIFY(child.waitForStarted());
        // The limit covers the child's whole run, through all its windows; the default of 30
        // seconds would be shorter.
        QVERIFY2(child.waitForFinished(120000), "the windows were not all opened in time");
        const Report report = parse(QString::fromUtf8(child.readAllStandardOutput()));
        // Checked before anything else in the report: a child that stopped halfway leaves a
        // partial one, and the checks below would then blame single windows.
        QVERIFY2(report.done, "the child did not get through every window");
        QCOMPARE(report.messages, QStringList());
        QCOMPARE(report.area.size(), screen); // Openbox keeps no panel

        // The main window and the guide fill the work area, title bars included.
        for (const char *name : {"Form1", "Form6"})
            QVERIFY2(report.frames.value(QString::fromLatin1(name)) == report.area,
                     qPrintable(QStringLiteral("%1 at %2").arg(QString::fromLatin1(name),
                                                                  show(report.frames.value(QString::fromLatin1(name))))));
        // Each dialog lies inside it, and its button can be reached.
        for (const char *name : {"Form3", "Form4", "Form5"}) {
            const QString window = QString::fromLatin1(name);
            const QRect frame = report.frames.value(window);
            QVERIFY2(frame.isValid() && report.area.contains(frame),
                     qPrintable(QStringLiteral("%1 at %2").arg(window, show(frame))));
            // A frame was drawn: the window manager placed it.
            QVERIFY2(frame.height() > 0, qPrintable(window));
        }
        for (const char *name : {"Form3.Button5", "Form4.Button1", "Form5.Button5"}) {
            const QRect button = report.controls.value(QString::fromLatin1(name));
            QVERIFY2(button.isValid() && report.area.contains(button),
                     qPrintable(QStringLiteral("%1 at %2").arg(QString::fromLatin1(name), show(button))));
        }
        // Each keeps its designed place where that fits, and otherwise moves just enough.
        const QList<std::pair<QString, QPoint>> designed{{QStringLiteral("Form3"), QPoint(256, 67)},
                                                         {QStringLiteral("Form4"), QPoint(300, 250)},
                                                         {QStringLiteral("Form5"), QPoint(300, 250)}};
        for (const auto &[window, place] : designed) {
            const QRect frame = report.frames.value(window);
            // Only the right and bottom edges can push a window back. QRect::right() is one less
            // than x plus width, hence the + 1. In an area of 800x500 at 0,0, a frame of 600x400
            // designed at 256,67 is expected at 200,67: x is the smaller of 256 and 200, y the
            // smaller of 67 and 100.
            const QPoint expected(qMin(place.x(), report.area.right() + 1 - frame.width()),
                                  qMin(place.y(), report.area.bottom() + 1 - frame.height()));
            QVERIFY2(frame.topLeft() == expected, qPrintable(QStringLiteral("%1 at %2, not at %3,%4")
                                                                 .arg(window, show(frame))
                                                                 .arg(expected.x())
                                                                 .arg(expected.y())));
        }

        // A click in the main window brings it to the front: the dialogs stay over it.
        for (const char *name : {"Form3", "Form4", "Form5"}) {
            const QString window = QString::fromLatin1(name);
            // The child reports "unknown" when the stacking order could not be read. The placement
            // checks above have already run by then, so their failures are not hidden by the skip.
            if (report.above.value(window) == u"unknown")
                QSKIP("xprop is not installed (install x11-utils): the stacking order cannot be read");
            QVERIFY2(report.above.value(window) == u"yes", qPrintable(window + QStringLiteral(" went under the main window")));
            QCOMPARE(report.visible.value(window), QStringLiteral("yes"));
        }

        // The exit tab without scrolling: both answers whole inside the window.
        QCOMPARE(report.scrollbars.value(QStringLiteral("TabSheet6")), QStringLiteral("no"));
        // Kept among the frames under a name of its own: the buttons are measured against this
        // rectangle, not against the frame with its title bar. If it is missing, it contains
        // nothing and the check fails.
        const QRect inside = report.frames.value(QStringLiteral("Form1.inside"));
        for (const char *name : {"Button1", "Button2"}) {
            const QRect button = report.controls.value(QString::fromLatin1(name));
            QVERIFY2(button.isValid() && inside.contains(button),
                     qPrintable(QStringLiteral("%1 at %2, window inside %3")
                                    .arg(QString::fromLatin1(name), show(button), show(inside))));
        }
    }
};

// The test itself opens no window and so needs no display; only the child does.
QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
