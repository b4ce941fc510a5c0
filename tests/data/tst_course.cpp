// Reading the sample course's CSV files.
#include "data/course.h"
#include "data/errors.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestCourse : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QVariantList>>("expected");
        const QVariant null;
        auto s = [](const char *t) { return QVariant(QString::fromUtf8(t)); };
        QTest::newRow("plain") << QStringLiteral("a,b\n1,2\n") << QList<QVariantList>{{s("a"), s("b")}, {s("1"), s("2")}};
        QTest::newRow("null and empty") << QStringLiteral("a,b,c\n,\"\",x") << QList<QVariantList>{{s("a"), s("b"), s("c")}, {null, s(""), s("x")}};
        QTest::newRow("quotes, comma, newline") << QStringLiteral("\"a \"\"b\"\", c\",\"d\ne\"\r\n")
                                               << QList<QVariantList>{{s("a \"b\", c"), s("d\ne")}};
        QTest::newRow("blank lines skipped") << QStringLiteral("a\n\n\nb\n") << QList<QVariantList>{{s("a")}, {s("b")}};
        QTest::newRow("Kazakh") << QStringLiteral("Әже,бабушка") << QList<QVariantList>{{s("Әже"), s("бабушка")}};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<QVariantList>, expected);
        QString error;
        const auto records = Course::parseCsv(text, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(records.size(), expected.size());
        for (qsizetype r = 0; r < records.size(); ++r) {
            QCOMPARE(records[r].size(), expected[r].size());
            for (qsizetype i = 0; i < records[r].size(); ++i) {
                QCOMPARE(records[r][i].isNull(), expected[r][i].isNull());
                QCOMPARE(records[r][i].toString(), expected[r][i].toString());
            }
        }
    }

    void parseErrors()
    {
        for (const QString &bad : {QStringLiteral("\"open"), QStringLiteral("\"a\"b,c")}) {
            QString error;
            Course::parseCsv(bad, &error);
            QVERIFY2(!error.isEmpty(), qPrintable(bad));
        }
    }

    void badFileLoadsNothing()
    {
        TestDatabase db;
        QTemporaryDir course;
        auto write = [&](const char *name, const QByteArray &content) {
            QFile f(QDir(course.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        };
        write("Teoria.csv", "nom,file,glava\n1,a.htm,Бірінші\n");
        write("Leksika.csv", "kaz,rus,tema\nбір,один\n"); // a field short
        QVERIFY_THROWS_EXCEPTION(EngineError, Course::load(db.db(), course.path()));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM Teoria")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCourse)
#include "tst_course.moc"
