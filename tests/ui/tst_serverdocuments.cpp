// The course's documents on a classroom server: the table that holds them,
// the teacher's added document stored with its entry, and each computer's
// copy, brought up to date at start and on the server's word.
#include "admin_tab.h"
#include "app/startup.h"
#include "content/documentcache.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/connection.h"
#include "data/course.h"
#include "data/errors.h"
#include "data/serveraddress.h"
#include "data/serverdocuments.h"
#include "data/unit2.h"
#include "ui/controls/opendialog.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit6.h"
#include "ui/main/unit1.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace AdminTab;

namespace {

// Missing parent folders are made first, and an existing file is replaced, since WriteOnly
// truncates it. The content reaches the disk when the QFile closes at the end of the function. A
// failed QVERIFY leaves only this helper: the test is marked as failed but its next lines still
// run.
void writeFile(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// A file that can't be opened gives a marker instead of empty bytes, so a missing document never
// compares equal to an empty one. It records no failure itself, so a waiting QTRY_COMPARE can call
// it until the file appears.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Bytes no text encoding would keep: every value, zeros included.
QByteArray picture()
{
    QByteArray bytes;
    // 3000 is 11 * 256 + 184, so each byte value comes at least 11 times, and the values 0 to 183
    // once more.
    for (int i = 0; i < 3000; ++i)
        bytes.append(char(i % 256));
    return bytes;
}

// path -> content, as the table holds it.
QMap<QString, QByteArray> stored(TestDatabase &db)
{
    QSqlQuery q(db.db());
    QMap<QString, QByteArray> rows;
    // A failed query comes back as a row of its own instead of an empty map; otherwise a test that
    // expects an empty table would pass on an error.
    if (!q.exec(QStringLiteral("SELECT path, content, sha256 FROM document")))
        return {{QStringLiteral("<failed>"), q.lastError().text().toUtf8()}};
    while (q.next()) {
        rows.insert(q.value(0).toString(), q.value(1).toByteArray());
        // The hash in the table is compared with the one the program computes from the same bytes.
        // putOnServer sends no hash, so for its rows this checks what the server side fills in. On
        // a mismatch the second insert overwrites the content under the same path, and the
        // comparison with the expected documents then fails there.
        if (q.value(2).toString() != ServerDocuments::sha256(q.value(1).toByteArray()))
            rows.insert(q.value(0).toString(), "<wrong sha256>");
    }
    return rows;
}

// Adds the document or, when the path is already in the table, replaces its content, so tests use
// one call for a new document and for a changed one.
void putOnServer(TestDatabase &db, const QString &path, const QByteArray &content)
{
    db.exec(QStringLiteral("INSERT INTO document (path, content) VALUES (?, ?) ON CONFLICT (path) DO UPDATE SET "
                           "content = excluded.content"),
            {path, content});
}

// Paths first, then each content by its path: a picture's bytes would drown the message.
bool sameDocuments(const QMap<QString, QByteArray> &actual, const QMap<QString, QByteArray> &expected)
{
    // QMap keeps its keys sorted, so both key lists have the same order whatever order the rows or
    // files were read in.
    if (actual.keys() != expected.keys()) {
        qWarning("paths: %s, expected %s", qPrintable(actual.keys().join(u',')), qPrintable(expected.keys().join(u',')));
        return false;
    }
    // Both maps have the same keys by now, so walking one of them covers both. The warning gives
    // sizes only: two contents of equal length that differ show the same number twice.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (actual.value(it.key()) != it.value()) {
            qWarning("%s: %d bytes, expected %d", qPrintable(it.key()), int(actual.value(it.key()).size()),
                     int(it.value().size()));
            return false;
        }
    return true;
}

// The files of a copy, by their paths below its Glava/.
QMap<QString, QByteArray> cached(const QString &base)
{
    const QString documents = base + QStringLiteral("/Glava/");
    QMap<QString, QByteArray> files;
    // Hidden and system files are listed too, so a leftover of that kind in the copy makes the
    // comparison with the table fail. Linked folders are not entered, as FollowSymlinks is not
    // set.
    QDirIterator it(documents, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(documents.size()), readFile(path));
    }
    return files;
}

