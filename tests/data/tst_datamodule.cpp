// The data module: its connection, its seven row sources and data sources.
#include "data/connection.h"
#include "data/datasource.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/serveraddress.h"
#include "data/unit2.h"
#include "support/testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    // The "Database" setting: a server named in full; a password never
    // taken from it, nor repeated when it is refused.
    void serverAddress_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("shown"); // empty: refused
        QTest::addColumn<QString>("user");
        QTest::newRow("full") << QStringLiteral("postgresql://school:5433/praktika?user=class")
                              << QStringLiteral("school:5433/praktika") << QStringLiteral("class");
        QTest::newRow("default port, user before the host")
            << QStringLiteral("postgres://class@10.0.0.5/praktika") << QStringLiteral("10.0.0.5:5432/praktika")
            << QStringLiteral("class");
        QTest::newRow("sslmode") << QStringLiteral("postgresql://school/praktika?user=class&sslmode=verify-full")
                                 << QStringLiteral("school:5432/praktika") << QStringLiteral("class");
        QTest::newRow("password in the address") << QStringLiteral("postgresql://class:Секрет1@school/praktika")
                                                 << QString() << QString();
        QTest::newRow("password as a parameter")
            << QStringLiteral("postgresql://school/praktika?user=class&password=Секрет1") << QString() << QString();
        QTest::newRow("no user") << QStringLiteral("postgresql://school/praktika") << QString() << QString();
        QTest::newRow("no database") << QStringLiteral("postgresql://school/?user=class") << QString() << QString();
        QTest::newRow("a file") << QStringLiteral("praktika.db") << QString() << QString();
        QTest::newRow("another server kind") << QStringLiteral("mysql://school/praktika?user=class") << QString()
                                             << QString();
        QTest::newRow("unknown parameter") << QStringLiteral("postgresql://school/praktika?user=class&host=x")
                                           << QString() << QString();
        QTest::newRow("unknown sslmode") << QStringLiteral("postgresql://school/praktika?user=class&sslmode=off")
                                         << QString() << QString();
    }

    void serverAddress()
    {
        QFETCH(QString, setting);
        QFETCH(QString, shown);
        QFETCH(QString, user);
        if (shown.isEmpty()) {
            try {
                ServerAddress::parse(setting);
                QFAIL("taken");
            } catch (const EngineError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("«Database»")), qPrintable(e.message()));
                QVERIFY(!e.message().contains(QStringLiteral("Секрет1")));
            }
            return;
        }
        const ServerAddress a = ServerAddress::parse(setting);
        QCOMPARE(a.shown(), shown);
        QCOMPARE(a.user, user);
    }

    void opensTheSevenRowSourcesInOrder()
    {
        TestDatabase db;
        db.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (1, 'a.htm', 'Бірінші')"));
        WorkingDirectory cwd(db.folder());
        TDataModule2 dm;
        QCOMPARE(dm.objectName(), QStringLiteral("DataModule2"));
        QCOMPARE(dm.ADOConnection1->objectName(), QStringLiteral("ADOConnection1"));
        dm.DataModuleCreate();
        QStringList names;
        for (RowSource *rs : dm.rowSources()) {
            names << rs->objectName();
            QVERIFY(rs->isOpen());
        }
        QCOMPARE(names, (QStringList{QStringLiteral("tblTeoria"), QStringLiteral("tblLeksika"), QStringLiteral("tblGlava"),
                                     QStringLiteral("zapLeksika"), QStringLiteral("tblTest"), QStringLiteral("tblTesting"),
                                     QStringLiteral("tblResult")}));
        QCOMPARE(dm.tblTeoria->recordNo(), 0);
        // The two declared field lists.
        QCOMPARE(dm.DataSource2->columnCount(), 2);
        QCOMPARE(dm.DataSource2->headerData(0, Qt::Horizontal).toString(), QStringLiteral("kaz"));
        QCOMPARE(dm.DataSource7->columnCount(), 5);
        QStringList titles;
        for (int c = 0; c < 5; ++c)
            titles << dm.DataSource7->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{QStringLiteral("№"), QStringLiteral("ФИО студента"), QStringLiteral("Дата"),
                                      QStringLiteral("Кол-во"), QStringLiteral("Оценка")}));
        QCOMPARE(dm.DataSource2->rowSource(), dm.tblLeksika);
        QCOMPARE(dm.DataSource4->rowSource(), dm.tblLeksika);
        QCOMPARE(dm.DataSource7->rowSource(), dm.tblResult);
    }

    void topicsOnceEachInKazakhOrder()
    {
        TestDatabase db;
        const QStringList topics = {QStringLiteral("Қала"), QStringLiteral("Ас"), QStringLiteral("Кітап"), QStringLiteral("Әріп"),
                                    QStringLiteral("Қала"), QStringLiteral("Ыдыс"), QStringLiteral("Іс"), QStringLiteral("Ас")};
        for (const QString &t : topics)
            db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('k', 'r', ?)"), {t});
        WorkingDirectory cwd(db.folder());
        TDataModule2 dm;
        dm.DataModuleCreate();
        QStringList seen;
        dm.zapLeksika->first();
        for (int i = 0; i < dm.zapLeksika->recordCount(); ++i, dm.zapLeksika->next())
            seen << dm.zapLeksika->text(QStringLiteral("tema"));
        QCOMPARE(seen, (QStringList{QStringLiteral("Ас"), QStringLiteral("Әріп"), QStringLiteral("Кітап"),
                                    QStringLiteral("Қала"), QStringLiteral("Ыдыс"), QStringLiteral("Іс")}));
    }

    void missingDatabaseIsNotCreated()
    {
        QTemporaryDir dir;
        WorkingDirectory cwd(dir.path());
        try {
            TDataModule2 dm;
            QFAIL("opened a database that does not exist");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("praktika.db")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(dir.path())), qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(QDir(dir.path()).filePath(QStringLiteral("praktika.db"))));
    }

    void unreadableDatabase()
    {
        QTemporaryDir dir;
        QFile garbage(QDir(dir.path()).filePath(QStringLiteral("praktika.db")));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
        garbage.close();
        WorkingDirectory cwd(dir.path());
        QVERIFY_THROWS_EXCEPTION(EngineError, TDataModule2());
    }

    void missingTablesCloseOnlyTheirRowSources()
    {
        TestDatabase db;
        db.exec(QStringLiteral("DROP VIEW zapLeksika"));
        db.exec(QStringLiteral("DROP TABLE Testing"));
        WorkingDirectory cwd(db.folder());
        TDataModule2 dm;
        try {
            dm.DataModuleCreate();
            QFAIL("the missing tables were not reported");
        } catch (const EngineError &e) {
            // Both named, each on a line of its own, by its table.
            const QStringList lines = e.message().split(u'\n');
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[0].contains(QStringLiteral("«zapLeksika»")), qPrintable(lines[0]));
            QVERIFY2(lines[1].contains(QStringLiteral("«Testing»")), qPrintable(lines[1]));
        }
        QVERIFY(dm.tblTeoria->isOpen() && dm.tblLeksika->isOpen() && dm.tblGlava->isOpen());
        QVERIFY(dm.tblTest->isOpen() && dm.tblResult->isOpen());
        QVERIFY(!dm.zapLeksika->isOpen() && !dm.tblTesting->isOpen());
        try {
            dm.tblTesting->first();
            QFAIL("a closed row source moved");
        } catch (const EngineError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("«Testing»")), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
