// The viewer's context menu, opened on a lesson as a student does: only
// what makes sense in a lesson, in Russian whatever the system's language.
#include "app/startup.h"
#include "content/documentviewer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestViewerMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installTranslations(); }

    void onlyWhatALessonNeeds_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("all selected") << true;
    }

    void onlyWhatALessonNeeds()
    {
        QFETCH(bool, selected);
        QTemporaryDir dir;
        const QString lesson = dir.filePath(QStringLiteral("sabaq.htm"));
        {
            QFile f(lesson);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Сабақ</title></head>"
                                   "<body><p>Бұл не? Бұл кітап.</p></body></html>")
                        .toUtf8());
        }
        DocumentViewer viewer;
        viewer.resize(600, 400);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        viewer.Navigate(lesson);
        QWidget *view = viewer.view();
        QVERIFY(view);
        QSignalSpy loaded(view, SIGNAL(loadFinished(bool)));
        QVERIFY(loaded.wait(20000));
        QTRY_VERIFY(view->focusProxy());
        if (selected) {
            view->setFocus();
            QTest::keyClick(view->focusProxy(), Qt::Key_A, Qt::ControlModifier);
            QTRY_VERIFY(view->property("hasSelection").toBool() || !view->property("selectedText").toString().isEmpty());
        }

        QMenu *menu = nullptr;
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(100, 20));
        QTRY_VERIFY_WITH_TIMEOUT((menu = view->findChild<QMenu *>(QStringLiteral("LessonMenu"))) && menu->isVisible(),
                                 10000);
        QStringList offered;
        QStringList enabled;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            offered << action->text().remove(u'&');
            if (action->isEnabled())
                enabled << action->text().remove(u'&');
        }
        menu->close();
        QCOMPARE(offered, (QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"), QStringLiteral("Перезагрузить"),
                                       QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
        QStringList expectedEnabled{QStringLiteral("Перезагрузить")};
        if (selected)
            expectedEnabled << QStringLiteral("Копировать");
        expectedEnabled << QStringLiteral("Выделить всё");
        QCOMPARE(enabled, expectedEnabled);
        QCOMPARE(viewer.url(), QUrl::fromLocalFile(lesson));
    }
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestViewerMenu test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewermenu.moc"