// The upload within a transaction of its own, as the setup command runs it.
void upload(TestDatabase &db, const QString &folder)
{
    // QSqlDatabase is a handle on the shared connection, so the transaction begun here is the one
    // ServerDocuments::upload writes in.
    QSqlDatabase c = db.db();
    QVERIFY(c.transaction());
    try {
        ServerDocuments::upload(c, folder);
    } catch (...) {
        // Whatever was written before the exception is undone, and the exception goes on to the
        // caller: uploadRefuses needs both, the EngineError to read its message and an empty table
        // after it.
        c.rollback();
        throw;
    }
    QVERIFY(c.commit());
}

// Gives -1 for a title the tree doesn't show; check for it before passing the result to clickNode.
int nodeOf(TopicTree *tree, const QString &title)
{
    return int(tree->nodeTexts().indexOf(title));
}

} // namespace

// Tests make their own database and temporary folders, directly or through a fixture, so no
// documents pass from one to the next. The engine of the run decides in init() which tests apply:
// one belongs to the file, the others to PostgreSQL.
class TestServerDocuments : public QObject
{
    Q_OBJECT

    static bool onServer() { return ProgramFixture::defaultEngine() == TestDatabase::Engine::PostgreSQL; }

private slots:
    void init()
    {
        // The literal must stay equal to the slot's name. After a rename of the slot alone,
        // fileTest would be false for it: the test would be skipped on a file and run on the
        // server instead.
        const bool fileTest = QByteArray(QTest::currentTestFunction()) == "onAFileTheProgramFolderHoldsTheDocuments";
        // Equal values mean the wrong run: on the server (true) the file's test (true) is skipped,
        // and on a file (false) all the other tests (false) are.
        if (onServer() == fileTest)
            QSKIP(fileTest ? "the file's run" : "the server's documents");
    }

    // The hooks capture local variables of their test by reference, so none may outlive it. Qt
    // Test calls cleanup() also after a check has failed and left the test early, which a line at
    // the end of the test would miss.
    void cleanup() { OpenDialog::clearHook(); }

    void onAFileTheProgramFolderHoldsTheDocuments()
    {
        ProgramFixture program;
        QVERIFY(program.start());
        // Documents are read straight from the program's folder here, so the folder set aside for
        // a copy must still be empty after the start.
        QCOMPARE(DocumentCache::documentsBase(), Content::programFolder());
        QVERIFY(QDir(program.documents.path()).isEmpty());
    }

