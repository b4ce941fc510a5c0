/*
 * Drives the testing tab by looking up the program's controls by object name and sending them
 * events, so a started program must exist before a function that touches a control is called. The
 * usual path is addQuestions before the start, then enter, show, choose, type and handIn. The
 * results are read back from two sides: memoTexts against questionTexts for the screen, and
 * storedTest, drawnNumbers or storedAnswer for the table Testing. The database helpers need just
 * the test database, not the window.
 */
#pragma once

// Driving the tab "Тестирование" of a started program as a student does.

#include "support/guitest.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>

namespace TestingTab {

template <typename T>
T *control(const char *name)
{
    // A missing control ends the whole run through qFatal, so callers use the pointer without a
    // check.
    T *w = ProgramFixture::find<T>(QString::fromLatin1(name));
    if (!w)
        qFatal("control %s missing", name);
    return w;
}

inline TopicTree *list() { return control<TopicTree>("TreeView8"); }
inline RadioGroup *answers() { return control<RadioGroup>("RadioGroup3"); }
inline QLabel *questionLabel() { return control<QLabel>("Label3"); }
inline QLineEdit *nameBox() { return control<QLineEdit>("Edit3"); }
inline QPushButton *handInButton() { return control<QPushButton>("Button9"); }
inline QList<QPlainTextEdit *> memos()
{
    QList<QPlainTextEdit *> out;
    // Found without control(), so a missing memo gives a null entry here instead of stopping the
    // run.
    for (int i = 7; i <= 12; ++i)
        out << ProgramFixture::find<QPlainTextEdit>(QStringLiteral("Memo%1").arg(i));
    return out;
}
inline QStringList memoTexts()
{
    QStringList out;
    for (QPlainTextEdit *m : memos())
        out << m->toPlainText();
    return out;
}

// Questions numbered 1 ... count, each with texts of its own.
inline void addQuestions(TestDatabase &db, int count, const QVariant &right = QStringLiteral("A"))
{
    for (int n = 1; n <= count; ++n)
        db.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) VALUES (?,?,?,?,?,?,?,?)"),
                {n, QStringLiteral("Вопрос %1").arg(n), QStringLiteral("Ответ %1.1").arg(n),
                 QStringLiteral("Ответ %1.2").arg(n), QStringLiteral("Ответ %1.3").arg(n),
                 QStringLiteral("Ответ %1.4").arg(n), QStringLiteral("Ответ %1.5").arg(n), right});
}

// The texts a shown question puts into Memo7 ... Memo12.
inline QStringList questionTexts(int n)
{
    QStringList out{QStringLiteral("Вопрос %1").arg(n)};
    for (int i = 1; i <= 5; ++i)
        out << QStringLiteral("Ответ %1.%2").arg(n).arg(i);
    return out;
}

// The user enters the tab (from the first tab when it is open already).
inline void enter()
{
    auto *tabs = control<QTabWidget>("PageControl1");
    // Selecting the page that is already current emits no change signal, so the tab is left first
    // to make the entry a real one.
    if (tabs->currentIndex() == 3)
        tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(3);
}

inline void leave()
{
    control<QTabWidget>("PageControl1")->setCurrentIndex(0);
}

inline void show(int position)
{
    // Positions count from 1 as the student sees them, nodes from 0: position 1 is node 0.
    clickNode(list(), position - 1);
}

inline void choose(int item)
{
    QRadioButton *b = answers()->button(item);
    // The click lands 8 pixels from the left edge, on the round indicator, at half the height.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

// Typed key by key, Cyrillic included (QTest::keyClicks takes Latin-1 only).
inline void type(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

inline void handIn()
{
    QTest::mouseClick(handInButton(), Qt::LeftButton);
}

// The rows of Testing as stored, in position order.
inline QList<QVariantList> storedTest(TestDatabase &db)
{
    QSqlQuery q(db.db());
    q.exec(QStringLiteral("SELECT nom, nom1, otv FROM Testing ORDER BY id"));
    QList<QVariantList> rows;
    while (q.next())
        rows << QVariantList{q.value(0), q.value(1), q.value(2)};
    return rows;
}

inline QList<int> drawnNumbers(TestDatabase &db)
{
    QList<int> out;
    // Column 1 of a stored row is nom1, the number of the drawn question; column 0 is its position
    // in the test.
    for (const QVariantList &r : storedTest(db))
        out << r[1].toInt();
    return out;
}

inline QVariant storedAnswer(TestDatabase &db, int position)
{
    // The position is bound as text, so position 3 is looked up as "3".
    return db.scalar(QStringLiteral("SELECT otv FROM Testing WHERE nom = ?"), {QString::number(position)});
}

} // namespace TestingTab
