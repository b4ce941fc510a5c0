// The reusable controls: title picture, topic tree, error guard.
#include "app/startup.h"
#include "data/errors.h"
#include "support/messages.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/titlepicture.h"
#include "ui/controls/topictree.h"

#include <QApplication>
#include <QSignalSpy>
#include <QImage>
#include <QTest>

class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void pictureFit_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("larger area: never enlarged") << QSize(1600, 1400) << QRect(0, 0, 800, 733);
        QTest::newRow("exact") << QSize(800, 733) << QRect(0, 0, 800, 733);
        QTest::newRow("narrow: scaled by width") << QSize(400, 733) << QRect(0, 0, 400, 366);
        QTest::newRow("low: scaled by height") << QSize(1000, 366) << QRect(0, 0, 399, 366);
        QTest::newRow("smaller both ways") << QSize(200, 100) << QRect(0, 0, 109, 100);
        QTest::newRow("empty area") << QSize(0, 0) << QRect();
    }

    void pictureFit()
    {
        QFETCH(QSize, area);
        QFETCH(QRect, expected);
        QCOMPARE(TitlePicture::fit(QSize(800, 733), area), expected);
    }

    void titlePictureIsTheProgramsOwn()
    {
        TitlePicture picture;
        QCOMPARE(picture.picture().size(), QSize(800, 733));
        // The pixels the build stored are the shipped picture's.
        const QImage shipped(QStringLiteral(PRAKTIKA_ASSETS_DIR "/images/title.jpg"));
        QVERIFY(!shipped.isNull());
        QCOMPARE(picture.picture().toImage().convertToFormat(QImage::Format_RGB32),
                 shipped.convertToFormat(QImage::Format_RGB32));
        picture.resize(300, 900);
        QCOMPARE(picture.pictureRect().topLeft(), QPoint(0, 0));
        QCOMPARE(picture.pictureRect().width(), 300);
    }

    void treeClicks()
    {
        TopicTree tree;
        tree.resize(281, 300);
        tree.addNodes({QStringLiteral("Бірінші"), QStringLiteral("Екінші")});
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QCOMPARE(tree.indentation(), 19);
        QVERIFY(!tree.nodeIcon(0).isNull());
        QSignalSpy clicks(&tree, &TopicTree::Click);

        // Beside the nodes with none selected: a click, and no selection.
        const QRect vp = tree.viewport()->rect();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
        QCOMPARE(clicks.count(), 1);
        QVERIFY(!tree.selectedText());

        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.nodeRect(1).center());
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(tree.selectedText().value_or(QString()), QStringLiteral("Екінші"));

        // Beside the nodes again: the selected node stays selected.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(vp.width() / 2, vp.height() - 3));
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(tree.selectedText().value_or(QString()), QStringLiteral("Екінші"));

        tree.clearNodes();
        QVERIFY(!tree.selectedText());
    }

    void errorGuard()
    {
        MessageRecorder messages;
        bool after = false;
        int steps = 0;
        ErrorGuard::run(nullptr, [&] {
            ++steps;
            throw ConversionError(QStringLiteral("Поле «file» не содержит значения"));
        });
        ErrorGuard::run(nullptr, [&] { throw std::runtime_error("boom"); });
        ErrorGuard::run(nullptr, [&] { throw 42; });
        ErrorGuard::run(nullptr, [&] { after = true; });
        QVERIFY(after);
        QCOMPARE(steps, 1);
        QCOMPARE(messages.errors(), 3);
        QCOMPARE(messages.shown[0].text, QStringLiteral("Поле «file» не содержит значения"));
        QCOMPARE(messages.shown[1].text, QStringLiteral("boom"));
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestControls test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_controls.moc"
