// Where documents are found: the program folder and the composed paths.
#include "content/documents.h"
#include "data/errors.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <iostream>

namespace {

// Shared by the test that starts this program again and by main(), which answers it. Both have to
// use the same text.
const char *const PrintFolderArgument = "--print-program-folder";

// Creates a small document together with the folders above it. A failed QVERIFY2 returns only from
// this function: the test is marked as failed, but the caller goes on with its next line.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("<html><body>x</body></html>");
}

} // namespace

// One temporary program folder is shared by all tests and filled once in initTestCase(). Tests
// that need an untouched place make their own temporary folder.
class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before any other slot or data function, so the files are there for all of
    // them. Names such as urok4.htm and Urok4.htm differ only in letter case, which takes a file
    // system that tells them apart.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // The closing slash is part of the value, because the paths are composed by joining
        // strings with nothing in between.
        m_program = m_folder.path() + u'/';
        const QStringList files = {
            QStringLiteral("Glava/urok1.htm"),
            QStringLiteral("Glava/Sabaq/urok2.htm"),
            QStringLiteral("Glava/Urok3.htm"),
            QStringLiteral("Glava/urok4.htm"),
            QStringLiteral("Glava/Urok4.htm"),
            QStringLiteral("Glava/Мәтін.htm"),
            QStringLiteral("Glava/Text/Әліпби.htm"),
            QStringLiteral("Glava/Text/Руководство пользователя.htm"),
            QStringLiteral("Glava/both.htm"),
            QStringLiteral("Glava/BOTH.htm"),
        };
        for (const QString &f : files)
            touch(m_program + f);
    }

    // Rows give the folder, the stored file name and the path expected below the program folder.
    // Stored names may use backslashes and any letter case, while the result has to match what is
    // on disk.
    void composedPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QVariant>("file");
        QTest::addColumn<QVariant>("expected"); // relative to the program folder; null stays null

        const QString a = Content::assignmentsFolder();
        const QString t = Content::textsFolder();
        auto s = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
        QTest::newRow("assignment") << a << s("urok1.htm") << s("Glava/urok1.htm");
        QTest::newRow("text") << t << s("Әліпби.htm") << s("Glava/Text/Әліпби.htm");
        // An empty string is a value, unlike a null: the result is the folder with its closing
        // slash.
        QTest::newRow("empty file names the folder") << a << s("") << s("Glava/");
        QTest::newRow("empty file, texts folder") << t << s("") << s("Glava/Text/");
        QTest::newRow("null file gives null") << a << QVariant() << QVariant();
        // This variant has the type QString but no value. It has to be treated like the untyped
        // null in the row above.
        QTest::newRow("null of the column's type gives null") << a << QVariant(QMetaType(QMetaType::QString)) << QVariant();
        QTest::newRow("backslash reaches the subfolder") << a << s("Sabaq\\urok2.htm") << s("Glava/Sabaq/urok2.htm");
        QTest::newRow("name in another letter case") << a << s("UROK1.HTM") << s("Glava/urok1.htm");
        QTest::newRow("Cyrillic name in another letter case") << a << s("МӘТІН.htm") << s("Glava/Мәтін.htm");
        QTest::newRow("subfolder and name in another letter case") << a << s("SABAQ\\Urok2.htm") << s("Glava/Sabaq/urok2.htm");
        // Neither urok4.htm nor Urok4.htm matches exactly. A capital U sorts before a small u, so
        // Urok4.htm is taken, which keeps the choice independent of the order the folder is read
        // in.
        QTest::newRow("several in other cases: the first in sorted order") << a << s("uROK4.htm") << s("Glava/Urok4.htm");
        // BOTH.htm would come first in sorted order, so this row shows that an exact match is
        // looked for before other letter cases.
        QTest::newRow("exact name is kept beside other cases") << a << s("both.htm") << s("Glava/both.htm");
        QTest::newRow("missing file goes on unchanged") << a << s("Urok99.htm") << s("Glava/Urok99.htm");
        // With no folder to match, the letter case stays as given. The backslash is still turned
        // into a slash.
        QTest::newRow("missing subfolder goes on unchanged") << a << s("Joq\\URoK1.htm") << s("Glava/Joq/URoK1.htm");
        // The leading space is kept, so the name does not match urok1.htm and goes on as a missing
        // file.
        QTest::newRow("nothing put between the parts") << a << s(" urok1.htm") << s("Glava/ urok1.htm");
    }

    // Checks both steps: documentPath() passes a null through, and viewerPath() is where a null
    // becomes a ConversionError.
    void composedPath()
    {
        QFETCH(QString, folder);
        QFETCH(QVariant, file);
        QFETCH(QVariant, expected);
        const QVariant path = Content::documentPath(m_program, folder, file);
        if (expected.isNull()) {
            QVERIFY(path.isNull());
            QVERIFY_THROWS_EXCEPTION(ConversionError, Content::viewerPath(path));
            return;
        }
        QCOMPARE(path.toString(), m_program + expected.toString());
        QCOMPARE(Content::viewerPath(path), m_program + expected.toString());
    }

    void nullPathMessageNamesTheColumn()
    {
        try {
            Content::viewerPath(QVariant());
            QFAIL("no conversion error");
        } catch (const ConversionError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("file")), qPrintable(e.message()));
        }
    }

    // The second half uses a program folder where both subfolders and the file name differ in
    // letter case, so each part of the path has to be matched, not only the last.
    void guidePath()
    {
        QCOMPARE(Content::guidePath(m_program), m_program + QStringLiteral("Glava/Text/Руководство пользователя.htm"));
        QTemporaryDir elsewhere;
        const QString other = elsewhere.path() + u'/';
        touch(other + QStringLiteral("glava/text/РУКОВОДСТВО ПОЛЬЗОВАТЕЛЯ.HTM"));
        QCOMPARE(Content::guidePath(other), other + QStringLiteral("glava/text/РУКОВОДСТВО ПОЛЬЗОВАТЕЛЯ.HTM"));
    }

    // The path rule of the viewer: a name that, with ".." and every link
    // resolved, leaves its document folder is never shown.
    void viewerPathRule_data()
    {
        QTest::addColumn<QString>("program"); // "plain", "documents folder is a link", "program reached through a link"
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QVariant>("file");
        QTest::addColumn<Content::DocumentFault>("fault");

        // The links have to exist before the first row runs, and this data function is called
        // ahead of all its rows.
        prepareLinks();
        using F = Content::DocumentFault;
        const QString a = Content::assignmentsFolder();
        const QString t = Content::textsFolder();
        const QString plain = QStringLiteral("plain");
        const QString linked = QStringLiteral("documents folder is a link");
        const QString through = QStringLiteral("program reached through a link");
        auto s = [](const char *text) { return QVariant(QString::fromUtf8(text)); };
        // Ten steps up are meant to reach the root from the temporary folder. Extra steps do no
        // harm, since the parent of the root is the root itself.
        const QVariant tenUp = QVariant(QStringLiteral("..\\").repeated(10) + QStringLiteral("etc\\passwd"));

        QTest::newRow("assignment") << plain << a << s("urok1.htm") << F::None;
        QTest::newRow("text") << plain << t << s("Әліпби.htm") << F::None;
        QTest::newRow("subfolder") << plain << a << s("Sabaq\\urok2.htm") << F::None;
        // ".." is not refused as such: Sabaq/../urok1.htm ends at Glava/urok1.htm, which is still
        // inside.
        QTest::newRow("down and up again, inside") << plain << a << s("Sabaq\\..\\urok1.htm") << F::None;
        QTest::newRow("another letter case") << plain << a << s("UROK1.HTM") << F::None;
        // The same file is allowed here because the folder is the assignments' one. From the texts
        // folder, a path up into the assignments is refused below.
        QTest::newRow("the texts' folder below the assignments'") << plain << a << s("Text\\Әліпби.htm") << F::None;
        QTest::newRow("empty name") << plain << a << s("") << F::NoFileName;
        QTest::newRow("empty name, texts") << plain << t << s("") << F::NoFileName;
        QTest::newRow("missing") << plain << a << s("Urok99.htm") << F::Missing;
        // Joined behind the folder, the name becomes Glava//etc/passwd, which lies inside and does
        // not exist. It never acts as an absolute path.
        QTest::newRow("absolute name stays below the folder") << plain << a << s("/etc/passwd") << F::Missing;
        QTest::newRow("a folder") << plain << a << s("Sabaq") << F::NotAFile;
        QTest::newRow("the folder itself") << plain << a << s(".") << F::NotAFile;
        QTest::newRow("up into the program folder") << plain << a << s("..\\secret.htm") << F::OutsideFolder;
        // Leaving the folder counts before existence: the result is OutsideFolder whether or not a
        // file is found there.
        QTest::newRow("two up") << plain << a << s("..\\..\\etc\\passwd") << F::OutsideFolder;
        QTest::newRow("ten up to the system's password file") << plain << a << tenUp << F::OutsideFolder;
        QTest::newRow("a text up into the assignments") << plain << t << s("..\\urok1.htm") << F::OutsideFolder;
        QTest::newRow("link to a file inside") << plain << a << s("alias.htm") << F::None;
        QTest::newRow("link to a file outside") << plain << a << s("out.htm") << F::OutsideFolder;
        QTest::newRow("through a linked folder outside") << plain << a << s("outdir\\secret.htm") << F::OutsideFolder;
        // up points to the program folder, so the path leaves Glava and comes back. Only the place
        // where it ends is judged.
        QTest::newRow("out through a link and back in") << plain << a << s("up\\Glava\\urok1.htm") << F::None;
        QTest::newRow("out through a link") << plain << a << s("up\\secret.htm") << F::OutsideFolder;
        // Cleaned as text, this would be Glava/x.htm, which exists.
        QTest::newRow("up from a link's target") << plain << a << s("deep\\..\\x.htm") << F::OutsideFolder;
        // A link whose target does not exist is judged by where it points: inside gives Missing,
        // outside gives OutsideFolder, as in the next row.
        QTest::newRow("dangling link inside") << plain << a << s("dangling-in.htm") << F::Missing;
        QTest::newRow("dangling link outside") << plain << a << s("dangling-out.htm") << F::OutsideFolder;
        // loop1 and loop2 point to each other, so no final place can be found that lies inside the
        // folder.
        QTest::newRow("links in a loop") << plain << a << s("loop1") << F::OutsideFolder;
        QTest::newRow("a text's link up into the assignments") << plain << t << s("back.htm") << F::OutsideFolder;
        QTest::newRow("unreadable") << plain << a << s("unreadable.htm") << F::Unreadable;
        // Glava itself is a link here, so the folder has to be resolved as well as the document.
        // Comparing a resolved document with an unresolved folder would refuse every file.
        QTest::newRow("linked documents folder") << linked << a << s("urok1.htm") << F::None;
        QTest::newRow("linked documents folder, text") << linked << t << s("Әліпби.htm") << F::None;
        QTest::newRow("linked documents folder, up") << linked << a << s("..\\secret.htm") << F::OutsideFolder;
        QTest::newRow("linked program folder") << through << a << s("urok1.htm") << F::None;
        QTest::newRow("linked program folder, text") << through << t << s("Әліпби.htm") << F::None;
        QTest::newRow("linked program folder, up") << through << a << s("..\\secret.htm") << F::OutsideFolder;
    }

    void viewerPathRule()
    {
        QFETCH(QString, program);
        QFETCH(QString, folder);
        QFETCH(QVariant, file);
        QFETCH(Content::DocumentFault, fault);
        // Removing the permissions does not stop root from reading, so the row is skipped when the
        // file opens all the same. Other rows are not affected.
        if (fault == Content::DocumentFault::Unreadable && QFile(m_unreadable).open(QIODevice::ReadOnly))
            QSKIP("this user reads a file without read permission (root)");
        const QString base = m_programs.value(program);
        const Content::ViewerDocument document = Content::viewerDocument(base, folder, file);
        // The path is returned as composed, with links unresolved, and is filled in even when a
        // fault is reported.
        QCOMPARE(document.path, Content::documentPath(base, folder, file).toString());
        QCOMPARE(document.fault, fault);
    }

    // A null never becomes a fault value: it raises the same ConversionError as viewerPath().
    void viewerPathRuleFailsOnNull()
    {
        QVERIFY_THROWS_EXCEPTION(ConversionError, Content::viewerDocument(m_program, Content::assignmentsFolder(), QVariant()));
    }

    // The documents follow the program's file, not the working directory.
    void programFolderIsTheProgramsOwn_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("started directly") << false;
        QTest::newRow("started through a symbolic link elsewhere") << true;
    }

    // Starts this test program again in another working directory and compares the folder it
    // prints. Only a separate process can be started through a link.
    void programFolderIsTheProgramsOwn()
    {
        QFETCH(bool, throughLink);
        // Resolved to the real file first, so the expected folder is right even if the test itself
        // was started through a link.
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        const QString expected = QFileInfo(self).absolutePath() + u'/';
        QTemporaryDir elsewhere;
        QString program = self;
        if (throughLink) {
            // The link has a Cyrillic name and lies outside the program's folder, so taking the
            // folder from the link's own path would give a wrong answer.
            program = elsewhere.path() + QStringLiteral("/ссылка");
            QVERIFY(QFile::link(self, program));
        }
        QProcess process;
        process.setWorkingDirectory(elsewhere.path());
        process.start(program, {QString::fromLatin1(PrintFolderArgument)});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // The whole output is compared, so the child may print nothing else, not even a line end.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);

        {
            WorkingDirectory cwd(elsewhere.path());
            QCOMPARE(Content::programFolder(), expected);
        }
        QVERIFY(Content::programFolder().endsWith(u'/'));
    }

