// The connection to the office over UNO: starting it, finding it on our
// pipe, ending the one we started. The tests and benchmarks that read
// documents back use it too.
#include "office/office_uno.h"

#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <rtl/bootstrap.hxx>

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#endif

using namespace com::sun::star;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;

namespace office::uno {

namespace {

QString programFolder()
{
    return QStringLiteral(PRAKTIKA_OFFICE_PROGRAM_DIR);
}

qint64 g_startedPid = 0;
bool g_startedHeadless = false;

Reference<css::uno::XComponentContext> localContext()
{
    // Kept to the end of the process: UNO must not be torn down by static
    // destructors after its libraries are gone.
    static Reference<css::uno::XComponentContext> *context = nullptr;
    if (!context) {
        const QString folder = programFolder();
        if (!QFileInfo::exists(folder + QStringLiteral("/unorc")))
            throw OfficeError(QStringLiteral("LibreOffice не найден: нет папки программы «%1». Установите "
                                             "LibreOffice Writer (в Debian — пакет libreoffice-writer).")
                                  .arg(QDir::toNativeSeparators(folder)));
#ifdef Q_OS_UNIX
        // A connection the office has closed must fail the call, not end the
        // program: writing to it raises SIGPIPE, which kills by default (and
        // counts as a crash under the test runner's handler).
        ::signal(SIGPIPE, SIG_IGN);
#endif
        try {
            // The office's own bootstrap files name its type libraries and services.
            rtl::Bootstrap::set(OUString("URE_BOOTSTRAP"),
                                toUno(QStringLiteral("vnd.sun.star.pathname:") + folder +
                                           QStringLiteral("/fundamentalrc")));
            const OUString ini = toUno(QUrl::fromLocalFile(folder + QStringLiteral("/unorc"))
                                                .toString(QUrl::FullyEncoded));
            context = new Reference<css::uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext(ini));
        } catch (const css::uno::Exception &e) {
            throw OfficeError(QStringLiteral("Не удалось подготовить связь с LibreOffice Writer.") + detailOf(e));
        }
    }
    return *context;
}

bool noDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
#endif
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName();
    return platform.startsWith(QStringLiteral("offscreen")) || platform.startsWith(QStringLiteral("minimal"));
}

bool processRunning(qint64 pid)
{
#ifdef Q_OS_UNIX
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
    Q_UNUSED(pid);
    return true;
#endif
}

// The office the program starts shows its menus and dialogs in Russian
// whatever the system's language: its profile's language of the interface
// is Russian, set again before every start, so a change made in the office
// does not stay. Without the office's Russian language pack it keeps its own.
void keepRussianInterface(const QString &profileFolder)
{
    const QString path = profileFolder + QStringLiteral("/user/registrymodifications.xcu");
    const QString russian = QStringLiteral(
        "<item oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop oor:name=\"UILocale\" "
        "oor:op=\"fuse\"><value>ru-RU</value></prop></item>");
    const QString end = QStringLiteral("</oor:items>");
    QString text;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    if (text.contains(russian))
        return;
    QStringList lines = text.split(u'\n');
    if (!text.contains(end)) {
        // A new profile; nor does it greet the user with the tip of the day.
        lines = {QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                 QStringLiteral("<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                                "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"),
                 QStringLiteral("<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop "
                                "oor:name=\"ShowTipOfTheDay\" oor:op=\"fuse\"><value>false</value></prop></item>"),
                 end, QString()};
    }
    lines.removeIf([](const QString &line) {
        return line.contains(QStringLiteral("oor:path=\"/org.openoffice.Office.Linguistic/General\"><prop "
                                            "oor:name=\"UILocale\""));
    });
    const qsizetype at = lines.indexOf(end);
    lines.insert(at < 0 ? lines.size() : at, russian);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines.join(u'\n').toUtf8());
        file.commit(); // unwritten, the office starts in its own language
    }
}

qint64 startOffice(const Options &opts)
{
    const QString program = opts.program.isEmpty() ? officeExecutable() : opts.program;
    if (program.isEmpty())
        throw OfficeError(QStringLiteral("Не удалось запустить текстовый процессор: LibreOffice Writer не "
                                         "установлен (программа soffice не найдена; в Debian — пакет "
                                         "libreoffice-writer)."));
    QStringList arguments{QStringLiteral("--accept=pipe,name=") + opts.pipeName + QStringLiteral(";urp;"),
                          QStringLiteral("--norestore"), QStringLiteral("--nologo"), QStringLiteral("--nodefault")};
    if (opts.headless.value_or(noDisplay()))
        arguments << QStringLiteral("--headless");
    if (!opts.profileFolder.isEmpty()) {
        keepRussianInterface(opts.profileFolder);
        arguments << QStringLiteral("-env:UserInstallation=") +
                         QUrl::fromLocalFile(opts.profileFolder).toString(QUrl::FullyEncoded);
    }
    qint64 pid = 0;
    if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, arguments, QString(), &pid))
        throw OfficeError(QStringLiteral("Не удалось запустить текстовый процессор LibreOffice Writer (%1).")
                              .arg(QDir::toNativeSeparators(program)));
    return pid;
}

