// The office that the program started ends with the program, unless one of
// its documents is on the screen; an office that was running before, which
// the program only used, is left running.
#include "office/office.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// The processes of the office that runs on this profile.
QList<qint64> officesOn(const QString &profile)
{
    // Off Linux the list stays empty, so no caller can tell a running office from none there;
    // initTestCase skips the whole class on such systems.
    QList<qint64> found;
#ifdef Q_OS_LINUX
    // The profile is searched for as an encoded file URL because that is the form it has in the
    // office's -env:UserInstallation argument; a plain path with escaped characters in it would
    // not match.
    const QByteArray marker = QFile::encodeName(QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded));
    // /proc also holds folders that are no processes, such as "sys"; the conversion flag sorts
    // them out. A process that ends between the listing and the open just fails to open and is
    // passed over.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(marker))
            found << id;
    }
#else
    Q_UNUSED(profile);
#endif
    return found;
}

} // namespace

// Each row runs an office on a temporary profile and pipe of its own, leaves a document open in
// it, calls endStartedOffice() and then looks in the process list to see whether the office is
// still there.
class TestOfficeExit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
#ifndef Q_OS_LINUX
        QSKIP("the office's processes are looked for in /proc");
#endif
        if (!office::isAvailable())
            QSKIP("built without the LibreOffice SDK (install libreoffice-dev and reconfigure)");
        if (office::officeExecutable().isEmpty())
            QSKIP("LibreOffice is not installed (install libreoffice-writer)");
    }

    void theStartedOfficeEndsWithTheProgram_data()
    {
        QTest::addColumn<bool>("runningBefore");
        QTest::addColumn<bool>("onScreen"); // the print-out's window shown on a display
        QTest::addColumn<bool>("stays");
        QTest::newRow("started for a print-out") << false << false << false;
        QTest::newRow("running before the program") << true << false << true;
        QTest::newRow("started, the print-out on the screen") << false << true << true;
    }

    void theStartedOfficeEndsWithTheProgram()
    {
        QFETCH(bool, runningBefore);
        QFETCH(bool, onScreen);
        QFETCH(bool, stays);
        QTemporaryDir profile;
        office::Options options;
        // Static, because the function runs anew for each row: the counter goes 1, 2, 3, and the
        // process id in front keeps test programs that run at the same time on different pipes.
        static int run = 0; // an office of each row's own
        options.pipeName = QStringLiteral("praktika-exit-%1-%2").arg(QCoreApplication::applicationPid()).arg(++run);
        options.profileFolder = profile.path();
        options.headless = !onScreen;
        // The options must be set before createApplication() below, which is given none of its
        // own.
        office::setOptions(options);
        // A display of the test's own for the office's windows.
        QProcess display;
        const QByteArray displayBefore = qgetenv("DISPLAY");
        // Runs on every way out, also when a QVERIFY or QSKIP returns early. It is declared before
        // cleanUp and so runs after it: the offices are killed while their display still exists.
        const auto restoreDisplay = qScopeGuard([&] {
            qputenv("DISPLAY", displayBefore);
            display.kill();
            display.waitForFinished();
        });
        if (onScreen) {
            const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
            if (xvfb.isEmpty())
                QSKIP("Xvfb is not installed (install xvfb)");
            // Gives a display number from 90 to 889, clear of the low numbers that real sessions
            // use. Process 12345, for example, has the remainder 345 and gets display :435.
            const QString number = QString::number(90 + QCoreApplication::applicationPid() % 800);
            display.start(xvfb, {u':' + number, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QVERIFY(display.waitForStarted());
            // A started process is not yet a listening server; the socket file shows that clients
            // can connect.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + number), 10000);
            // A child process inherits the environment, so this has to happen before the office is
            // started.
            qputenv("DISPLAY", (u':' + number).toLatin1());
        }
        // An office that rightly stays, or that a failed check left behind, would otherwise
        // outlive the test. Being declared last, this guard runs before the display ends and the
        // profile folder is removed.
        const auto cleanUp = qScopeGuard([&] {
#ifdef Q_OS_UNIX
            for (const qint64 pid : officesOn(profile.path()))
                ::kill(pid_t(pid), SIGKILL);
#endif
        });

        if (runningBefore) {
            // The user's own office, answering on the program's pipe.
            QVERIFY(QProcess::startDetached(office::officeExecutable(),
                                            {QStringLiteral("--accept=pipe,name=%1;urp;").arg(options.pipeName),
                                             QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                                             QStringLiteral("--nodefault"), QStringLiteral("--headless"),
                                             QStringLiteral("-env:UserInstallation=") +
                                                 QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded)}));
#ifdef Q_OS_UNIX
            // The office's pipe, as it names it, once it answers.
            const QString pipe = QStringLiteral("/tmp/OSL_PIPE_%1_%2").arg(::getuid()).arg(options.pipeName);
            // startDetached() returns as soon as the process exists, long before it listens. Going
            // on without the pipe would not test an office that was already running.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pipe), 60000);
#endif
        }
        // A print-out: a new document typed into, left open.
        {
            // The inner block releases this object before the office is asked to end, while the
            // document itself is left open.
            const std::unique_ptr<office::Application> word = office::createApplication();
            word->setVisible(true);
            word->documents()->add();
            word->selection()->typeText(QStringLiteral("сөз"), QLocale(QLocale::Kazakh, QLocale::Kazakhstan));
        }
        // Proves that the process search finds this office; without it the check for an empty list
        // below could pass though no office had ever run.
        QVERIFY(!officesOn(profile.path()).isEmpty());

        office::endStartedOffice();
        if (stays)
            QVERIFY(!officesOn(profile.path()).isEmpty());
        else
            QTRY_VERIFY_WITH_TIMEOUT(officesOn(profile.path()).isEmpty(), 20000);
    }
};

// The test itself needs no windows, so it runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestOfficeExit)
#include "tst_officeexit.moc"
