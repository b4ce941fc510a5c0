// Where documents are found: the program folder and the composed paths.
#include "content/documents.h"
#include "data/errors.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <iostream>

namespace {

const char *const PrintFolderArgument = "--print-program-folder";

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write("<html><body>x</body></html>");
}

} // namespace

class TestDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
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
        QTest::newRow("empty file names the folder") << a << s("") << s("Glava/");
        QTest::newRow("empty file, texts folder") << t << s("") << s("Glava/Text/");
        QTest::newRow("null file gives null") << a << QVariant() << QVariant();
        QTest::newRow("null of the column's type gives null") << a << QVariant(QMetaType(QMetaType::QString)) << QVariant();
        QTest::newRow("backslash reaches the subfolder") << a << s("Sabaq\\urok2.htm") << s("Glava/Sabaq/urok2.htm");
        QTest::newRow("name in another letter case") << a << s("UROK1.HTM") << s("Glava/urok1.htm");
        QTest::newRow("Cyrillic name in another letter case") << a << s("МӘТІН.htm") << s("Glava/Мәтін.htm");
        QTest::newRow("subfolder and name in another letter case") << a << s("SABAQ\\Urok2.htm") << s("Glava/Sabaq/urok2.htm");
        QTest::newRow("several in other cases: the first in sorted order") << a << s("uROK4.htm") << s("Glava/Urok4.htm");
        QTest::newRow("exact name is kept beside other cases") << a << s("both.htm") << s("Glava/both.htm");
        QTest::newRow("missing file goes on unchanged") << a << s("Urok99.htm") << s("Glava/Urok99.htm");
        QTest::newRow("missing subfolder goes on unchanged") << a << s("Joq\\URoK1.htm") << s("Glava/Joq/URoK1.htm");
        QTest::newRow("nothing put between the parts") << a << s(" urok1.htm") << s("Glava/ urok1.htm");
    }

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

    void guidePath()
    {
        QCOMPARE(Content::guidePath(m_program), m_program + QStringLiteral("Glava/Text/Руководство пользователя.htm"));
        QTemporaryDir elsewhere;
        const QString other = elsewhere.path() + u'/';
        touch(other + QStringLiteral("glava/text/РУКОВОДСТВО ПОЛЬЗОВАТЕЛЯ.HTM"));
        QCOMPARE(Content::guidePath(other), other + QStringLiteral("glava/text/РУКОВОДСТВО ПОЛЬЗОВАТЕЛЯ.HTM"));
    }

    // The documents follow the program's file, not the working directory.
    void programFolderIsTheProgramsOwn_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("started directly") << false;
        QTest::newRow("started through a symbolic link elsewhere") << true;
    }

    void programFolderIsTheProgramsOwn()
    {
        QFETCH(bool, throughLink);
        const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        const QString expected = QFileInfo(self).absolutePath() + u'/';
        QTemporaryDir elsewhere;
        QString program = self;
        if (throughLink) {
            program = elsewhere.path() + QStringLiteral("/ссылка");
            QVERIFY(QFile::link(self, program));
        }
        QProcess process;
        process.setWorkingDirectory(elsewhere.path());
        process.start(program, {QString::fromLatin1(PrintFolderArgument)});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);

        {
            WorkingDirectory cwd(elsewhere.path());
            QCOMPARE(Content::programFolder(), expected);
        }
        QVERIFY(Content::programFolder().endsWith(u'/'));
    }

private:
    QTemporaryDir m_folder;
    QString m_program;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], PrintFolderArgument) == 0) {
        std::cout << Content::programFolder().toStdString();
        return 0;
    }
    TestDocuments test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_documents.moc"
