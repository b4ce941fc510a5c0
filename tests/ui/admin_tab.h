#pragma once

// The teacher's area of a started program, driven as the teacher does: test
// settings with a password of their own, the log-in, clicks on the tabs.

#include "data/passwordhash.h"
#include "data/settings.h"
#include "support/guitest.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit5.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace AdminTab {

// On the server it is the teacher's login's password.
inline const QString Password = TestDatabase::teacherPassword();

template <typename T>
T *named(const char *name)
{
    return ProgramFixture::find<T>(QString::fromLatin1(name));
}

// A control of a dialog: the dialogs reuse the main window's names.
template <typename T>
T *inWindow(QWidget *window, const char *name)
{
    return window ? window->findChild<T *>(QString::fromLatin1(name)) : nullptr;
}

template <typename T>
T *inForm5(const char *name)
{
    return inWindow<T>(Form5, name);
}

template <typename T>
T *inForm3(const char *name)
{
    return inWindow<T>(Form3, name);
}

inline void clickTab(const char *control, int index)
{
    auto *tabs = named<QTabWidget>(control);
    QVERIFY2(tabs, control);
    QTabBar *bar = tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QCOMPARE(tabs->currentIndex(), index);
}

inline void click(const char *button)
{
    auto *b = named<QPushButton>(button);
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Typed key by key, as a user types: QTest::keyClicks knows Latin letters only.
inline void typeInto(QLineEdit *edit, const QString &text)
{
    QVERIFY(edit);
    edit->setFocus();
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

inline QStringList column(TestDatabase &db, const QString &sql)
{
    QSqlQuery q(db.db());
    QStringList out;
    if (!q.exec(sql))
        return {QStringLiteral("<failed>")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Settings files of the test's own, with the password set (cheaply hashed)
// or none at all.
class TestSettings
{
public:
    explicit TestSettings(bool withPassword = true)
    {
        Settings::useFilesForTests(m_dir.filePath(QStringLiteral("system.ini")),
                                   m_dir.filePath(QStringLiteral("user.ini")));
        if (withPassword)
            Settings::setAdminPasswordHash(PasswordHash::make(Password, 1000), Settings::Scope::User);
    }
    ~TestSettings() { Settings::useDefaultFiles(); }
    QString userFile() const { return m_dir.filePath(QStringLiteral("user.ini")); }

private:
    QTemporaryDir m_dir;
};

// The program on a small course, on the administration tab.
class Admin
{
public:
    explicit Admin(bool withPassword = true) : settings(withPassword) {}

    bool start()
    {
        auto &db = program.database;
        db.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (4, 'tst_admin_a10.htm', 'Тема 10')"));
        db.exec(QStringLiteral("INSERT INTO Teoria (nom, file, glava) VALUES (2, 'tst_admin_a1.htm', 'Тема 1')"));
        db.exec(QStringLiteral("INSERT INTO Glava (nom, file, tema) VALUES (1, 'tst_admin_t1.htm', 'Мәтін')"));
        db.exec(QStringLiteral("INSERT INTO Leksika (kaz, rus, tema) VALUES ('су', 'вода', 'Табиғат')"));
        for (int k = 1; k <= 3; ++k)
            db.exec(QStringLiteral("INSERT INTO Test (nom, vop, ot1, ot2, ot3, ot4, ot5, ot) "
                                   "VALUES (?, ?, 'a', 'b', 'c', 'd', 'e', 'A')"),
                    {k, QStringLiteral("Сұрақ %1").arg(k)});
        for (const auto &m : extraSql)
            db.exec(m);
        if (!program.start())
            return false;
        clickTab("PageControl1", 4);
        return true;
    }

    void logIn(const QString &typed = Password)
    {
        typeInto(named<QLineEdit>("Edit2"), typed);
        click("Button5");
    }

    bool isOpen() const { return named<QWidget>("Panel12")->isVisible(); }

    TestSettings settings;
    ProgramFixture program;
    QStringList extraSql;
};

inline bool enabled(const char *button)
{
    return named<QPushButton>(button)->isEnabled();
}

} // namespace AdminTab
