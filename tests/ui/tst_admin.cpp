// The tab "Администрирование": the password gate, the teacher's tabs, the
// assignments and texts they manage, the results register.
#include "app/startup.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/outbox.h"
#include "data/passwordhash.h"
#include "data/rowsource.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "admin_tab.h"
#include "support/guitest.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/textrules.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit5.h"
#include "ui/main/unit1.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QStyledItemDelegate>
#include <QTabWidget>

using namespace AdminTab;

namespace {

// Set in the child that runs ownConfigFoldersOpenNothing with the user's own
// configuration folders.
const char *const OwnConfigChild = "PRAKTIKA_TST_ADMIN_OWN_CONFIG";

// True just in the process that ownConfigFoldersOpenNothing starts. That test uses it to pick its
// half, and cleanupTestCase to leave the shared documents alone.
bool ownConfigChild()
{
    return qEnvironmentVariableIsSet(OwnConfigChild);
}

} // namespace

// A test builds an Admin of its own where it needs the program, which gives it temporary settings
// files and a small course. What the tests do share lies outside Admin: the documents in the
// program folder, the hook of the open dialog and the list of files to remove. initTestCase writes
// the documents, cleanup undoes hook and copies after each test, and cleanupTestCase removes the
// rest. A slot ending in _data supplies the rows for the slot of the same name, which then runs
// once per row.
class TestAdmin : public QObject
{
    Q_OBJECT

private slots:
    // Puts the three documents on disk that the rows inserted by Admin::start name, so that
    // previews and additions find real files. The child process runs this too and writes the same
    // contents again over the parent's files.
    void initTestCase()
    {
        m_program = Content::programFolder();
        // Each document contains its own relative path, so no two have the same bytes. The test of
        // a different file under the same name relies on comparing contents.
        for (const QString &f : m_documents) {
            QVERIFY(QDir().mkpath(QFileInfo(m_program + f).absolutePath()));
            QFile file(m_program + f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<html><body>" + f.toUtf8() + "</body></html>");
        }
        QVERIFY(m_outside.isValid());
    }

    // Runs once after the last test. In the child it must not delete anything, because the parent
    // still has tests to run that preview these documents.
    void cleanupTestCase()
    {
        if (ownConfigChild())
            return; // the documents are the parent's
        for (const QString &f : m_documents + m_placed)
            QFile::remove(m_program + f);
    }

    // Runs after each test and each data row, also when a check failed halfway. Entries stay in
    // m_placed, so a removal may be tried again later, which does nothing for a file already gone.
    void cleanup()
    {
        // Several hooks capture a local variable of their test by reference. That variable is gone
        // by now, so a hook left in place would read a dead object in the next test.
        OpenDialog::clearHook();
        for (const QString &f : m_placed)
            QFile::remove(m_program + f);
    }

    // Pins what the administration tab shows before a log-in: the picture, the password row and
    // its measures, and the teacher's buttons hidden.
    void closedTabLayout()
    {
        Admin admin;
        QVERIFY(admin.start());
        QVERIFY(!admin.isOpen());
        QVERIFY(named<QWidget>("Image4")->isVisible());
        QCOMPARE(named<QWidget>("Panel11")->height(), 57);
        QCOMPARE(named<QLabel>("Label2")->text(), QStringLiteral("Введите пароль для доступа:"));
        auto *box = named<QLineEdit>("Edit2");
        QCOMPARE(box->width(), 201);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        // The masking character comes from the style and not from a property of the box, so the
        // style is asked with the box as its widget.
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box), int('*'));
        QCOMPARE(named<QPushButton>("Button5")->text(), QStringLiteral("ОК"));
        QCOMPARE(named<QPushButton>("Button5")->size(), QSize(150, 25));
        for (const char *b : {"Button6", "Button7", "Button8"})
            QVERIFY2(!named<QWidget>(b)->isVisible(), b);
        // Hidden does not mean disabled: Button6 is already enabled while it cannot be seen, and
        // the first log-in shows it in that state.
        QVERIFY(enabled("Button6"));
        QVERIFY(!enabled("Button7") && !enabled("Button8"));
        // Both rows lie in one strip, 16 pixels below the bar's top.
        QCOMPARE(named<QWidget>("Button5")->y(), 16);
        // The box and the button differ in height, so their centres are compared and not their
        // tops.
        QCOMPARE(box->geometry().center().y(), named<QWidget>("Button5")->geometry().center().y());
        const QStringList captions{QStringLiteral("Задания"), QStringLiteral("Тексты"), QStringLiteral("Лексика"),
                                   QStringLiteral("Тесты"), QStringLiteral("Тестирование")};
        auto *tabs = named<QTabWidget>("PageControl2");
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(tabs->tabText(i), captions[i]);
    }

    // The password box holds every password that the setup command stores,
    // as it is, and drops what the command refuses for it (a tab, another
    // control character).
    void theBoxTakesWhatTheSetupCommandStores_data()
    {
        // The fourth row's key sign takes two UTF-16 units, so a filter working on single units
        // could break it. The row of 5000 letters would show any shorter length limit on the box.
        QTest::addColumn<QString>("password");
        QTest::newRow("Kazakh letters and spaces") << QStringLiteral(" Құпия сөз  ");
        QTest::newRow("beyond the basic plane") << QStringLiteral("сөз\U0001F511кілт");
        QTest::newRow("long") << QString(5000, QChar(0x04D9));
        QTest::newRow("a tab") << QStringLiteral("сөз\tкілт");
        QTest::newRow("a bell") << QStringLiteral("сөз\aкілт");
    }

    // Compares two places that must agree on which characters a password may have: the box and
    // TextRules::passwordProblem. If they drift apart, a password could be stored that can't be
    // entered.
    void theBoxTakesWhatTheSetupCommandStores()
    {
        QFETCH(QString, password);
        Admin admin;
        QVERIFY(admin.start());
        auto *box = named<QLineEdit>("Edit2");
        box->clear();
        box->insert(password); // as a paste puts it in
        // An empty answer means the rule has no objection. The expectation is taken from the rule
        // itself, so a new row needs no extra column for it.
        const bool stored = TextRules::passwordProblem(password).isEmpty();
        // Holds in both directions: an accepted password must come through unchanged, and a
        // refused one must come out altered.
        QCOMPARE(box->text() == password, stored);
        // Both refused rows are the same two words with one control character between them, so
        // dropping it leaves the same text. A further refused row must be built alike or this
        // comparison fails.
        if (!stored)
            QCOMPARE(box->text(), QStringLiteral("сөзкілт"));
        box->clear();
    }

    // The near misses each differ from the password in one respect, to show that nothing is
    // trimmed, folded or shortened before the comparison. The letter case row needs a password
    // with at least one lower-case letter.
    void passwordCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("exact") << Password << true;
        QTest::newRow("another letter case") << Password.toUpper() << false;
        QTest::newRow("leading space") << QStringLiteral(" ") + Password << false;
        QTest::newRow("trailing space") << Password + QStringLiteral(" ") << false;
        QTest::newRow("one letter short") << Password.chopped(1) << false;
        QTest::newRow("empty") << QString() << false;
    }

    // Types the text, presses the button and checks the whole visible outcome for both answers,
    // including which controls give way to which.
    void passwordCheck()
    {
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn(typed);
        QCOMPARE(admin.isOpen(), opens);
        // The box is emptied after a refusal as well as after a success, so no typed password
        // stays behind in it.
        QVERIFY(named<QLineEdit>("Edit2")->text().isEmpty());
        if (opens) {
            QVERIFY(admin.program.messages.shown.isEmpty());
            // The password row and the teacher's buttons take each other's place in the bar: three
            // controls go and three come.
            for (const char *w : {"Label2", "Edit2", "Button5"})
                QVERIFY2(!named<QWidget>(w)->isVisible(), w);
            for (const char *w : {"Button6", "Button7", "Button8"})
                QVERIFY2(named<QWidget>(w)->isVisible(), w);
            QCOMPARE(named<QTabWidget>("PageControl2")->currentIndex(), 0);
            QVERIFY(named<QWidget>("Panel14")->isVisible());
            // The list keeps the order in which the rows were inserted. "Тема 10" has nom 4 and
            // "Тема 1" has nom 2, yet "Тема 10" comes first.
            QCOMPARE(named<TopicTree>("TreeView4")->nodeTexts(),
                     (QStringList{QStringLiteral("Тема 10"), QStringLiteral("Тема 1")}));
            // The first log-in: only "Добавить" can be used.
            QVERIFY(enabled("Button6") && !enabled("Button7") && !enabled("Button8"));
        } else {
            // Exactly one box, so a refusal is told once. Its caption stays English while its text
            // is Russian.
            QCOMPARE(admin.program.messages.shown.size(), 1);
            const MessageBox::Shown &box = admin.program.messages.shown.constFirst();
            QCOMPARE(box.kind, MessageBox::Kind::Information);
            QCOMPARE(box.caption, QStringLiteral("Information"));
            QCOMPARE(box.text, QStringLiteral("Неверный пароль"));
            QVERIFY(named<QWidget>("Edit2")->isVisible());
        }
    }

    // Without a stored hash neither an empty box nor any other text may count as a match. Each of
    // the two attempts brings its own message, hence two, and each message names the command that
    // sets a password.
    void noPasswordConfiguredKeepsTheAreaClosed()
    {
        Admin admin(false);
        QVERIFY(admin.start());
        admin.logIn(QString());
        admin.logIn(QStringLiteral("anything"));
        QVERIFY(!admin.isOpen());
        QCOMPARE(admin.program.messages.shown.size(), 2);
        for (const MessageBox::Shown &box : admin.program.messages.shown) {
            QCOMPARE(box.kind, MessageBox::Kind::Information);
            QVERIFY2(box.text.contains(QStringLiteral("praktika-setup --set-password")), qPrintable(box.text));
        }
        QVERIFY(named<QLineEdit>("Edit2")->text().isEmpty());
    }

    // While the system-wide file exists only its password opens the area; a
    // fault in it keeps the area closed and the message says which.
    void systemFileGate_data()
    {
        // The row where the user's own password is typed although a system-wide file is present is
        // the central one: the password matches the user's file, and is still refused because the
        // system-wide file takes precedence.
        QTest::addColumn<QString>("system"); // what stands at the system-wide file's place
        QTest::addColumn<bool>("typesSystemPassword"); // else the user's own
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("says"); // in the one message; none when empty

        QTest::newRow("missing: the user's own password") << QStringLiteral("missing") << false << true << QString();
        QTest::newRow("present: its password") << QStringLiteral("present") << true << true << QString();
        QTest::newRow("present: the user's own refused") << QStringLiteral("present") << false << false
                                                        << QStringLiteral("Неверный пароль");
        QTest::newRow("unreadable: a folder in its place") << QStringLiteral("folder") << false << false
                                                          << QStringLiteral("не удаётся прочитать");
        QTest::newRow("empty value") << QStringLiteral("empty") << false << false
                                     << QStringLiteral("нет пароля администратора");
    }

    // Arranges the system-wide file in one of four states, logs in once and checks the area, the
    // box and the message. The user's file holds a valid password throughout, so a refusal can't
    // come from its absence.
    void systemFileGate()
    {
        QFETCH(QString, system);
        QFETCH(bool, typesSystemPassword);
        QFETCH(bool, opens);
        QFETCH(QString, says);
        const QString systemPassword = QStringLiteral("Жүйе-Құпия 7");
        Admin admin; // the user's own file holds Password
        // Asked for after Admin has been built, because its TestSettings member redirects both
        // file names into a temporary folder. Asked earlier, this would be the computer's real
        // path.
        const QString systemFile = Settings::fileName(Settings::Scope::System);
        if (system == u"present") {
            QVERIFY(Settings::setAdminPasswordHash(PasswordHash::make(systemPassword, 1000), Settings::Scope::System));
        } else if (system == u"folder") {
            // A folder can't be read as a file whatever rights the user has, so this row also
            // works for a user whom file permissions don't stop.
            QVERIFY(QDir().mkpath(systemFile));
        } else if (system == u"empty") {
            // The key exists with nothing after it. The file still counts as present, so the
            // program must not fall back to the user's password.
            QFile file(systemFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nAdminPassword=\n");
        }
        QVERIFY(admin.start());
        admin.logIn(typesSystemPassword ? systemPassword : Password);
        QCOMPARE(admin.isOpen(), opens);
        QVERIFY(named<QLineEdit>("Edit2")->text().isEmpty());
        // An empty expectation means that silence is required, not that the message is ignored.
        if (says.isEmpty()) {
            QVERIFY2(admin.program.messages.shown.isEmpty(), qPrintable(admin.program.messages.texts().join(u'\n')));
            return;
        }
        QCOMPARE(admin.program.messages.shown.size(), 1);
        const QString text = admin.program.messages.shown.constFirst().text;
        QVERIFY2(text.contains(says), qPrintable(text));
        // A fault in the file has to name its path so that it can be found. A wrong password is no
        // fault of the file, so the rows with a proper one are left out.
        if (system != u"present")
            QVERIFY2(text.contains(systemFile), qPrintable(text));
    }

    // XDG_CONFIG_DIRS, which any user may set, moves no system-wide file: a
    // password planted in a folder of the user's own opens nothing. Run in a
    // child with that environment, on the program's own settings files.
    void ownConfigFoldersOpenNothing()
    {
        // The same slot runs in two processes. The parent plants a settings file, starts this
        // executable again with the changed environment and judges it by its exit code; the child
        // does the actual checks. A separate process keeps the changed variables away from the
        // other tests.
        const QString planted = QStringLiteral("Өз-пароль 3");
        if (!ownConfigChild()) {
            QTemporaryDir dirs;
            QTemporaryDir home;
            QVERIFY(QDir().mkpath(dirs.filePath(QStringLiteral("praktika"))));
            QFile file(dirs.filePath(QStringLiteral("praktika/praktika.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Written as plain ini text and not through Settings, since the program's own code is
            // not meant to look in this folder.
            file.write("[General]\nAdminPassword=" + PasswordHash::make(planted, 1000).toUtf8() + "\n");
            // Closing flushes the text to disk. The child would otherwise possibly read an empty
            // file and pass for the wrong reason.
            file.close();
            QProcess child;
            // Starts from the present environment, so the child keeps the display and platform
            // settings that it needs to open windows.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dirs.path());
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
            // This variable sends the child into the second half. Without it the child would start
            // a child of its own, and so on.
            env.insert(QString::fromLatin1(OwnConfigChild), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            // Both output channels are joined so that the child's failure report can be shown as
            // the parent's failure text.
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The slot's name as an argument makes QTest run just this test in the child, besides
            // the set-up and clean-up slots.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("ownConfigFoldersOpenNothing")});
            QVERIFY(child.waitForFinished(120000));
            const QByteArray out = child.readAll();
            // QTest returns the number of failed tests, so 0 means that the child passed. The exit
            // status is checked too, because a crash has no meaningful exit code.
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
            return;
        }
        Admin admin;
        // Undoes the redirection made by Admin's constructor. It has to stand after that
        // constructor and before start, so that the program reads the real file names.
        Settings::useDefaultFiles();
        // The path stays the fixed one although XDG_CONFIG_DIRS points to the planted folder.
        QCOMPARE(Settings::fileName(Settings::Scope::System), QStringLiteral("/etc/xdg/praktika/praktika.ini"));
        QVERIFY(admin.start());
        admin.logIn(planted);
        QVERIFY(!admin.isOpen());
        // One message is due whatever this computer has: it is told either that no password is set
        // or that the typed one is wrong.
        QCOMPARE(admin.program.messages.shown.size(), 1);
        if (Settings::systemFileExists())
            return; // this computer's own system-wide file decides the rest
        // Without one, the user's own file counts, at its usual place.
        QVERIFY(Settings::fileName(Settings::Scope::User).startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        // XDG_CONFIG_HOME is a temporary folder of the parent, so this write doesn't reach the
        // settings of whoever runs the tests. The same password that was refused before now opens
        // the area, which shows that the place decided and not the text.
        QVERIFY(Settings::setAdminPasswordHash(PasswordHash::make(planted, 1000), Settings::Scope::User));
        admin.logIn(planted);
        QVERIFY(admin.isOpen());
    }

    // Needs no running program: TestSettings alone writes the hash, and the raw bytes of the file
    // are searched for the password in several spellings.
    void settingsHoldNoReadablePassword()
    {
        TestSettings settings;
        QFile file(settings.userFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        // Checked first, because an empty or unwritten file would also hold no password and the
        // search below would prove nothing.
        QVERIFY(stored.contains("pbkdf2-sha256"));
        // The spellings are UTF-8, its Base64 and hexadecimal forms, and the UTF-16 units as they
        // lie in memory. The last needs two bytes per unit, hence the size times 2.
        for (const QByteArray &form : {Password.toUtf8(), Password.toUtf8().toBase64(), Password.toUtf8().toHex(),
                                       QByteArray(reinterpret_cast<const char *>(Password.utf16()),
                                                  Password.size() * 2)})
            QVERIFY2(!stored.contains(form), form.constData());
        // The ini escape of non-Latin text is not the password either.
        QVERIFY(!QString::fromUtf8(stored).contains(QStringLiteral("2024 ")));
    }

    // Re-entry closes the area and keeps the rest: the next log-in shows
    // "Задания" with its preview, the buttons as they were left on "Тесты".
    void reentryClosesAndTheNextLogInShowsAssignments()
    {
        // Goes to the one teacher's tab that disables the three buttons, leaves the main tab and
        // returns. That makes it visible which state is reset by the new log-in and which is
        // carried over.
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 3);
        // Page 3 has an editor with buttons of its own, so the bar's three are off there.
        for (const char *b : {"Button6", "Button7", "Button8"})
            QVERIFY2(!enabled(b), b);
        typeInto(named<QLineEdit>("Edit2"), QStringLiteral("x")); // hidden: takes nothing
        // Leaving for the first page and coming back is what closes the area. Pages count from 0,
        // so 4 is the administration tab.
        clickTab("PageControl1", 0);
        clickTab("PageControl1", 4);
        QVERIFY(!admin.isOpen());
        QVERIFY(named<QLineEdit>("Edit2")->isVisible());
        // Also shows that the letter sent to the hidden box above left nothing in it.
        QVERIFY(named<QLineEdit>("Edit2")->text().isEmpty());
        for (const char *b : {"Button6", "Button7", "Button8"})
            QVERIFY2(!named<QWidget>(b)->isVisible(), b);

        admin.logIn();
        // The second log-in returns to page 0 although page 3 was the last one on show.
        QVERIFY(admin.isOpen());
        QCOMPARE(named<QTabWidget>("PageControl2")->currentIndex(), 0);
        QVERIFY(named<QWidget>("Panel14")->isVisible());
        QVERIFY(!enabled("Button6")); // as "Тесты" left it, until another teacher's tab is chosen
        clickTab("PageControl2", 1);
        QVERIFY(enabled("Button6"));
    }

    // Walks through the teacher's tabs in one run, since each step depends on the state left by
    // the one before. The order of the steps therefore matters: moving one changes what the later
    // checks of the buttons should see.
    void teacherTabChange()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickNode(named<TopicTree>("TreeView4"), 0);
        // Choosing an assignment enables the delete button, which the next tab then inherits.
        QVERIFY(enabled("Button7"));

        clickTab("PageControl2", 1);
        // A newly entered tab shows its picture in place of the preview panel until an entry is
        // chosen.
        QVERIFY(!named<QWidget>("Panel15")->isVisible());
        QVERIFY(named<QWidget>("Image10")->isVisible());
        QCOMPARE(named<TopicTree>("TreeView5")->nodeTexts(), QStringList{QStringLiteral("Мәтін")});
        QVERIFY(enabled("Button7")); // carried over, though no text is chosen

        clickTab("PageControl2", 2);
        QCOMPARE(named<TopicTree>("TreeView6")->nodeTexts(), QStringList{QStringLiteral("Табиғат")});

        clickTab("PageControl2", 3);
        // The course has questions 1 to 3, so the editor offers the next free number, 4.
        QCOMPARE(named<QLabel>("Label5")->text(), QStringLiteral("Вопрос №4"));
        QCOMPARE(named<TopicTree>("TreeView7")->nodeTexts(),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        // Records count from 0, so the table stands on its first row while the editor is empty.
        // The fields are therefore not a view of the current record.
        QCOMPARE(DataModule2->tblTest->recordNo(), 0);
        for (const char *m : {"Memo1", "Memo2", "Memo3", "Memo4", "Memo5", "Memo6"}) {
            QVERIFY2(named<QPlainTextEdit>(m)->toPlainText().isEmpty(), m);
            QVERIFY2(!named<QPlainTextEdit>(m)->isReadOnly(), m);
        }
        // -1 means that no answer is marked as the right one.
        QCOMPARE(named<RadioGroup>("RadioGroup2")->itemIndex(), -1);
        for (const char *b : {"Button6", "Button7", "Button8"})
            QVERIFY2(!enabled(b), b);

        clickTab("PageControl2", 4);
        // Button6 comes back on this tab, while Button7 stays off as page 3 left it.
        QVERIFY(enabled("Button6"));
        QVERIFY(!enabled("Button7"));

        clickTab("PageControl2", 0);
        // The assignment chosen at the beginning is not shown again: on return the preview is
        // hidden and the picture is back.
        QVERIFY(!named<QWidget>("Panel14")->isVisible());
        QVERIFY(named<QWidget>("Image7")->isVisible());
    }

    // The bar's buttons say what they do on the teacher's tab on show; the
    // editor's buttons what they do to a question.
    void buttonTipsFollowTheTab_data()
    {
        // Each row lists a button's name followed by its tip, so the list must have an even
        // length. The row for page 3 has six pairs because the editor's three buttons are checked
        // there as well.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QStringList>("tips"); // button, tip, button, tip, ...
        QTest::newRow("Задания, chosen by the log-in")
            << 0
            << QStringList{QStringLiteral("Button6"), QStringLiteral("Выбрать файл задания, затем «Сохранить» — ввести его название"),
                           QStringLiteral("Button7"), QStringLiteral("Удалить задание, выбранное в списке; файл документа остаётся в папке"),
                           QStringLiteral("Button8"), QStringLiteral("Ввести название выбранного файла и добавить задание в список")};
        QTest::newRow("Тексты")
            << 1
            << QStringList{QStringLiteral("Button6"), QStringLiteral("Выбрать файл текста, затем «Сохранить» — ввести его название"),
                           QStringLiteral("Button7"), QStringLiteral("Удалить текст, выбранный в списке; файл документа остаётся в папке"),
                           QStringLiteral("Button8"), QStringLiteral("Ввести название выбранного файла и добавить текст в список")};
        QTest::newRow("Лексика")
            << 2
            << QStringList{QStringLiteral("Button6"), QStringLiteral("Открыть окно ввода слова: в выбранный раздел или в новый"),
                           QStringLiteral("Button7"),
                           QStringLiteral("Удалить слово, выбранное в таблице, или раздел, выбранный в списке, со всеми его словами"),
                           QStringLiteral("Button8"),
                           QStringLiteral("Здесь не нужна: слово сохраняют кнопки окна, которое открывает «Добавить»")};
        QTest::newRow("Тесты, with the editor's own buttons")
            << 3
            << QStringList{QStringLiteral("Button6"),
                           QStringLiteral("Здесь не используется: новый вопрос начинает кнопка «Добавить» под вариантами ответов"),
                           QStringLiteral("Button7"), QStringLiteral("Здесь не используется: вопросы из банка не удаляются"),
                           QStringLiteral("Button8"),
                           QStringLiteral("Здесь не используется: вопрос сохраняет кнопка «Сохранить» под вариантами ответов"),
                           QStringLiteral("Button10"),
                           QStringLiteral("Начать новый вопрос под следующим номером: ввести его текст и ответы, отметить правильный"),
                           QStringLiteral("Button11"), QStringLiteral("Разрешить правку показанного вопроса"),
                           QStringLiteral("Button12"), QStringLiteral("Сохранить вопрос, как он набран, с отмеченным правильным ответом")};
        QTest::newRow("Тестирование")
            << 4
            << QStringList{QStringLiteral("Button6"), QStringLiteral("Выбрать файл; на этой вкладке он не показывается и не сохраняется"),
                           QStringLiteral("Button7"),
                           QStringLiteral("Здесь не используется: результат удаляет кнопка «Удалить запись» под таблицей"),
                           QStringLiteral("Button8"),
                           QStringLiteral("Здесь не используется: исправление в таблице сохраняется при переходе на другую строку")};
    }

    // Reaches the tab in the way the row describes and compares the tips pair by pair. Page 0
    // needs a different route from the others, since it is the log-in that selects it and not a
    // click.
    void buttonTipsFollowTheTab()
    {
        QFETCH(int, tab);
        QFETCH(QStringList, tips);
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        // From another tab's tips, so that each row sees them change.
        clickTab("PageControl2", tab == 3 ? 4 : 3);
        // Closing and reopening the area lets the program choose page 0. A change made in code
        // could miss tips that are set by a click on the bar.
        if (tab == 0) {
            clickTab("PageControl1", 0);
            clickTab("PageControl1", 4);
            admin.logIn(); // selects "Задания" by program
            QCOMPARE(named<QTabWidget>("PageControl2")->currentIndex(), 0);
        } else {
            clickTab("PageControl2", tab);
        }
        // Steps by two over name and tip. Testing i + 1 keeps the read of the tip inside the list.
        for (qsizetype i = 0; i + 1 < tips.size(); i += 2) {
            auto *button = named<QPushButton>(qPrintable(tips[i]));
            QVERIFY2(button, qPrintable(tips[i]));
            QCOMPARE(button->toolTip(), tips[i + 1]);
        }
    }

    // Admin::start runs extraSql after its own inserts, so this removes the three questions just
    // added. With no number to follow, the editor starts at 1.
    void emptyBankShowsQuestionOne()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("DELETE FROM Test");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 3);
        QCOMPARE(named<QLabel>("Label5")->text(), QStringLiteral("Вопрос №1"));
        QCOMPARE(named<TopicTree>("TreeView7")->nodeCount(), 0);
    }

    // "Тема 1" is the beginning of "Тема 10", and the longer title stands first in the list. A
    // lookup by the start of a title would open the wrong document for node 1.
    void choosingAnEntryPreviewsIt_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("document");
        QTest::newRow("the shorter of two titles") << 0 << 1 << QStringLiteral("Glava/tst_admin_a1.htm");
        QTest::newRow("the longer title") << 0 << 0 << QStringLiteral("Glava/tst_admin_a10.htm");
        QTest::newRow("a text") << 1 << 0 << QStringLiteral("Glava/Text/tst_admin_t1.htm");
    }

    // Clicks one entry and follows it to the viewer, the delete button and the selection kept by
    // the main window. The tab number picks the matching tree, viewer and panel.
    void choosingAnEntryPreviewsIt()
    {
        QFETCH(int, tab);
        QFETCH(int, node);
        QFETCH(QString, document);
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        // Page 0 is already on show after the log-in, so just the texts need a click on the bar.
        if (tab)
            clickTab("PageControl2", tab);
        auto *tree = named<TopicTree>(tab ? "TreeView5" : "TreeView4");
        auto *viewer = named<DocumentViewer>(tab ? "WebBrowser4" : "WebBrowser3");
        // Taken after the tab change, so that the comparison at the end sees the effect of the
        // click on the entry alone.
        const QString before = Form1->CurrentSelection;
        clickNode(tree, node);
        QVERIFY(named<QWidget>(tab ? "Panel15" : "Panel14")->isVisible());
        QVERIFY(enabled("Button7"));
        // The canonical path resolves links and dot segments, so two spellings of one file compare
        // as equal.
        QCOMPARE(QFileInfo(viewer->url().toLocalFile()).canonicalFilePath(),
                 QFileInfo(m_program + document).canonicalFilePath());
        // An assignment becomes the print-out's heading; a text does not.
        QCOMPARE(Form1->CurrentSelection, tab ? before : tree->nodeText(node));
    }

    // A click on the empty part of the list must not fall through to some entry. Panel, delete
    // button and viewer are all checked, as each could react by itself.
    void clickBesideTheEntriesDoesNothing()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 1); // rebuilt without a selection, preview hidden
        clickBesideNodes(named<TopicTree>("TreeView5"));
        QVERIFY(!named<QWidget>("Panel15")->isVisible());
        QVERIFY(!enabled("Button7"));
        QVERIFY(!named<DocumentViewer>("WebBrowser4")->view());
    }

    // The same pair of titles as for the preview: deleting "Тема 1" by the start of its title
    // would take "Тема 10" with it.
    void deletingRemovesExactlyTheChosenEntry_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("the shorter of two titles") << 1 << QStringList{QStringLiteral("Тема 10")};
        QTest::newRow("the longer title") << 0 << QStringList{QStringLiteral("Тема 1")};
    }

    // Checks the table and the list separately, because the list could be refreshed wrongly even
    // when the right row went.
    void deletingRemovesExactlyTheChosenEntry()
    {
        QFETCH(int, node);
        QFETCH(QStringList, left);
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        auto *tree = named<TopicTree>("TreeView4");
        clickNode(tree, node);
        click("Button7");
        QVERIFY(admin.program.messages.shown.isEmpty()); // no question asked
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT glava FROM Teoria ORDER BY id")), left);
        QCOMPARE(tree->nodeTexts(), left);
        // The selection goes with the deleted entry and does not move to its neighbour. A second
        // press can therefore not delete another one.
        QVERIFY(!tree->selectedText());
        QVERIFY(!enabled("Button7"));
        // Deleting an entry removes its row alone. Both documents must remain, the one of the
        // deleted entry included.
        QVERIFY(QFile::exists(m_program + QStringLiteral("Glava/tst_admin_a1.htm")));
        QVERIFY(QFile::exists(m_program + QStringLiteral("Glava/tst_admin_a10.htm")));

        // "Удалить" again, with nothing chosen: nothing deleted, nothing said.
        named<QPushButton>("Button7")->setEnabled(true);
        // The button was enabled by hand because a disabled one ignores clicks. This way the
        // handler itself has to cope with an empty selection.
        click("Button7");
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT glava FROM Teoria ORDER BY id")), left);
        QVERIFY(admin.program.messages.shown.isEmpty());
    }

    // "Добавить", "Сохранить", a title, "ОК" on the tab selected at that moment.
    void addingAnEntry_data()
    {
        // startTab is where the file is chosen, okTab where the title is confirmed. The last two
        // columns hold the titles expected in the two tables, joined with a bar.
        QTest::addColumn<int>("startTab");
        QTest::addColumn<int>("okTab");
        QTest::addColumn<QString>("assignments");
        QTest::addColumn<QString>("texts");
        QTest::newRow("assignment") << 0 << 0 << QStringLiteral("Тема 10|Тема 1|Жаңа") << QStringLiteral("Мәтін");
        QTest::newRow("text") << 1 << 1 << QStringLiteral("Тема 10|Тема 1") << QStringLiteral("Мәтін|Жаңа");
        QTest::newRow("begun on assignments, ОК on texts")
            << 0 << 1 << QStringLiteral("Тема 10|Тема 1") << QStringLiteral("Мәтін|Жаңа");
        QTest::newRow("ОК on vocabulary stores nothing")
            << 0 << 2 << QStringLiteral("Тема 10|Тема 1") << QStringLiteral("Мәтін");
        QTest::newRow("ОК on results stores nothing")
            << 1 << 4 << QStringLiteral("Тема 10|Тема 1") << QStringLiteral("Мәтін");
    }

    // The tab on show when the title is confirmed decides where the entry goes. In the third row
    // the file is chosen among the assignments and the title confirmed among the texts: Teoria
    // keeps its two rows and Glava receives the new one.
    void addingAnEntry()
    {
        QFETCH(int, startTab);
        QFETCH(int, okTab);
        QFETCH(QString, assignments);
        QFETCH(QString, texts);
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        if (startTab)
            clickTab("PageControl2", startTab);
        // A document of a name the folders do not hold yet, chosen outside them.
        const QString chosen = writeOutside(QStringLiteral("tst_admin_new.htm"), "new");
        // Stands in for the file dialog and answers at once with the path, as if the teacher had
        // picked it. The captured local outlives the clicks that follow.
        OpenDialog::setHook([&](const QString &) { return std::optional<QString>(chosen); });
        click("Button6");
        QVERIFY(enabled("Button8"));
        // The bare name is kept without its folder; that is also what the file column receives
        // later.
        QCOMPARE(Form1->ChosenFileName, QStringLiteral("tst_admin_new.htm"));
        auto *viewer = named<DocumentViewer>(startTab ? "WebBrowser4" : "WebBrowser3");
        QVERIFY(named<QWidget>(startTab ? "Panel15" : "Panel14")->isVisible()); // the teacher sees the file
        // The preview shows the file where it lies. Copying it into the program folder waits until
        // the title is confirmed.
        QCOMPARE(viewer->url().toLocalFile(), chosen);

        click("Button8");
        QVERIFY(Form5->isVisible());
        // The save button is off as soon as the dialog is open, so one chosen file can't start two
        // additions.
        QVERIFY(!enabled("Button8"));
        QVERIFY(inForm5<QLineEdit>("Edit2")->text().isEmpty());
        typeInto(inForm5<QLineEdit>("Edit2"), QStringLiteral("Жаңа"));
        // The tab is changed while the title dialog is open, which is the situation that the mixed
        // rows are about.
        if (okTab != startTab)
            clickTab("PageControl2", okTab);
        QTest::mouseClick(inForm5<QPushButton>("Button5"), Qt::LeftButton);

        QVERIFY(!Form5->isVisible());
        QVERIFY(!enabled("Button8"));
        // Confirming on the vocabulary or results tab stores nothing and says nothing; the dialog
        // closes all the same.
        QVERIFY(admin.program.messages.shown.isEmpty());
        auto &db = admin.program.database;
        QCOMPARE(column(db, QStringLiteral("SELECT glava FROM Teoria ORDER BY id")).join(u'|'), assignments);
        QCOMPARE(column(db, QStringLiteral("SELECT tema FROM Glava ORDER BY id")).join(u'|'), texts);
        // Pages 0 and 1 are the two that store an entry. For the others the comparisons of both
        // tables above are the whole check.
        if (okTab == 0 || okTab == 1) {
            const QString table = okTab ? QStringLiteral("Glava") : QStringLiteral("Teoria");
            // The names are easily confused: Glava is the table of the texts with its title in
            // tema, whereas the column glava belongs to Teoria.
            const QString title = okTab ? QStringLiteral("tema") : QStringLiteral("glava");
            // One more than the largest number, the document copied into the tab's folder.
            QCOMPARE(column(db, QStringLiteral("SELECT nom || ' ' || file FROM %1 WHERE %2 = 'Жаңа'").arg(table, title)),
                     QStringList{(okTab ? QStringLiteral("2") : QStringLiteral("5")) + QStringLiteral(" tst_admin_new.htm")});
            const QString placed = (okTab ? QStringLiteral("Glava/Text/") : QStringLiteral("Glava/")) +
                                   QStringLiteral("tst_admin_new.htm");
            // Noted before the checks that follow, because a failed check leaves the function at
            // once and cleanup would otherwise not know of the copy.
            m_placed << placed;
            QVERIFY(QFile::exists(m_program + placed));
            // New entries are appended, so the new title is the last node of the list.
            QCOMPARE(named<TopicTree>(okTab ? "TreeView5" : "TreeView4")->nodeTexts().constLast(),
                     QStringLiteral("Жаңа"));
        }
    }

    // The number is one more than the largest in the table, and an empty table has no largest. The
    // expected line shows that it counts as 0 there and gives 1.
    void firstEntryOfAnEmptyTableIsNumberOne()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("DELETE FROM Glava");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 1);
        // This document already lies in the folder of the texts, so nothing has to be copied or
        // noted in m_placed.
        addWithFile(m_program + QStringLiteral("Glava/Text/tst_admin_t1.htm"), QStringLiteral("Бірінші"));
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT nom || ' ' || file || ' ' || tema FROM Glava")),
                 QStringList{QStringLiteral("1 tst_admin_t1.htm Бірінші")});
    }

    // The save button is enabled even after a cancelled choice, so the missing file is noticed
    // when the title is confirmed.
    void okWithoutAFileStoresNothing()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        OpenDialog::setHook([](const QString &) { return std::optional<QString>(); }); // cancelled
        click("Button6");
        QVERIFY(enabled("Button8"));
        click("Button8");
        typeInto(inForm5<QLineEdit>("Edit2"), QStringLiteral("Без файла"));
        QTest::mouseClick(inForm5<QPushButton>("Button5"), Qt::LeftButton);
        // The two rows are the ones that Admin::start inserts.
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT count(*) FROM Teoria")), QStringList{QStringLiteral("2")});
        QCOMPARE(admin.program.messages.shown.size(), 1);
        QVERIFY(admin.program.messages.texts().constFirst().contains(QStringLiteral("Добавить")));
        // Nothing typed is lost: the dialog stays open with the title.
        QVERIFY(Form5->isVisible());
        QCOMPARE(inForm5<QLineEdit>("Edit2")->text(), QStringLiteral("Без файла"));
    }

    // Adds two files under a name that is already taken in the folder, first with other contents
    // and then with the same. The first has to be refused without touching the existing document;
    // the second needs no copy and goes through.
    void aDifferentFileOfTheSameNameIsNeverOverwritten()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        const QString inTheWay = m_program + QStringLiteral("Glava/tst_admin_a1.htm");
        QFile original(inTheWay);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // The bytes are kept for two uses: to show that the document is unchanged, and to make the
        // identical file for the second half.
        const QByteArray before = original.readAll();
        original.close();

        addWithFile(writeOutside(QStringLiteral("tst_admin_a1.htm"), "another document"), QStringLiteral("Другой"));
        QCOMPARE(admin.program.messages.errors(), 1);
        QVERIFY2(admin.program.messages.texts().constFirst().contains(QStringLiteral("tst_admin_a1.htm")),
                 qPrintable(admin.program.messages.texts().constFirst()));
        QVERIFY(Form5->isVisible());
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT count(*) FROM Teoria")), QStringList{QStringLiteral("2")});
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), before);
        // The table is back in its browsing state, so the refused addition leaves no half-made row
        // that a later step could write.
        QCOMPARE(DataModule2->tblTeoria->state(), RowSource::State::Browse);

        // The same document from elsewhere is simply used.
        admin.program.messages.clear();
        // The dialog is still open with the refused title. Starting again clears its box,
        // otherwise the exact title asked for below would not be found.
        addWithFile(writeOutside(QStringLiteral("tst_admin_a1.htm"), before), QStringLiteral("Тот же"));
        QVERIFY(admin.program.messages.shown.isEmpty());
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT file FROM Teoria WHERE glava = 'Тот же'")),
                 QStringList{QStringLiteral("tst_admin_a1.htm")});
    }

    // Closes the dialog by its window and not by its button, with a file chosen and a title typed.
    // Nothing but the confirming button may store the entry.
    void closingTheTitleDialogStoresNothing()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        OpenDialog::setHook([&](const QString &) {
            return std::optional<QString>(m_program + QStringLiteral("Glava/tst_admin_a1.htm"));
        });
        click("Button6");
        click("Button8");
        typeInto(inForm5<QLineEdit>("Edit2"), QStringLiteral("Закрыто"));
        Form5->close();
        QVERIFY(!Form5->isVisible());
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT count(*) FROM Teoria")), QStringList{QStringLiteral("2")});
    }

    // Checks titles, date format and editable columns on one stored result, then hands in a test
    // as a student and looks whether the register has taken up the new row.
    void registerShowsResults()
    {
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Ерлан', '2026-03-05', 20, 'B')");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *grid = named<DBGrid>("DBGrid3");
        QVERIFY(grid->isVisible());
        QAbstractItemModel *model = grid->model();
        QVERIFY(grid->hasTitleRow());
        const QStringList titles{QStringLiteral("№"), QStringLiteral("ФИО студента"), QStringLiteral("Дата"),
                                 QStringLiteral("Кол-во"), QStringLiteral("Оценка")};
        for (int c = 0; c < titles.size(); ++c)
            QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(model->rowCount(), 1);
        // The date format is the delegate's work and not the model's, so the check has to ask the
        // delegate for the displayed text.
        auto *delegate = qobject_cast<QStyledItemDelegate *>(grid->itemDelegate());
        QVERIFY(delegate);
        // The stored 2026-03-05 is shown as 05.03.2026 even with the C locale, so the format
        // doesn't follow the computer's language.
        QCOMPARE(delegate->displayText(model->index(0, 2).data(), QLocale::c()), QStringLiteral("05.03.2026"));
        // Column 0 is the running number and is read-only; column 1, the name, can be corrected in
        // place.
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);

        // A hand-in made meanwhile is there when the teacher comes back.
        clickTab("PageControl1", 3);
        // Entering the testing tab and choosing a question, then giving a name and pressing
        // Button9, is enough for a hand-in; no answers are needed.
        clickNode(named<TopicTree>("TreeView8"), 0);
        typeInto(named<QLineEdit>("Edit3"), QStringLiteral("Айгерім"));
        click("Button9");
        // The hand-in may bring up the results window. It is hidden so that it doesn't stand over
        // the clicks that follow.
        if (QWidget *results = ProgramFixture::find<QWidget>(QStringLiteral("Form4")))
            results->hide();
        clickTab("PageControl1", 4);
        // The visit to the testing tab closed the teacher's area, so the password is due again.
        admin.logIn();
        clickTab("PageControl2", 4);
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(1, 1).data().toString(), QStringLiteral("Айгерім"));
    }

    // The label stays hidden as long as nothing waits. One result is put into the outbox directly
    // and the tab is left and entered again, after which the label must show the count.
    void registerSaysHowManyResultsWait()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *waiting = named<QLabel>("Label6");
        QVERIFY(waiting && !waiting->isVisible());
        Outbox::keep({QStringLiteral("Ерлан"), QDate(2026, 3, 5), 20, QStringLiteral("B")});
        clickTab("PageControl2", 0);
        clickTab("PageControl2", 4);
        QVERIFY(waiting->isVisible());
        // The colon and the blanks around the digit belong to the check: a count of 10 or 21 would
        // not match.
        QVERIFY2(waiting->text().contains(QStringLiteral(": 1 ")), qPrintable(waiting->text()));
    }

    // Ten buttons exist and five of them are shown. The hidden ones are checked for their tips as
    // well, so they must be present under their names.
    void registerNavigator()
    {
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *navigator = named<QWidget>("DBNavigator1");
        QVERIFY(navigator);
        QCOMPARE(navigator->height(), 25);
        const QStringList shown{QStringLiteral("first"), QStringLiteral("prior"), QStringLiteral("next"),
                                QStringLiteral("last"), QStringLiteral("delete")};
        // Tied to the list of names below by position: entry 4 belongs to "insert", entry 5 to
        // "delete". Both lists have to change together. Three of the tips are English in the
        // program too.
        const QStringList hints{QStringLiteral("Первая запись"), QStringLiteral("Предыдущая запись"),
                                QStringLiteral("Следующая запись"), QStringLiteral("Последняя запись"),
                                QStringLiteral("Вставить запись"), QStringLiteral("Удалить запись"),
                                QStringLiteral("Edit record"), QStringLiteral("Post edit"),
                                QStringLiteral("Cancel edit"), QStringLiteral("Обновить данные")};
        const QStringList all{QStringLiteral("first"), QStringLiteral("prior"), QStringLiteral("next"),
                              QStringLiteral("last"), QStringLiteral("insert"), QStringLiteral("delete"),
                              QStringLiteral("edit"), QStringLiteral("post"), QStringLiteral("cancel"),
                              QStringLiteral("refresh")};
        for (int i = 0; i < all.size(); ++i) {
            auto *b = navigator->findChild<QAbstractButton *>(all[i]);
            QVERIFY2(b, qPrintable(all[i]));
            QCOMPARE(b->isVisible(), shown.contains(all[i]));
            QCOMPARE(b->toolTip(), hints[i]);
        }
        // An empty register: nothing to delete.
        QVERIFY(!navigator->findChild<QAbstractButton *>(QStringLiteral("delete"))->isEnabled());
    }

    // Two results are stored and the second is the one to be deleted, so removing the first by
    // mistake would show in what is left.
    void registerDeleteAsksFirst_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("cancel keeps the row") << false << QStringList{QStringLiteral("Ерлан"), QStringLiteral("Дана")};
        QTest::newRow("OK deletes it at once") << true << QStringList{QStringLiteral("Ерлан")};
    }

    void registerDeleteAsksFirst()
    {
        QFETCH(bool, answer);
        QFETCH(QStringList, left);
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Ерлан', '2026-03-05', 20, 'B')")
                       << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Дана', '2026-03-07', 20, 'A')");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *navigator = named<QWidget>("DBNavigator1");
        // Moves to the last row by the navigator's own button. The table and the mark in the grid
        // must then both stand on row 1, counted from 0.
        QTest::mouseClick(navigator->findChild<QAbstractButton *>(QStringLiteral("last")), Qt::LeftButton);
        QCOMPARE(DataModule2->tblResult->recordNo(), 1);
        QCOMPARE(named<DBGrid>("DBGrid3")->markedRow(), 1);
        // The reply that the next message box receives. It has to be set before the click, since
        // the question is asked and answered within it.
        admin.program.messages.answer = answer;
        QTest::mouseClick(navigator->findChild<QAbstractButton *>(QStringLiteral("delete")), Qt::LeftButton);
        // Compares the whole list of messages, so the question comes once and no further message
        // follows it.
        QCOMPARE(admin.program.messages.texts(), QStringList{QStringLiteral("Delete record?")});
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT fio FROM Result ORDER BY id")), left);
    }

    // Typed into the cell and confirmed with Enter; then another row is chosen.
    void registerCellEdits_data()
    {
        // cell is the column in the grid, 1 for the name and 2 for the date. A refused value
        // leaves the old one in the table, which is why the refused rows expect the date
        // 2026-03-05.
        QTest::addColumn<int>("cell");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("stored");
        QTest::newRow("a valid date") << 2 << QStringLiteral("06.03.2026") << false << QStringLiteral("2026-03-06");
        QTest::newRow("a day the month lacks") << 2 << QStringLiteral("31.02.2026") << true << QStringLiteral("2026-03-05");
        QTest::newRow("not a date") << 2 << QStringLiteral("вчера") << true << QStringLiteral("2026-03-05");
        QTest::newRow("a name") << 1 << QStringLiteral("Ерлан Б.") << false << QStringLiteral("Ерлан Б.");
        // 60 letters go in and 50 are stored, without an error. The letter takes two bytes in
        // UTF-8, so the limit counts letters and not bytes.
        QTest::newRow("a name too long is cut at the column's size") << 1 << QString(60, u'ә') << false << QString(50, u'ә');
    }

    // Edits a cell of the first row as a user would, with the grid's own editor, then moves to
    // another row because that is when the change is written.
    void registerCellEdits()
    {
        QFETCH(int, cell);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, stored);
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Ерлан', '2026-03-05', 20, 'B')")
                       << QStringLiteral("INSERT INTO Result (fio, data, kol, ocenka) VALUES ('Дана', '2026-03-07', 20, 'A')");
        QVERIFY(admin.start());
        admin.logIn();
        clickTab("PageControl2", 4);
        auto *grid = named<DBGrid>("DBGrid3");
        const QModelIndex index = grid->model()->index(0, cell);
        grid->setFocus();
        grid->setCurrentIndex(index);
        grid->edit(index);
        // The view creates its editor as a child of the viewport, so the line edit found there is
        // the open cell's.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // With the old text selected the first typed letter replaces it; otherwise the new text
        // would be added to the old.
        editor->selectAll();
        typeInto(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        grid->setCurrentIndex(grid->model()->index(1, cell));
        QTest::keyClick(grid, Qt::Key_Down); // leaves the row: a pending change is written
        // Asks whether there was an error and not how many, since leaving the cell and leaving the
        // row may both report the same refused value.
        QCOMPARE(admin.program.messages.errors() > 0, refused);
        // The column is named by its title in the grid.
        if (refused)
            QVERIFY2(admin.program.messages.texts().join(u'\n').contains(QStringLiteral("(поле «Дата»)")),
                     qPrintable(admin.program.messages.texts().join(u'\n')));
        // The edited row was inserted first, so the lowest id picks it again whatever the edit did
        // to its contents.
        const QString sql = cell == 2 ? QStringLiteral("SELECT data FROM Result ORDER BY id LIMIT 1")
                                      : QStringLiteral("SELECT fio FROM Result ORDER BY id LIMIT 1");
        QCOMPARE(column(admin.program.database, sql), QStringList{stored});
    }

    // Once the area has closed, by a change of the main tab or after the idle
    // time, what is still open of it stores nothing.
    void closedAreaStoresNothing_data()
    {
        // Two things can still be open, the title dialog and a cell of the register, and two
        // events close the area. The four rows are their combinations.
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("idle");
        QTest::newRow("title dialog, main tab left") << QStringLiteral("title") << false;
        QTest::newRow("title dialog, idle") << QStringLiteral("title") << true;
        QTest::newRow("register cell, main tab left") << QStringLiteral("cell") << false;
        QTest::newRow("register cell, idle") << QStringLiteral("cell") << true;
    }

    // Brings the area into a state with unfinished work, closes it and then tries to finish the
    // work all the same. Hiding the controls is not enough: the handlers behind them must refuse
    // too.
    void closedAreaStoresNothing()
    {
        QFETCH(QString, what);
        QFETCH(bool, idle);
        Admin admin;
        admin.extraSql << QStringLiteral("INSERT INTO Result (fio, data) VALUES ('Асан', '2024-01-01')");
        // The idle time of 0.002 minutes is 0.12 seconds. It is written after Admin has redirected
        // the settings files and before the program starts.
        if (idle)
            QVERIFY(Settings::setAdminIdleMinutes(0.002, Settings::Scope::User));
        QVERIFY(admin.start());
        admin.logIn();
        QVERIFY(admin.isOpen());
        auto *grid = named<DBGrid>("DBGrid3");
        if (what == QLatin1String("title")) {
            const QString chosen = writeOutside(QStringLiteral("tst_admin_late.htm"), "late");
            OpenDialog::setHook([&](const QString &) { return std::optional<QString>(chosen); });
            click("Button6");
            click("Button8");
            QVERIFY(Form5->isVisible());
            typeInto(inForm5<QLineEdit>("Edit2"), QStringLiteral("Поздно"));
        } else {
            // The cell is made current without opening its editor yet; the attempt to edit comes
            // after the area has closed.
            clickTab("PageControl2", 4);
            grid->setFocus();
            grid->setCurrentIndex(grid->model()->index(0, 1));
        }
        if (idle) {
            // The close comes from a timer, so the test runs the event loop and looks repeatedly,
            // for five seconds at most.
            QTRY_VERIFY_WITH_TIMEOUT(!admin.isOpen(), 5000);
        } else {
            clickTab("PageControl1", 0);
            clickTab("PageControl1", 4);
        }
        QVERIFY(!admin.isOpen());
        QVERIFY(named<QLineEdit>("Edit2")->isVisible()); // the password row
        if (what == QLatin1String("title")) {
            QVERIFY(!Form5->isVisible());
            // click() works on a hidden button, where a mouse click would have no place to land.
            // It reaches the handler directly, with a title and a chosen file still there.
            inForm5<QPushButton>("Button5")->click();
            QCOMPARE(column(admin.program.database, QStringLiteral("SELECT count(*) FROM Teoria")),
                     QStringList{QStringLiteral("2")});
            // The copy into the program folder must not happen either, not just the row in the
            // table.
            QVERIFY(!QFile::exists(m_program + QStringLiteral("Glava/tst_admin_late.htm")));
        } else {
            const QModelIndex index = grid->model()->index(0, 1);
            grid->edit(index);
            // Whether the view still opens an editor is left open here. If it does, typing and
            // Enter are tried too; the stored name is what counts.
            if (auto *editor = grid->viewport()->findChild<QLineEdit *>()) {
                typeInto(editor, QStringLiteral("Жоқ"));
                QTest::keyClick(editor, Qt::Key_Return);
            }
            // Forces out whatever change might still be pending, so that the comparison doesn't
            // pass merely because a write was yet to come.
            DataModule2->tblResult->writePending();
            QCOMPARE(column(admin.program.database, QStringLiteral("SELECT fio FROM Result")),
                     QStringList{QStringLiteral("Асан")});
        }
    }

    // The keys move the highlight and the preview together; "Удалить" acts
    // on what is shown, and on nothing once a new file was chosen.
    void deleteActsOnWhatIsShown()
    {
        // Moves with the keyboard, chooses a new file and deletes, to show that the delete button
        // follows the preview through each change.
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        auto *tree = named<TopicTree>("TreeView4");
        clickNode(tree, 0);
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key_Down);
        // Down from node 0 leads to node 1, and the document of node 1 has to be in the viewer
        // without a click.
        QCOMPARE(tree->selectedText(), tree->nodeText(1));
        QCOMPARE(QFileInfo(named<DocumentViewer>("WebBrowser3")->url().toLocalFile()).canonicalFilePath(),
                 QFileInfo(m_program + QStringLiteral("Glava/tst_admin_a1.htm")).canonicalFilePath());

        const QString chosen = writeOutside(QStringLiteral("tst_admin_other.htm"), "other");
        OpenDialog::setHook([&](const QString &) { return std::optional<QString>(chosen); });
        click("Button6");
        // The viewer now shows the new file, which has no row yet, so there is nothing for the
        // delete button to act on.
        QVERIFY(!enabled("Button7"));
        // Clicking the entry brings its document back and makes it the one to delete. "Тема 1"
        // goes, so "Тема 10" remains.
        clickNode(tree, 1);
        QVERIFY(enabled("Button7"));
        click("Button7");
        QCOMPARE(column(admin.program.database, QStringLiteral("SELECT glava FROM Teoria")),
                 QStringList{QStringLiteral("Тема 10")});
    }

    // A row the database refuses leaves no copy of its document behind.
    void aRefusedEntryTakesItsCopyAway()
    {
        // The document is copied and the row written in one action, and here the second part
        // fails. The copy then has to be taken back, or the folder would gather files that no
        // entry names.
        Admin admin;
        QVERIFY(admin.start());
        // Set up after start, because start itself inserts rows into Teoria and would be refused.
        admin.program.database.refuseWrites(QStringLiteral("no_new"), QStringLiteral("INSERT"),
                                            QStringLiteral("Teoria"), QStringLiteral("locked"));
        admin.logIn();
        const QString chosen = writeOutside(QStringLiteral("tst_admin_refused.htm"), "refused");
        // Noted in advance, so that cleanup also removes the copy when the check for its absence
        // fails.
        m_placed << QStringLiteral("Glava/tst_admin_refused.htm");
        addWithFile(chosen, QStringLiteral("Отказ"));
        QCOMPARE(admin.program.messages.errors(), 1);
        QVERIFY(!QFile::exists(m_program + QStringLiteral("Glava/tst_admin_refused.htm")));
        QVERIFY(Form5->isVisible()); // the title stays to try again
    }