// The office takes a while to start: show that we wait.
class BusyCursor
{
public:
    BusyCursor() : m_gui(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_gui)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor()
    {
        if (m_gui)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_gui;
};

Reference<css::uno::XComponentContext> tryResolve(const Reference<bridge::XUnoUrlResolver> &resolver,
                                                  const OUString &url)
{
    try {
        return Reference<css::uno::XComponentContext>(resolver->resolve(url), UNO_QUERY_THROW);
    } catch (const connection::NoConnectException &) {
        return {};
    }
}

} // namespace

QString detailOf(const css::uno::Exception &e)
{
    const QString message = fromUno(e.Message).trimmed();
    return message.isEmpty() ? QString() : QStringLiteral("\n\nПодробности: ") + message;
}

Reference<css::uno::XComponentContext> connectContext(const Options &options, bool start)
{
    const Reference<css::uno::XComponentContext> local = localContext();
    const OUString url = toUno(QStringLiteral("uno:pipe,name=") + options.pipeName +
                               QStringLiteral(";urp;StarOffice.ComponentContext"));
    try {
        const Reference<bridge::XUnoUrlResolver> resolver = bridge::UnoUrlResolver::create(local);
        Reference<css::uno::XComponentContext> remote = tryResolve(resolver, url);
        if (!remote.is()) {
            if (!start)
                throw OfficeError(QStringLiteral("LibreOffice Writer не запущен."));
            BusyCursor busy;
            const qint64 pid = startOffice(options);
            // An office already running for the user takes the request over and
            // the started process ends at once; so give it a moment after that.
            QElapsedTimer waited, sinceExit;
            waited.start();
            while (!remote.is() && waited.elapsed() < options.startTimeoutMs) {
                QThread::msleep(100);
                remote = tryResolve(resolver, url);
                if (!remote.is() && !sinceExit.isValid() && !processRunning(pid))
                    sinceExit.start();
                if (sinceExit.isValid() && sinceExit.elapsed() > 5000)
                    break;
            }
            if (!remote.is())
                throw OfficeError(QStringLiteral("Текстовый процессор LibreOffice Writer запущен, но не отвечает. "
                                                 "Попробуйте ещё раз или перезапустите LibreOffice."));
            if (!sinceExit.isValid()) {
                g_startedPid = pid;
                g_startedHeadless = options.headless.value_or(noDisplay());
            }
        }
        return remote;
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("Не удалось связаться с текстовым процессором LibreOffice Writer.") +
                          detailOf(e));
    }
}

Reference<frame::XDesktop2> connectDesktop(const Options &options, bool start)
{
    const Reference<css::uno::XComponentContext> remote = connectContext(options, start);
    try {
        return frame::Desktop::create(remote);
    } catch (const css::uno::Exception &e) {
        throw OfficeError(QStringLiteral("Не удалось связаться с текстовым процессором LibreOffice Writer.") +
                          detailOf(e));
    }
}

sal_Int32 toUnoColor(int wordColor)
{
    if (wordColor == -16777216)
        return -1;
    if (wordColor < 0 || wordColor > 0xFFFFFF)
        throw OfficeError(QStringLiteral("Недопустимый цвет шрифта: %1.").arg(wordColor));
    const int red = wordColor & 0xFF, green = (wordColor >> 8) & 0xFF, blue = (wordColor >> 16) & 0xFF;
    return sal_Int32((red << 16) | (green << 8) | blue);
}

QString officeExecutable()
{
#ifdef Q_OS_WIN
    const QString inFolder = programFolder() + QStringLiteral("/soffice.exe");
#else
    const QString inFolder = programFolder() + QStringLiteral("/soffice");
#endif
    if (QFileInfo(inFolder).isExecutable())
        return inFolder;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

namespace {

// Whether a document of the office has a window on the screen: one the user
// may still be working in.
bool showsADocument(const Reference<frame::XDesktop2> &desktop)
{
    const Reference<container::XEnumeration> all = desktop->getComponents()->createEnumeration();
    while (all->hasMoreElements()) {
        const Reference<frame::XModel> model(all->nextElement(), UNO_QUERY);
        const Reference<frame::XController> controller = model.is() ? model->getCurrentController() : nullptr;
        const Reference<frame::XFrame> frame = controller.is() ? controller->getFrame() : nullptr;
        const Reference<awt::XWindow2> window(frame.is() ? frame->getContainerWindow() : nullptr, UNO_QUERY);
        if (window.is() && window->isVisible())
            return true;
    }
    return false;
}

} // namespace

void terminateStartedOffice(const Options &options, bool unlessShowing)
{
    if (!g_startedPid)
        return;
    // Headless, nothing it holds is on anyone's screen.
    if (unlessShowing && !g_startedHeadless) {
        try {
            if (showsADocument(connectDesktop(options, false)))
                return;
        } catch (const css::uno::Exception &) {
            // Gone already or going: ended below all the same.
        } catch (const OfficeError &) {
        }
    }
    const qint64 pid = g_startedPid;
    g_startedPid = 0;
    try {
        const Reference<frame::XDesktop2> desktop = connectDesktop(options, false);
        desktop->terminate();
    } catch (const css::uno::Exception &) {
        // The bridge goes down with the office: expected.
    } catch (const OfficeError &) {
    }
    QElapsedTimer waited;
    waited.start();
    while (processRunning(pid) && waited.elapsed() < 20000)
        QThread::msleep(50);
#ifdef Q_OS_UNIX
    if (processRunning(pid))
        ::kill(pid_t(pid), SIGKILL);
#endif
}

} // namespace office::uno
