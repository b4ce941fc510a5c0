// Not a test: one student's program on the database file in its working
// folder, as tst_sharedsessions starts it for each user (its own
// XDG_DATA_HOME). It waits for commands on stdin, one a line, does each as
// the student does through the real main window, and answers with the
// message boxes the step showed, what it asked for, and "ok":
//   enter                 the tab "Тестирование" is entered
//                         -> list <items of the question list>
//   answer <pos> <item>   the question at pos is shown and item chosen
//   handin <name>         the name typed, "Сдать тест" pressed
//                         -> correct <count the results window shows>
//   exit                  "ОК" on the tab "Выход"; the program ends
// At the start, "ready <1 when the user can write the register, else 0>
// <the user's own test file>".
#include "../ui/testing_tab.h"

#include "app/startup.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace TestingTab;

namespace {

void say(const QString &line)
{
    const QByteArray bytes = (QString(line).replace(u'\n', u' ') + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    // Never outlives the test that started it, however that test ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    prepareApplication();
    QApplication app(argc, argv);
    // Settings of the user's home only, never the computer's.
    Settings::useFilesForTests(QDir::home().filePath(QStringLiteral("no-system.ini")),
                               QDir::home().filePath(QStringLiteral("user.ini")));

    QStringList shown;
    MessageBox::setHook([&shown](const MessageBox::Shown &s) {
        shown << s.text;
        return true;
    });
    const auto reportShown = [&shown] {
        for (const QString &text : std::as_const(shown))
            say(QStringLiteral("message ") + text);
        shown.clear();
    };
    if (!createWindowSet()) {
        reportShown();
        say(QStringLiteral("ok"));
        return 2;
    }
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1, 10000))
        qWarning("the main window was not exposed");
    reportShown();
    say(QStringLiteral("ready %1 %2").arg(DataModule2->registerWritable() ? 1 : 0).arg(TDataModule2::ownTestFileName()));

    // Each command from the event loop, as a student's click would come.
    bool ending = false;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string read;
        if (!std::getline(std::cin, read)) {
            input.setEnabled(false);
            QCoreApplication::exit(3);
            return;
        }
        const QStringList words = QString::fromStdString(read).split(u' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == u"enter") {
            enter();
            reportShown();
            say(QStringLiteral("list %1").arg(list()->nodeCount()));
        } else if (command == u"answer" && words.size() == 3) {
            if (list()->nodeCount() >= words[1].toInt())
                show(words[1].toInt());
            choose(words[2].toInt());
            reportShown();
        } else if (command == u"handin" && words.size() >= 2) {
            nameBox()->clear();
            type(nameBox(), words.mid(1).join(u' '));
            handIn();
            reportShown();
            auto *count = Form4 ? Form4->findChild<QLineEdit *>(QStringLiteral("Edit2")) : nullptr;
            if (count && Form4->isVisible())
                say(QStringLiteral("correct ") + count->text());
        } else if (command == u"exit") {
            ending = true;
            input.setEnabled(false);
            control<QTabWidget>("PageControl1")->setCurrentIndex(5);
            QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
            reportShown();
        } else {
            say(QStringLiteral("message unknown command: ") + QString::fromStdString(read));
        }
        say(QStringLiteral("ok"));
    });
    // "ОК" on the exit tab ends the event loop.
    const int status = QApplication::exec();
    if (ending)
        say(QStringLiteral("ended"));
    destroyWindowSet();
    return ending ? 0 : status;
}