private:
    // Creates a file in a temporary folder away from the program's own and returns its path. A
    // second call with the same name replaces the contents. On failure the path is empty, which
    // the tests then meet as a missing file.
    QString writeOutside(const QString &name, const QByteArray &contents)
    {
        const QString path = QDir(m_outside.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(contents);
        // The file is closed as f goes out of scope, so the contents are on disk when the caller
        // receives the path.
        return path;
    }

    // Runs the whole addition from the choice of the file to the confirmed title. The area must be
    // open and the wanted tab on show. It checks no outcome itself, so the same steps serve
    // successful and refused additions.
    void addWithFile(const QString &path, const QString &title)
    {
        // The path is captured by value, because the hook stays installed after this function has
        // returned.
        OpenDialog::setHook([path](const QString &) { return std::optional<QString>(path); });
        click("Button6");
        click("Button8");
        typeInto(inForm5<QLineEdit>("Edit2"), title);
        QTest::mouseClick(inForm5<QPushButton>("Button5"), Qt::LeftButton);
    }

    // Relative paths are appended to it directly, so it has to end with a separator.
    QString m_program;
    // Its folder is deleted together with the test object, so files written there need no entry in
    // m_placed.
    QTemporaryDir m_outside;
    // The file names must match those in the rows that Admin::start inserts. The assignments lie
    // in Glava/ and the text in Glava/Text/.
    const QStringList m_documents{QStringLiteral("Glava/tst_admin_a1.htm"), QStringLiteral("Glava/tst_admin_a10.htm"),
                                  QStringLiteral("Glava/Text/tst_admin_t1.htm")};
    // Copies that the program makes during a test, relative to m_program. They would otherwise
    // stand in the way of a later run that adds the same name.
    QStringList m_placed;
};

// Written out in place of Qt's ready-made test main, because prepareApplication has to run before
// the QApplication exists.
int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestAdmin test;
    // The arguments are passed on, which lets the child process be limited to one test. The result
    // is the exit code that the parent process examines.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_admin.moc"
