// A student who cannot write the shared file hands in through the hand-in
// helper: the program keeps the hand-in waiting, runs the helper, shows its
// figures and lets the hand-in go once the helper has answered. The helper
// here is a build of its own on a fixed path, which leads to the test's database.
#include "../ui/testing_tab.h"

#include "app/startup.h"

#include "data/outbox.h"
#include "data/scoring.h"
#include "data/unit2.h"
#include "support/guitest.h"
#include "ui/dialogs/unit4.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <pwd.h>
#include <unistd.h>

using namespace TestingTab;

namespace {

const QString Helper = QStringLiteral(PRAKTIKA_HANDIN_EXE);
const QString HelperDatabase = QStringLiteral(PRAKTIKA_HANDIN_DATABASE);

QString shown(const char *edit)
{
    auto *box = Form4 ? Form4->findChild<QLineEdit *>(QString::fromLatin1(edit)) : nullptr;
    return box ? box->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(edit));
}

QString realLogin()
{
    const passwd *pw = ::getpwuid(::getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

int count(TestDatabase &db, const QString &table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt();
}

} // namespace

class TestHelperHandIn : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFixture> m_program;

    // The program on a bank of ten questions whose right letter is "A"; the
    // helper's fixed path leads to its database.
    void start()
    {
        m_program = std::make_unique<ProgramFixture>(TestDatabase::Engine::SQLite);
        addQuestions(m_program->database, 10);
        QFile::remove(HelperDatabase);
        QVERIFY(QDir().mkpath(QFileInfo(HelperDatabase).path()));
        QVERIFY(QFile::link(m_program->database.path(), HelperDatabase));
        Outbox::useHelperForTests(Helper);
        QVERIFY(m_program->start());
        QVERIFY(Outbox::throughHelper(*DataModule2));
        enter();
        type(nameBox(), QStringLiteral("Айдана"));
    }

    // Positions 1 ... right answered "A", the others "B".
    void answer(int right)
    {
        for (int k = 1; k <= TestLength; ++k) {
            TestingTab::show(k);
            choose(k <= right ? 0 : 1);
        }
    }

private slots:
    void cleanup()
    {
        m_program.reset();
        Outbox::useHelperForTests({});
        QFile::remove(HelperDatabase);
    }

    // The helper's figures in the results window; its row, with the login
    // only it records; nothing left waiting.
    void handsInThroughTheHelper()
    {
        start();
        answer(16);
        handIn();
        QVERIFY2(m_program->messages.shown.isEmpty(), qPrintable(m_program->messages.texts().join(u'\n')));
        QVERIFY(Form4->isVisible());
        QCOMPARE(shown("Edit1"), QStringLiteral("20"));
        QCOMPARE(shown("Edit2"), QStringLiteral("16"));
        QCOMPARE(shown("Edit4"), QStringLiteral("B (3.0)"));
        TestDatabase &db = m_program->database;
        QCOMPARE(count(db, QStringLiteral("Result")), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT fio || ' ' || ocenka FROM Result")).toString(),
                 QStringLiteral("Айдана B"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT login FROM ResultLogin")).toString(), realLogin());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM ResultAnswer WHERE otv = 'A'")).toInt(), 16);
        QCOMPARE(Outbox::waiting(), 0);
    }

    // A helper that cannot run leaves the hand-in waiting, the program's own
    // figures shown; the next delivery goes through the helper, once.
    void aHelperThatCannotRunLeavesItWaiting()
    {
        start();
        answer(12);
        Outbox::useHelperForTests(QDir(QFileInfo(Helper).path()).filePath(QStringLiteral("no-such-helper")));
        handIn();
        QCOMPARE(m_program->messages.errors(), 0);
        QCOMPARE(m_program->messages.shown.size(), 1);
        const QString said = m_program->messages.texts().constFirst();
        QVERIFY2(said.contains(QStringLiteral("не найдена")) && said.contains(QStringLiteral("сохранён на этом компьютере")),
                 qPrintable(said));
        QCOMPARE(shown("Edit2"), QStringLiteral("12"));
        QCOMPARE(Outbox::waiting(), 1);
        QCOMPARE(count(m_program->database, QStringLiteral("Result")), 0);

        Outbox::useHelperForTests(Helper);
        QCOMPARE(Outbox::deliver(*DataModule2), 1);
        QCOMPARE(Outbox::waiting(), 0);
        QCOMPARE(Outbox::deliver(*DataModule2), 0);
        QCOMPARE(count(m_program->database, QStringLiteral("Result")), 1);
        QCOMPARE(m_program->database.scalar(QStringLiteral("SELECT correct FROM ResultKey")).toInt(), 12);
        QCOMPARE(m_program->database.scalar(QStringLiteral("SELECT login FROM ResultLogin")).toString(), realLogin());
    }

    // A test the helper refuses as it is (its question deleted meanwhile):
    // the helper's reason, nothing stored, nothing waiting for ever.
    void aRefusedHandInDoesNotWait()
    {
        start();
        answer(20);
        m_program->database.exec(QStringLiteral("DELETE FROM Test"));
        handIn();
        QCOMPARE(m_program->messages.errors(), 1);
        const QString said = m_program->messages.texts().constFirst();
        QVERIFY2(said.contains(QStringLiteral("Сдача теста не принята")) && said.contains(QStringLiteral("в банке")),
                 qPrintable(said));
        QCOMPARE(Outbox::waiting(), 0);
        QCOMPARE(count(m_program->database, QStringLiteral("Result")), 0);
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestHelperHandIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_helperhandin.moc"
