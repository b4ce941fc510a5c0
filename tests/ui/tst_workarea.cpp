// Windows on the screen: fitted to the work area, dialogs kept inside it and
// above their owner, a bar's row kept inside a narrow bar.
#include "ui/controls/barrow.h"
#include "ui/controls/workarea.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <memory>

class TestWorkArea : public QObject
{
    Q_OBJECT

private slots:
    void dialogMovesJustEnoughToFit_data()
    {
        QTest::addColumn<QPoint>("designed");
        QTest::addColumn<QSize>("size");
        // Expected as offsets from the area's far corner less the window's size,
        // or as the designed place where it fits.
        QTest::addColumn<bool>("keepsX");
        QTest::addColumn<bool>("keepsY");
        QTest::newRow("fits: stays") << QPoint(30, 20) << QSize(200, 100) << true << true;
        QTest::newRow("too far right") << QPoint(100000, 20) << QSize(200, 100) << false << true;
        QTest::newRow("too low") << QPoint(30, 100000) << QSize(200, 100) << true << false;
        QTest::newRow("off the far corner") << QPoint(100000, 100000) << QSize(200, 100) << false << false;
        QTest::newRow("above and left of the area") << QPoint(-500, -500) << QSize(200, 100) << false << false;
        QTest::newRow("larger than the area: its corner shows") << QPoint(30, 20) << QSize(100000, 100000) << false
                                                                << false;
    }

    void dialogMovesJustEnoughToFit()
    {
        QFETCH(QPoint, designed);
        QFETCH(QSize, size);
        QFETCH(bool, keepsX);
        QFETCH(bool, keepsY);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget dialog(nullptr, Qt::Window);
        dialog.setFixedSize(size.boundedTo(QSize(area.width() * 3, area.height() * 3)));
        keepInsideWorkArea(&dialog);
        // Shown once, so that the platform tells its frame (a first showing
        // is placed by the window manager: the test under one covers it).
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hide();
        const QRect before = dialog.frameGeometry();
        const QSize frameSize = before.size();

        for (const QPoint &place : {area.topLeft() + designed, area.bottomRight() + QPoint(50, 50)}) {
            dialog.move(place);
            dialog.show();
            const bool atDesigned = place == area.topLeft() + designed;
            const int x = atDesigned && keepsX
                              ? place.x()
                              : qMax(area.left(), qMin(place.x(), area.right() + 1 - frameSize.width()));
            const int y = atDesigned && keepsY
                              ? place.y()
                              : qMax(area.top(), qMin(place.y(), area.bottom() + 1 - frameSize.height()));
            QTRY_COMPARE(dialog.frameGeometry().topLeft(), QPoint(x, y));
            if (frameSize.width() <= area.width() && frameSize.height() <= area.height())
                QVERIFY(area.contains(dialog.frameGeometry()));
            dialog.hide();
        }
    }

    void mainWindowFrameFillsTheWorkArea()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        keepFittedToWorkArea(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.frameGeometry(), window.screen()->availableGeometry());
    }

    // Owned, never modal: the owner stays usable.
    void dialogIsOwnedByItsOwner()
    {
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QWidget dialog(nullptr, Qt::Window);
        keepAboveOwner(&dialog, &owner);
        QVERIFY(!dialog.parent()); // not one of the owner's children: their names stay the owner's
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowType(), Qt::Tool);
        QVERIFY(dialog.windowHandle());
        QCOMPARE(dialog.windowHandle()->transientParent(), owner.windowHandle());
        QCOMPARE(dialog.windowModality(), Qt::NonModal);
        QVERIFY(!QApplication::activeModalWidget());
        // Shown again after it was hidden: still owned.
        dialog.hide();
        dialog.show();
        QCOMPARE(dialog.windowHandle()->transientParent(), owner.windowHandle());
    }

    void rowMovesLeftInANarrowBar_data()
    {
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<int>("firstButtonX");
        QTest::addColumn<int>("secondButtonX");
        // The exit tab's bar: a label at 16 (401 wide), buttons at 480 and 672 (150 wide).
        QTest::newRow("wide: as designed") << 1200 << 480 << 672;
        QTest::newRow("just wide enough") << 838 << 480 << 672;
        QTest::newRow("one pixel less") << 837 << 480 << 671;
        QTest::newRow("800 screen") << 790 << 458 << 624;
        QTest::newRow("least: gaps of 16") << 765 << 433 << 599;
        QTest::newRow("narrower than least: held at least") << 600 << 433 << 599;
    }

    void rowMovesLeftInANarrowBar()
    {
        QFETCH(int, barWidth);
        QFETCH(int, firstButtonX);
        QFETCH(int, secondButtonX);
        QWidget window;
        auto *bar = new QWidget(&window);
        auto *label = new QLabel(bar);
        label->setGeometry(16, 16, 401, 25);
        auto *ok = new QPushButton(bar);
        ok->setGeometry(480, 16, 150, 25);
        auto *cancel = new QPushButton(bar);
        cancel->setGeometry(672, 16, 150, 25);
        keepRowInBar(bar, {label, ok, cancel}, 16);
        QVERIFY(rowKeptInBar(bar));
        window.resize(1300, 100);
        window.show(); // a hidden bar is told of its size only once shown
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->minimumWidth(), 765);
        bar->resize(qMax(barWidth, bar->minimumWidth()), 57);
        QCOMPARE(label->x(), 16);
        QCOMPARE(ok->x(), firstButtonX);
        QCOMPARE(cancel->x(), secondButtonX);
        QCOMPARE(ok->y(), 16);
        QVERIFY(cancel->geometry().right() < bar->width());
        // Wide again: back where designed.
        bar->resize(1000, 57);
        QCOMPARE(ok->x(), 480);
        QCOMPARE(cancel->x(), 672);
    }
};

QTEST_MAIN(TestWorkArea)
#include "tst_workarea.moc"
