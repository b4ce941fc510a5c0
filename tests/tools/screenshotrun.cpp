/*
 * Starts the real program for a screenshot tool, finds its controls and saves what the screen
 * shows. The constructor makes the application and turns the settings to a temporary folder; start
 * then writes the password hash there, creates the windows and shows Form1, and controls can be
 * found only after that. Most failures end the run through qFatal, but start returns false when
 * the window set is not created.
 */
#include "screenshotrun.h"

#include "app/startup.h"
#include "data/passwordhash.h"
#include "data/settings.h"
#include "ui/main/unit1.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace {

// Before the application exists: the settings it is made with.
int &prepared(int &argc)
{
    // Called inside the member initializer, so it runs before QApplication's constructor. The
    // reference is passed on because QApplication keeps it.
    prepareApplication();
    return argc;
}

} // namespace

ScreenshotRun::ScreenshotRun(int &argc, char **argv)
    : m_app(std::make_unique<QApplication>(prepared(argc), argv))
{
    // Read after QApplication has taken its own options out of argc and argv, so argv[1] is the
    // tool's argument.
    m_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(m_out);
    // Settings files of this run alone: the user's own are never read or changed.
    if (!m_folder.isValid())
        qFatal("no folder for the run");
    Settings::useFilesForTests(m_folder.filePath(QStringLiteral("system.ini")),
                               m_folder.filePath(QStringLiteral("user.ini")));
}

ScreenshotRun::~ScreenshotRun()
{
    // Members are destroyed after this body, so the application and the folder both still exist
    // here.
    destroyWindowSet();
    Settings::useDefaultFiles();
}

bool ScreenshotRun::start(const QString &adminPassword, int hashRounds)
{
    const QString hash = hashRounds > 0 ? PasswordHash::make(adminPassword, hashRounds) : PasswordHash::make(adminPassword);
    if (!Settings::setAdminPasswordHash(hash, Settings::Scope::User))
        qFatal("cannot write the settings");
    if (!createWindowSet())
        return false;
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1))
        qWarning("the main window was not exposed");
    QTest::qWait(800);
    return true;
}

void ScreenshotRun::shoot(const char *name, int settleMs, QWidget *window, int maxWidth) const
{
    QTest::qWait(settleMs);
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (window)
        shot = shot.copy(window->frameGeometry());
    if (maxWidth > 0 && shot.width() > maxWidth)
        shot = shot.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    const QString path = QDir(m_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png"));
    if (!shot.save(path))
        qFatal("cannot save %s", qPrintable(path));
}

QObject *namedObject(const char *name, const QMetaObject &kind)
{
    QWidgetList windows = QApplication::topLevelWidgets();
    windows.removeAll(Form1);
    windows.prepend(Form1);
    const QString wanted = QString::fromLatin1(name);
    for (QWidget *w : std::as_const(windows)) {
        if (!w)
            continue;
        // The name alone is not enough: an object of another type may share it. The cast also
        // makes the static_cast in named valid.
        for (QObject *found : w->findChildren<QObject *>(wanted))
            if (kind.cast(found))
                return found;
    }
    qFatal("no control %s", name);
}
