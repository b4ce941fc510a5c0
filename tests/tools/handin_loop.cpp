// Not a test: the child that the kill test stops with SIGKILL. Starts the
// program offscreen on praktika.db in its working folder and hands in tests
// as a student does until it is killed. A line goes to stdout only once
// "Сдать тест" has returned, so every name printed was handed in:
//   stored <name>   the register took it
//   kept <name>     the register refused it; it waits in the outbox
//   message <text>  any other message box (start-up or hand-in)
//
// handin_loop <run> <seed> <outbox folder>
#include "../ui/testing_tab.h"

#include "app/startup.h"
#include "data/connection.h"
#include "data/outbox.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/messagebox.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace TestingTab;

namespace {

// Written at once: a kill right after must not keep the line in a buffer.
void say(const QString &line)
{
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void sql(QSqlQuery &q, const QString &statement, const QVariantList &binds = {})
{
    q.prepare(statement);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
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
    const QStringList args = app.arguments();
    if (args.size() != 4)
        qFatal("usage: handin_loop <run> <seed> <outbox folder>");
    const QString run = args[1];
    QRandomGenerator random(args[2].toUInt());
    Outbox::useFolderForTests(args[3]);
    // Settings of the working folder only: the user's own are never read.
    Settings::useFilesForTests(QDir::current().filePath(QStringLiteral("system.ini")),
                               QDir::current().filePath(QStringLiteral("user.ini")));

    QStringList shown; // message boxes of the step under way
    MessageBox::setHook([&shown](const MessageBox::Shown &s) {
        shown << s.text;
        return true;
    });
    auto reportShown = [&shown] {
        for (const QString &text : std::as_const(shown))
            say(QStringLiteral("message ") + QString(text).replace(u'\n', u' '));
        shown.clear();
    };

    if (!createWindowSet()) {
        reportShown();
        return 2;
    }
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1, 10000))
        qWarning("the main window was not exposed");
    reportShown();

    // The register refuses the one name set here, for this process only (a
    // temporary trigger lives in its connection, not in the file), so that
    // some hand-ins go through the outbox.
    QSqlQuery q(DataModule2->ADOConnection1->database());
    sql(q, QStringLiteral("CREATE TEMP TABLE refused (fio TEXT)"));
    sql(q, QStringLiteral("INSERT INTO temp.refused VALUES (NULL)"));
    sql(q, QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.Result "
                          "WHEN NEW.fio = (SELECT fio FROM temp.refused) "
                          "BEGIN SELECT RAISE(ABORT, 'the register refuses this row'); END"));

    // A bound, should nobody ever kill it.
    for (int n = 1; n <= 1000; ++n) {
        const QString name = QStringLiteral("Студент %1-%2").arg(run).arg(n);
        enter(); // a new test: its old rows go and 20 new ones come in one transaction
        type(nameBox(), name);
        for (int a = int(random.bounded(4)); a > 0; --a) {
            show(int(random.bounded(20)) + 1);
            choose(int(random.bounded(5)));
        }
        const bool refuse = random.bounded(4) == 0;
        sql(q, QStringLiteral("UPDATE temp.refused SET fio = ?"), {refuse ? QVariant(name) : QVariant()});
        reportShown();

        handIn();
        const bool told = shown.size() == 1 && shown.constFirst().contains(QStringLiteral("сохранён"));
        if (refuse && told) {
            shown.clear();
            say(QStringLiteral("kept ") + name);
        } else if (!refuse && shown.isEmpty()) {
            say(QStringLiteral("stored ") + name);
        } else if (shown.isEmpty()) {
            say(QStringLiteral("message the register took the refused ") + name);
        } else {
            reportShown();
        }
    }
    destroyWindowSet();
    return 0;
}
