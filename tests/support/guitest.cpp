/*
 * Runs the program's window set inside a test process and gives tests the means to find its
 * objects and click its trees. A fixture first points the outbox and document cache at its own
 * folders; start() then writes the server settings, if needed, before the windows are created, and
 * the destructor takes the windows down before undoing the rest. The default engine is shared by
 * the whole file, and runOnBothEngines() switches it between two runs of one suite.
 */
#include "support/guitest.h"

#include "app/startup.h"
#include "content/documentcache.h"
#include "data/outbox.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "support/testserver.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit4.h"
#include "ui/dialogs/unit5.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

#include <QSettings>
#include <QUrl>

namespace {

TestDatabase::Engine g_defaultEngine = TestDatabase::Engine::SQLite;

// Whether a test has pointed the settings at files of its own.
bool settingsPointedForTests()
{
    // The path a plain user-scope QSettings would use; any other path in force means a test has
    // named its own.
    const QString own = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("praktika"),
                                  QStringLiteral("praktika"))
                            .fileName();
    return Settings::fileName(Settings::Scope::User) != own;
}

} // namespace

ProgramFixture::ProgramFixture() : ProgramFixture(g_defaultEngine) {}

ProgramFixture::ProgramFixture(TestDatabase::Engine engine)
    : database(engine), m_cwd(std::make_unique<WorkingDirectory>(database.folder()))
{
    Outbox::useFolderForTests(outbox.path());
    DocumentCache::useFolderForTests(documents.path());
}

ProgramFixture::~ProgramFixture()
{
    if (m_started)
        destroyWindowSet();
    Outbox::useFolderForTests({});
    DocumentCache::useFolderForTests({});
    // Set only if this fixture redirected the settings; files named by a test stay in force.
    if (m_settingsDir)
        Settings::useDefaultFiles();
}

TestDatabase::Engine ProgramFixture::defaultEngine()
{
    return g_defaultEngine;
}

// Into the settings file that counts, the test's own if it named one: a
// test that set an administrator password keeps it.
void ProgramFixture::pointSettingsAtServer()
{
    if (!settingsPointedForTests()) {
        m_settingsDir = std::make_unique<QTemporaryDir>();
        Settings::useFilesForTests(m_settingsDir->filePath(QStringLiteral("system.ini")),
                                   m_settingsDir->filePath(QStringLiteral("user.ini")));
    }
    const auto scope = Settings::systemFileExists() ? Settings::Scope::System : Settings::Scope::User;
    // The values reach the disk at the latest when this object is destroyed on return, before
    // start() creates the windows.
    QSettings file(Settings::fileName(scope), QSettings::IniFormat);
    QString address = database.programUrl();
    if (serverPort) {
        QUrl url(address);
        url.setPort(serverPort);
        address = url.toString();
    }
    file.setValue(QStringLiteral("Database"), address);
    file.setValue(QStringLiteral("DatabasePassword"), TestDatabase::studentPassword());
}

bool ProgramFixture::start(bool show)
{
    // Set before anything can fail, so the destructor also clears up after an unsuccessful start.
    m_started = true;
    if (database.onServer())
        pointSettingsAtServer();
    if (!createWindowSet())
        return false;
    if (show) {
        Form1->show();
        if (!QTest::qWaitForWindowExposed(Form1))
            qWarning("Form1 was not exposed");
    }
    return true;
}

QObject *ProgramFixture::findObject(const QString &name)
{
    // The order decides when windows share a control name: a match in Form1 wins over one in
    // Form4.
    const QList<QObject *> roots = {Form1, DataModule2, Form3, Form4, Form5, Form6};
    for (QObject *root : roots) {
        if (!root)
            continue;
        if (root->objectName() == name)
            return root;
        if (QObject *o = root->findChild<QObject *>(name))
            return o;
    }
    return nullptr;
}

void clickNode(TopicTree *tree, int row)
{
    // A failed check returns from this helper only; the calling test goes on, with the failure
    // recorded.
    QVERIFY2(row >= 0 && row < tree->nodeCount(), "no such node");
    const QRect r = tree->nodeRect(row);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

void clickBesideNodes(TopicTree *tree)
{
    const QRect vp = tree->viewport()->rect();
    // Three pixels above the bottom edge, so the nodes must not reach that far down.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
}

int runOnBothEngines(QObject *test, int argc, char **argv)
{
    g_defaultEngine = TestDatabase::Engine::SQLite;
    int failures = QTest::qExec(test, argc, argv);
    if (!TestServer::configured()) {
        qInfo("PRAKTIKA_TEST_PG is not set: the server's run is left out");
        return failures;
    }
    qInfo("The same suite on the PostgreSQL test cluster:");
    g_defaultEngine = TestDatabase::Engine::PostgreSQL;
    failures += QTest::qExec(test, argc, argv);
    g_defaultEngine = TestDatabase::Engine::SQLite;
    return failures;
}