    // One rule for a path, in the program and in the server's table.
    void pathRule_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        // The literals are UTF-8, and one of the names is Cyrillic, so each goes through fromUtf8.
        auto s = [](const char *text) { return QString::fromUtf8(text); };
        QTest::newRow("assignment") << s("urok1.htm") << true;
        QTest::newRow("text") << s("Text/text1.htm") << true;
        QTest::newRow("picture of a text") << s("Text/img/tab1.png") << true;
        QTest::newRow("the guide") << s("Text/Руководство пользователя.htm") << true;
        // Only a whole part equal to ".." leads up. Here the dots are part of a longer name, so a
        // rule that merely searched for two dots would wrongly refuse it.
        QTest::newRow("dots inside a name") << s("..urok..htm") << true;
        QTest::newRow("empty") << s("") << false;
        QTest::newRow("up") << s("../urok1.htm") << false;
        // The first ".." only undoes Text/, the second one leaves the folder, so looking at the
        // start of the path alone would not catch this.
        QTest::newRow("down and up out") << s("Text/../../urok1.htm") << false;
        QTest::newRow("up at the end") << s("Text/..") << false;
        QTest::newRow("dot") << s("./urok1.htm") << false;
        QTest::newRow("absolute") << s("/etc/passwd") << false;
        QTest::newRow("drive") << s("C:/Windows/win.ini") << false;
        // Without a slash after the colon, Windows takes such a path from the current folder of
        // that drive, so it is not relative to the documents either.
        QTest::newRow("drive-relative") << s("c:urok1.htm") << false;
        QTest::newRow("backslash up") << s("..\\..\\etc\\passwd") << false;
        QTest::newRow("backslash inside a name") << s("Text\\text1.htm") << false;
        QTest::newRow("empty part") << s("Text//text1.htm") << false;
        QTest::newRow("folder only") << s("Text/") << false;
        QTest::newRow("line break") << s("urok\n1.htm") << false;
    }

    // Each row is put to the program's check and to the table's constraint with the same expected
    // answer, so a change to one of the two rules alone fails here.
    void pathRule()
    {
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QCOMPARE(ServerDocuments::isValidPath(path), valid);
        TestDatabase db(TestDatabase::Engine::PostgreSQL);
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("INSERT INTO document (path, content) VALUES (?, 'x')"));
        q.addBindValue(path);
        QCOMPARE(q.exec(), valid);
        // The insert must fail by this very constraint; a refusal for some other reason, such as a
        // missing right, would otherwise look like the path rule at work.
        if (!valid)
            QVERIFY2(q.lastError().databaseText().contains(QStringLiteral("document_path_inside")),
                     qPrintable(q.lastError().text()));
    }

    // The computers read the documents; only the teacher changes them.
    void rights()
    {
        TestDatabase db(TestDatabase::Engine::PostgreSQL);
        putOnServer(db, QStringLiteral("urok1.htm"), "one");
        Connection computer(QStringLiteral("computer"));
        computer.openServer(ServerAddress::parse(db.programUrl()), TestDatabase::studentPassword());
        ServerAddress asTeacher = ServerAddress::parse(db.programUrl());
        asTeacher.user = db.teacherLogin();
        Connection teacher(QStringLiteral("teacher"));
        teacher.openServer(asTeacher, TestDatabase::teacherPassword());
        // The order matters: the insert adds urok2.htm and the delete takes it away again, so
        // after the teacher's three statements only urok1.htm is left, with its changed content.
        const QStringList changes{
            QStringLiteral("INSERT INTO document (path, content) VALUES ('urok2.htm', 'two')"),
            QStringLiteral("UPDATE document SET content = 'changed' WHERE path = 'urok1.htm'"),
            QStringLiteral("DELETE FROM document WHERE path = 'urok2.htm'"),
        };
        QCOMPARE(ServerDocuments::list(computer.database()).size(), 1);
        QCOMPARE(ServerDocuments::Reader(computer.database()).read(QStringLiteral("urok1.htm"))->content, QByteArray("one"));
        // The computer tries each statement before the teacher does. That the teacher's try then
        // succeeds shows the statement itself is valid, so the refusal was about who sent it.
        for (const QString &sql : changes) {
            QSqlQuery byComputer(computer.database());
            QVERIFY2(!byComputer.exec(sql), qPrintable(sql));
            // The code is compared as well, so that a syntax error or a broken constraint doesn't
            // count as a missing right.
            QVERIFY2(byComputer.lastError().nativeErrorCode() == u"42501", qPrintable(byComputer.lastError().text()));
            QSqlQuery byTeacher(teacher.database());
            QVERIFY2(byTeacher.exec(sql), qPrintable(byTeacher.lastError().text()));
        }
        QVERIFY(sameDocuments(stored(db), {{QStringLiteral("urok1.htm"), "changed"}}));
    }

    // Everything below the folder, pictures byte for byte, links that stay
    // inside followed; a document already there takes the folder's content,
    // one the folder lacks stays.
    void uploadPutsTheFolderInTheTable()
    {
        TestDatabase db(TestDatabase::Engine::PostgreSQL);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Glava"));
        writeFile(folder + QStringLiteral("/urok1.htm"), "урок 1");
        writeFile(folder + QStringLiteral("/Text/text1.htm"), "мәтін 1");
        writeFile(folder + QStringLiteral("/Text/img/tab1.png"), picture());
        QVERIFY(QFile::link(QStringLiteral("../urok1.htm"), folder + QStringLiteral("/Text/same.htm")));
        QVERIFY(QFile::link(QStringLiteral("img"), folder + QStringLiteral("/Text/pictures")));
        // From Text/img/ this leads back to Text/, a circle. Following it would never end, so the
        // expected map has no path below Text/img/up.
        QVERIFY(QFile::link(QStringLiteral(".."), folder + QStringLiteral("/Text/img/up")));
        // The documents folder itself reached through a link, as an installed program's is.
        const QString linked = dir.filePath(QStringLiteral("linked"));
        // Links inside resolve to paths below Glava, while the upload is given the path of this
        // link. Deciding what lies inside therefore has to work on the resolved folder, or the
        // links above would count as leading out.
        QVERIFY(QFile::link(folder, linked));
        // Two rows put in beforehand, one the folder also has and one it lacks; the first is to be
        // overwritten, the second left alone.
        putOnServer(db, QStringLiteral("urok1.htm"), "old");
        putOnServer(db, QStringLiteral("teachers.htm"), "added by the teacher");

        upload(db, linked);
        const QMap<QString, QByteArray> expected{
            {QStringLiteral("urok1.htm"), "урок 1"},
            {QStringLiteral("Text/text1.htm"), "мәтін 1"},
            {QStringLiteral("Text/img/tab1.png"), picture()},
            {QStringLiteral("Text/same.htm"), "урок 1"},
            {QStringLiteral("Text/pictures/tab1.png"), picture()},
            {QStringLiteral("teachers.htm"), "added by the teacher"},
        };
        QVERIFY(sameDocuments(stored(db), expected));
    }

    void uploadOfTheSampleCourse()
    {
        TestDatabase db(TestDatabase::Engine::PostgreSQL);
        const QString folder = QStringLiteral(PRAKTIKA_ASSETS_DIR "/Glava");
        upload(db, folder);
        QMap<QString, QByteArray> expected;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // This folder path has no slash at its end, so one more character is cut off than its
            // length.
            expected.insert(path.mid(folder.size() + 1), readFile(path));
        }
        // Guards against an empty comparison: with the sample folder missing, both maps would be
        // empty and the last check would pass without testing anything.
        QVERIFY(expected.contains(QStringLiteral("Text/") + Content::guideFileName()));
        QVERIFY(expected.size() > 10);
        QVERIFY(sameDocuments(stored(db), expected));
    }

    // What the table may not hold stops the whole upload, naming the file.
    void uploadRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        // Used twice: as the place where the offending file is made, and as the text the error
        // message has to contain.
        QTest::addColumn<QString>("named");
        QTest::newRow("a link out of the folder") << QStringLiteral("link out") << QStringLiteral("Text/passwd.htm");
        QTest::newRow("a link to a folder outside") << QStringLiteral("folder out") << QStringLiteral("Text/etc");
        QTest::newRow("a link that leads nowhere") << QStringLiteral("broken") << QStringLiteral("Text/gone.htm");
        // On Unix a backslash is an ordinary character, so this is one file lying directly in the
        // folder, though its name would read as a way up on Windows.
        QTest::newRow("a backslash in a name") << QStringLiteral("backslash") << QStringLiteral("..\\..\\x.htm");
        QTest::newRow("a pipe") << QStringLiteral("pipe") << QStringLiteral("Text/pipe");
    }

    void uploadRefuses()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        TestDatabase db(TestDatabase::Engine::PostgreSQL);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Glava"));
        writeFile(folder + QStringLiteral("/urok1.htm"), "урок 1");
        // The file stands next to Glava/. From Glava/Text/ the link's ../../secret.htm goes up to
        // Glava/, then to the temporary folder, and so reaches it. The link leads to a real file
        // and can only be refused for where that file lies.
        writeFile(dir.filePath(QStringLiteral("secret.htm")), "secret");
        // Neither QFile::link nor mkfifo makes missing folders, so Text/ has to exist before the
        // entries below are made in it.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Text")));
        const QString at = folder + u'/' + named;
        if (kind == u"link out")
            QVERIFY(QFile::link(QStringLiteral("../../secret.htm"), at));
        else if (kind == u"folder out")
            QVERIFY(QFile::link(dir.path(), at));
        else if (kind == u"broken")
            QVERIFY(QFile::link(QStringLiteral("nowhere.htm"), at));
        else if (kind == u"backslash")
            writeFile(at, "x");