private:
    // What the teacher chooses is checked by the viewer's rule before it is
    // copied: a link (to anything) and a name that would lead out are refused
    // and leave nothing in the folder.
    void chosenDocumentChecked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a link to a system file") << QStringLiteral("link") << QStringLiteral("символическая ссылка");
        QTest::newRow("a name that leads out") << QStringLiteral("name") << QStringLiteral("не подходит");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("не найден");
        QTest::newRow("a document") << QStringLiteral("plain") << QString();
    }

    void chosenDocumentChecked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir from, to;
        QString source = QDir(from.path()).filePath(QStringLiteral("urok17.htm"));
        if (kind == u"link") {
            QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), source));
        } else if (kind == u"name") {
            source = QDir(from.path()).filePath(QStringLiteral("..\\..\\x.htm"));
            touch(source);
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(source));
        } else {
            touch(source);
        }
        const QString folder = to.path() + QStringLiteral("/Glava/");
        try {
            const QString name = Content::placeInFolder(source, folder);
            QVERIFY2(message.isEmpty(), qPrintable(kind));
            QCOMPARE(name, QFileInfo(source).fileName());
            QVERIFY(QFileInfo(folder + name).isFile());
        } catch (const DocumentError &e) {
            QVERIFY2(!message.isEmpty() && e.message().contains(message), qPrintable(e.message()));
            QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        }
    }

    // Links in and out of the documents folder, and two program folders
    // reached through links: one whose Glava is a link to the documents'
    // real place, one that is itself a link to such a program folder.
    void prepareLinks()
    {
        // Creating a link fails where the name is already taken, so a second call has to do
        // nothing. m_programs is filled last and marks the work as done.
        if (!m_programs.isEmpty())
            return;
        QVERIFY(m_outside.isValid() && m_store.isValid() && m_linked.isValid());
        const QString out = m_outside.path() + u'/';
        const QString glava = m_program + Content::assignmentsFolder();
        // This file and x.htm lie outside every document folder, as the targets that the outward
        // links lead to.
        touch(out + QStringLiteral("secret.htm"));
        touch(out + QStringLiteral("x.htm"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("a")));
        // A file of the same name beside Glava, so that "..\secret.htm" is refused although it
        // exists.
        touch(m_program + QStringLiteral("secret.htm"));
        touch(glava + QStringLiteral("x.htm"));
        m_unreadable = glava + QStringLiteral("unreadable.htm");
        touch(m_unreadable);
        // An empty set takes away all permissions, the owner's included.
        QVERIFY(QFile::setPermissions(m_unreadable, {}));
        // A relative target is resolved from the folder that holds the link. So "../urok1.htm" in
        // Glava/Text means Glava/urok1.htm, which is outside the texts folder. Text has to exist
        // already and comes from initTestCase().
        const QList<std::pair<QString, QString>> links = {
            {QStringLiteral("urok1.htm"), glava + QStringLiteral("alias.htm")},
            {out + QStringLiteral("secret.htm"), glava + QStringLiteral("out.htm")},
            {m_outside.path(), glava + QStringLiteral("outdir")},
            {QStringLiteral(".."), glava + QStringLiteral("up")},
            {out + QStringLiteral("a"), glava + QStringLiteral("deep")},
            {QStringLiteral("nothing.htm"), glava + QStringLiteral("dangling-in.htm")},
            {out + QStringLiteral("nothing.htm"), glava + QStringLiteral("dangling-out.htm")},
            {QStringLiteral("loop2"), glava + QStringLiteral("loop1")},
            {QStringLiteral("loop1"), glava + QStringLiteral("loop2")},
            {QStringLiteral("../urok1.htm"), glava + QStringLiteral("Text/back.htm")},
            // As a package links the program's Glava to the shared documents.
            {m_store.path(), m_linked.path() + QStringLiteral("/Glava")},
            {m_linked.path(), out + QStringLiteral("program")},
        };
        for (const auto &[target, link] : links)
            QVERIFY2(QFile::link(target, link), qPrintable(link));
        // Written into the store directly, these files are also reached through the Glava link in
        // m_linked. Starting from out/program, the path crosses two links before it arrives here.
        touch(m_store.path() + QStringLiteral("/urok1.htm"));
        touch(m_store.path() + QStringLiteral("/Text/Әліпби.htm"));
        touch(m_linked.path() + QStringLiteral("/secret.htm"));
        // The keys are the texts used in the program column of viewerPathRule_data(). A key that
        // differs would give an empty base folder. Each value ends with a slash, as documentPath()
        // is given elsewhere.
        m_programs = {
            {QStringLiteral("plain"), m_program},
            {QStringLiteral("documents folder is a link"), m_linked.path() + u'/'},
            {QStringLiteral("program reached through a link"), out + QStringLiteral("program/")},
        };
    }

    // Holds the ordinary program folder. Each QTemporaryDir creates its folder when the test
    // object is constructed and removes it with the object.
    QTemporaryDir m_folder;
    QString m_program;
    // Files and folders that no document path may reach, and the link to the linked program
    // folder.
    QTemporaryDir m_outside;
    // The real place of the documents for the program folder whose Glava is a link.
    QTemporaryDir m_store;
    // A program folder with no documents of its own: its Glava leads to m_store.
    QTemporaryDir m_linked;
    // Kept so that viewerPathRule() can first try whether the current user is able to open the
    // file.
    QString m_unreadable;
    // Program folder by the name used in the test rows. It stays empty until prepareLinks() has
    // finished.
    QHash<QString, QString> m_programs;
};

// The program plays two parts: run normally it is the test, and run with the one special argument
// it prints its folder and ends.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Answered before TestDocuments is constructed, so the child process creates no temporary
    // folders and runs no tests. Any other arguments go on to Qt Test.
    if (argc == 2 && std::strcmp(argv[1], PrintFolderArgument) == 0) {
        // toStdString() gives UTF-8, which is how the parent process reads it back, so a folder
        // with Cyrillic letters compares correctly.
        std::cout << Content::programFolder().toStdString();
        return 0;
    }
    TestDocuments test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_documents.moc"