#ifdef Q_OS_UNIX
        else if (kind == u"pipe")
            QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
#endif
        // Reading a pipe nobody writes to would block, so an upload that opened it before looking
        // at its kind would hang here instead of reaching the catch. Only EngineError is caught;
        // any other exception fails the test.
        try {
            upload(db, folder);
            QFAIL("uploaded");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
        // urok1.htm is a proper document and still must not be there: one refused entry undoes the
        // whole upload.
        QVERIFY(stored(db).isEmpty());
    }

    // The teacher adds a document on one computer; a student's computer,
    // with a copy of its own, shows it at its next start.
    void aDocumentAddedByTheTeacherShowsOnAnotherComputer_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("path");
        QTest::newRow("assignment") << 0 << QStringLiteral("urok17.htm");
        QTest::newRow("text") << 1 << QStringLiteral("Text/urok17.htm");
    }

    // The two rows differ in tab, table and title column. Tab 0 stores its entry in Teoria with
    // the title in glava, tab 1 in the table Glava with the title in tema.
    void aDocumentAddedByTheTeacherShowsOnAnotherComputer()
    {
        QFETCH(int, tab);
        QFETCH(QString, path);
        QTemporaryDir outside;
        const QString chosen = outside.filePath(QStringLiteral("urok17.htm"));
        writeFile(chosen, "<html><body>Сабақ 17</body></html>");
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        QVERIFY(admin.isOpen());
        if (tab)
            clickTab("PageControl2", tab);
        // Answers the file dialog in the user's place, so it has to be set before the clicks that
        // lead to it.
        OpenDialog::setHook([&](const QString &) { return std::optional<QString>(chosen); });
        click("Button6");
        click("Button8");
        typeInto(inForm5<QLineEdit>("Edit2"), QStringLiteral("Сабақ 17"));
        QTest::mouseClick(inForm5<QPushButton>("Button5"), Qt::LeftButton);
        // Comparing the texts with an empty list, not just their number, prints the messages when
        // the check fails.
        QCOMPARE(admin.program.messages.texts(), QStringList());
        QVERIFY(!Form5->isVisible());

        TestDatabase &db = admin.program.database;
        const QString table = tab ? QStringLiteral("Glava") : QStringLiteral("Teoria");
        const QString title = tab ? QStringLiteral("tema") : QStringLiteral("glava");
        // The entry holds the bare file name on both tabs, while the document's path carries the
        // folder: for a text, file is urok17.htm and path is Text/urok17.htm.
        QCOMPARE(column(db, QStringLiteral("SELECT file FROM %1 WHERE %2 = 'Сабақ 17'").arg(table, title)),
                 QStringList{QStringLiteral("urok17.htm")});
        QVERIFY(sameDocuments(stored(db), {{path, readFile(chosen)}}));
        // The teacher's own copy has it at once.
        QCOMPARE(readFile(admin.program.documents.filePath(QStringLiteral("Glava/") + path)), readFile(chosen));
        // On a server the program's own folder is no place for documents; the new one may be only
        // in the table and in the copy.
        QVERIFY(!QFile::exists(Content::programFolder() + QStringLiteral("Glava/") + path));

        // The student's computer: another copy, empty until it starts.
        QTemporaryDir student;
        // The folder is switched before the second start, so that start has to fill the empty copy
        // from the same database the teacher wrote to.
        DocumentCache::useFolderForTests(student.path());
        QVERIFY(admin.program.start());
        if (tab)
            clickTab("PageControl1", 1);
        auto *tree = named<TopicTree>(tab ? "TreeView2" : "TreeView1");
        const int node = nodeOf(tree, QStringLiteral("Сабақ 17"));
        QVERIFY(node >= 0);
        clickNode(tree, node);
        auto *viewer = named<DocumentViewer>(tab ? "WebBrowser2" : "WebBrowser1");
        QCOMPARE(viewer->problem(), QString());
        // The address must lie in the student's folder; the teacher's copy has the same bytes, so
        // comparing content alone would not tell them apart.
        QCOMPARE(viewer->url().toLocalFile(), student.filePath(QStringLiteral("Glava/") + path));
        QCOMPARE(readFile(viewer->url().toLocalFile()), readFile(chosen));
        QCOMPARE(admin.program.messages.texts(), QStringList());
    }

    // An entry never stands without its document, nor a document without
    // its entry; a different document of the same name is never replaced.
    void theDocumentAndItsEntryGoTogether()
    {
        QTemporaryDir outside;
        const QString chosen = outside.filePath(QStringLiteral("urok18.htm"));
        writeFile(chosen, "новый");
        Admin admin;
        QVERIFY(admin.start());
        admin.logIn();
        TestDatabase &db = admin.program.database;
        // chosen is captured by reference and keeps its path throughout; what changes between the
        // calls is the content of the file, which is rewritten before the third one.
        auto add = [&](const QString &title) {
            OpenDialog::setHook([&](const QString &) { return std::optional<QString>(chosen); });
            click("Button6");
            click("Button8");
            typeInto(inForm5<QLineEdit>("Edit2"), title);
            QTest::mouseClick(inForm5<QPushButton>("Button5"), Qt::LeftButton);
        };

        // The database itself refuses the entry, while nothing stands in the way of the document.
        // If the two were written separately, the document would be left behind, and the check for
        // an empty table would find it.
        db.refuseWrites(QStringLiteral("no_entries"), QStringLiteral("INSERT"), QStringLiteral("Teoria"),
                        QStringLiteral("no entries today"));
        add(QStringLiteral("Не сохранится"));
        QCOMPARE(admin.program.messages.errors(), 1);
        QVERIFY(Form5->isVisible());
        QVERIFY(stored(db).isEmpty());
        QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM Teoria")), QStringList{QStringLiteral("2")});
        // The refusal has to be lifted before the later additions; otherwise they would fail for
        // this reason and not for the one under test.
        db.allowWrites(QStringLiteral("no_entries"), QStringLiteral("Teoria"));

        admin.program.messages.clear();
        // After a refusal the dialog stays open with what was typed, so it is closed here before
        // add() goes through the same steps again.
        Form5->close();
        // Same path, other bytes: the server holds "другой", the chosen file "новый". The addition
        // must fail, name the file and leave the server's content and the two entries as they
        // were.
        putOnServer(db, QStringLiteral("urok18.htm"), "другой");
        add(QStringLiteral("Другой"));
        QCOMPARE(admin.program.messages.errors(), 1);
        QVERIFY2(admin.program.messages.texts().constFirst().contains(QStringLiteral("urok18.htm")),
                 qPrintable(admin.program.messages.texts().constFirst()));
        QCOMPARE(stored(db).value(QStringLiteral("urok18.htm")), QByteArray("другой"));
        QCOMPARE(column(db, QStringLiteral("SELECT count(*) FROM Teoria")), QStringList{QStringLiteral("2")});

        // The same document the server holds already is simply used.
        admin.program.messages.clear();
        Form5->close();
        // Now the chosen file has the very bytes the server holds, so the name no longer
        // conflicts: the entry is written and the table still has one document.
        writeFile(chosen, "другой");
        add(QStringLiteral("Тот же"));
        QCOMPARE(admin.program.messages.texts(), QStringList());
        QCOMPARE(column(db, QStringLiteral("SELECT file FROM Teoria WHERE glava = 'Тот же'")),
                 QStringList{QStringLiteral("urok18.htm")});
        QCOMPARE(stored(db).size(), 1);
    }

    // The server's documents in an empty copy at start: the lessons, the
    // texts' pictures and the guide, all shown from the copy.
    void aStartWithAnEmptyCopy()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        TestDatabase &db = program.database;
        {
            QSqlDatabase c = db.db();
            // Course::loadInTransaction is called inside a transaction the caller opens and
            // commits, so the course must be committed here before the program starts and reads
            // it.
            QVERIFY(c.transaction());
            Course::loadInTransaction(c, QStringLiteral(PRAKTIKA_ASSETS_DIR "/course"));
            QVERIFY(c.commit());
        }
        upload(db, QStringLiteral(PRAKTIKA_ASSETS_DIR "/Glava"));
        // Makes sure that whatever is in the copy later came from the start.
        QVERIFY(cached(program.documents.path()).isEmpty());
        QVERIFY(program.start());
        QCOMPARE(program.messages.texts(), QStringList());
        QVERIFY(sameDocuments(cached(program.documents.path()), stored(db)));

        auto *tree = named<TopicTree>("TreeView1");
        QVERIFY(tree->nodeCount() > 0);
        clickNode(tree, 0);
        auto *viewer = named<DocumentViewer>("WebBrowser1");
        QCOMPARE(viewer->problem(), QString());
        QVERIFY2(viewer->url().toLocalFile().startsWith(program.documents.path() + QStringLiteral("/Glava/")),
                 qPrintable(viewer->url().toLocalFile()));

        click("Button14"); // the guide
        QCOMPARE(Form6->viewer()->url().toLocalFile(),
                 program.documents.filePath(QStringLiteral("Glava/Text/") + Content::guideFileName()));
        QCOMPARE(Form6->viewer()->problem(), QString());
        Form6->close();
    }

    // After the server's word only what changed is read again: a changed
    // document, a new one, and a copy spoilt on this computer; a document
    // the server no longer holds goes.
    void onlyWhatChangedIsReadAgain()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        TestDatabase &db = program.database;
        // The tree needs one entry, so that there is a node to click and a document to show before
        // and after the change.
        db.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (1, 'urok1.htm', 'Сабақ 1')"));
        const QStringList kept{QStringLiteral("urok2.htm"), QStringLiteral("Text/img/tab1.png")};
        putOnServer(db, QStringLiteral("urok1.htm"), "бірінші");
        putOnServer(db, QStringLiteral("urok2.htm"), "екінші");
        putOnServer(db, QStringLiteral("urok3.htm"), "үшінші");
        putOnServer(db, QStringLiteral("Text/img/tab1.png"), picture());
        putOnServer(db, QStringLiteral("Text/old/gone.htm"), "ескі");
        QVERIFY(program.start());
        const QString base = program.documents.path();
        QVERIFY(sameDocuments(cached(base), stored(db)));
        // Shown once in its old form, so that the later click on the same node proves the viewer
        // doesn't stay with what it had.
        clickNode(named<TopicTree>("TreeView1"), 0);

        // Marked old: a copy written again would lose the mark.
        const QDateTime old(QDate(2020, 1, 1), QTime(12, 0));
        for (const QString &path : cached(base).keys()) {
            // ReadWrite opens the file without truncating it, and setFileTime needs an open file.
            // So only the date changes and the content still matches the server's.
            QFile file(base + QStringLiteral("/Glava/") + path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        putOnServer(db, QStringLiteral("urok1.htm"), "бірінші, жаңа");
        putOnServer(db, QStringLiteral("Text/new.htm"), "жаңа мәтін");
        db.exec(QStringLiteral("DELETE FROM document WHERE path = 'Text/old/gone.htm'"));
        // The first 6 of the 12 bytes of "үшінші". The server's row is unchanged, so the sync
        // finds this only by looking at the file in the copy, not by remembering what it fetched
        // before.
        writeFile(base + QStringLiteral("/Glava/urok3.htm"), "үші"); // half a document

        // Called directly instead of waiting for the notification, because the result lists what
        // was fetched and removed.
        const DocumentCache::SyncResult synced = DocumentCache::syncDocuments();
        QCOMPARE(synced.problem, QString());
        // The lists are compared in order, and the paths come sorted by character code: the
        // capital T of Text/new.htm goes before the small u.
        QCOMPARE(synced.downloaded, (QStringList{QStringLiteral("Text/new.htm"), QStringLiteral("urok1.htm"),
                                                 QStringLiteral("urok3.htm")}));
        QCOMPARE(synced.removed, QStringList{QStringLiteral("Text/old/gone.htm")});
        QVERIFY(sameDocuments(cached(base), stored(db)));
        // Removing its last document takes the folder Text/old along, while Text/ stays, as it
        // still holds new.htm and img/.
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/Glava/Text/old")));
        for (const QString &path : kept)
            QCOMPARE(QFileInfo(base + QStringLiteral("/Glava/") + path).lastModified(), old);

        // The changed document is what the student sees now.
        clickNode(named<TopicTree>("TreeView1"), 0);
        QCOMPARE(readFile(named<DocumentViewer>("WebBrowser1")->url().toLocalFile()), QByteArray("бірінші, жаңа"));

        // With nothing changed since, a second run must do nothing, which also shows that the
        // first one left the copy fully in step.
        const DocumentCache::SyncResult again = DocumentCache::syncDocuments();
        QVERIFY(again.downloaded.isEmpty() && again.removed.isEmpty() && again.problem.isEmpty());
    }

    // Another computer's change reaches a running program through the
    // server's notification, without a new start.
    void theServersWordBringsTheCopyUpToDate()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        TestDatabase &db = program.database;
        putOnServer(db, QStringLiteral("urok1.htm"), "бірінші");
        QVERIFY(program.start());
        const QString copy = program.documents.filePath(QStringLiteral("Glava/urok1.htm"));
        QCOMPARE(readFile(copy), QByteArray("бірінші"));
        putOnServer(db, QStringLiteral("urok1.htm"), "бірінші, жаңа");
        putOnServer(db, QStringLiteral("Text/text1.htm"), "мәтін");
        // QTRY_COMPARE runs the event loop between its tries, which lets the notification be
        // handled; the test makes no sync call of its own. For the new text the first tries may
        // read the "<unreadable>" marker until the file is there.
        QTRY_COMPARE(readFile(copy), QByteArray("бірінші, жаңа"));
        QTRY_COMPARE(readFile(program.documents.filePath(QStringLiteral("Glava/Text/text1.htm"))), QByteArray("мәтін"));
        QCOMPARE(program.messages.texts(), QStringList());
    }

    // A row whose path would leave the copy, by its own ".." or through a
    // link in the copy, is never written; start-up says so, and the other
    // documents come all the same.
    void aPathThatWouldLeaveTheCopyIsNeverWritten()
    {
        ProgramFixture program(TestDatabase::Engine::PostgreSQL);
        TestDatabase &db = program.database;
        QTemporaryDir outside;
        const QString base = program.documents.path();
        // As a server made past the program could hold them.
        QSqlQuery alter(db.db());
        // With the constraint in place the rows below could not be inserted at all, so it is
        // dropped in this test's own database. What is tested is the program's check alone.
        QVERIFY2(alter.exec(QStringLiteral("ALTER TABLE document DROP CONSTRAINT document_path_inside")),
                 qPrintable(alter.lastError().text()));
        const QString absolute = outside.filePath(QStringLiteral("absolute.htm"));
        const QStringList refused{
            QStringLiteral("../escaped.htm"),
            QStringLiteral("Text/../../escaped2.htm"),
            QStringLiteral("..\\..\\escaped3.htm"),
            absolute,
            QStringLiteral("Text/linked.htm"),
        };
        for (const QString &path : refused)
            putOnServer(db, path, "вне папки");
        putOnServer(db, QStringLiteral("urok1.htm"), "бірінші");
        // The copy's Text/ made a link out of it.
        QVERIFY(QDir().mkpath(base + QStringLiteral("/Glava")));
        // This makes Text/linked.htm a special case: the path is valid by its text, and only
        // looking at the folder on disk shows that it would be written outside.
        QVERIFY(QFile::link(outside.path(), base + QStringLiteral("/Glava/Text")));

        QVERIFY(program.start());
        // One message for all five paths, not one for each, and start() succeeds in spite of it.
        QCOMPARE(program.messages.shown.size(), 1);
        const QString said = program.messages.texts().constFirst();
        for (const QString &path : refused)
            QVERIFY2(said.contains(path), qPrintable(said));
        // Covers the absolute path and the one through the link, which both end in this folder.
        // The next two checks cover the ".." paths: from Glava/, ../escaped.htm would land
        // directly in the copy's base folder.
        QVERIFY(QDir(outside.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/escaped.htm")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/escaped2.htm")));
        QCOMPARE(readFile(base + QStringLiteral("/Glava/urok1.htm")), QByteArray("бірінші"));
        // Nothing outside is removed either: the link stays, the folder it names untouched.
        QVERIFY(QFileInfo(base + QStringLiteral("/Glava/Text")).isSymLink());

        const DocumentCache::SyncResult again = DocumentCache::syncDocuments();
        // The refused rows are reported again at each sync, as they are still in the table, while
        // urok1.htm is already in the copy and isn't fetched again.
        QCOMPARE(again.refused.size(), refused.size());
        QVERIFY(again.downloaded.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    // Called before the QApplication is constructed; keep this order.
    prepareApplication();
    QApplication app(argc, argv);
    TestServerDocuments test;
    return runOnBothEngines(&test, argc, argv);
}
#include "tst_serverdocuments.moc"
