// Start-up of the main window, tab switching, the exit tab and the guide.
#include "ui/main/unit1.h"

#include "ui_tabsheet1.h"
#include "ui_tabsheet2.h"
#include "ui_tabsheet5.h"
#include "ui_tabsheet6.h"
#include "ui_unit1.h"

#include "content/documentcache.h"
#include "content/documents.h"
#include "content/documentviewer.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/servernotify.h"
#include "data/unit2.h"
#include "ui/controls/barrow.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/controls/workarea.h"
#include "ui/dialogs/unit6.h"

#include <algorithm>

#include <QApplication>
#include <QTabWidget>
#include <QTabBar>

void TForm1::connectNavigation()
{
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_selectingByProgram)
            return;
        ErrorGuard::run(this, [this] { PageControl1Change(); });
    });
}

void TForm1::connectExitTab()
{
    ErrorGuard::connect(m_tab6->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    ErrorGuard::connect(m_tab6->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    ErrorGuard::connect(m_tab6->Button13, &QPushButton::clicked, this, &TForm1::Button13Click);
    // On a narrow screen "ОК" and "Отмена" move left rather than off the bar.
    keepRowInBar(m_tab6->Panel10, {m_tab6->Label1, m_tab6->Button1, m_tab6->Button2}, 16);
}

void TForm1::selectPageByProgram(int index)
{
    ensureTabBuilt(index);
    m_selectingByProgram = true;
    m_ui->PageControl1->setCurrentIndex(index);
    m_selectingByProgram = false;
}

void TForm1::FormShow()
{
    // The first tab, unless its table is missing: then the first that works.
    int first = 0;
    while (first < m_ui->PageControl1->count() - 1 && !m_ui->PageControl1->isTabEnabled(first))
        ++first;
    selectPageByProgram(first);
    keepFittedToWorkArea(this);
    if (!tableMissing(DataModule2->tblTeoria))
        FillTreeFromColumn(m_tab1->TreeView1, DataModule2->tblTeoria, QStringLiteral("glava"));
}

void TForm1::PageControl1Change()
{
    const int tab = m_ui->PageControl1->currentIndex();
    // Away from the teacher's tab the area can only be closed again: the
    // teacher's login on the server ends now.
    if (tab != 4)
        leaveTeacherLogin();
    ensureTabBuilt(tab);
    // What others changed on the server since the lists were read is read
    // again now, before the lists are filled; never while a list is in use.
    QList<RowSource *> lists{DataModule2->tblTeoria, DataModule2->tblGlava, DataModule2->zapLeksika};
    if (tab == 2)
        lists << DataModule2->tblLeksika;
    if (tab == 3)
        lists << DataModule2->tblTest;
    DataModule2->serverChanges->readAgainIfStale(lists);
    if (tab == 0)
        m_tab1->Panel9->hide();
    // A list whose table is missing was told at start-up and stays empty.
    if (!tableMissing(DataModule2->tblTeoria))
        FillTreeFromColumn(m_tab1->TreeView1, DataModule2->tblTeoria, QStringLiteral("glava"));
    if (tab == 1)
        textsTabEntered();
    if (!tableMissing(DataModule2->tblGlava))
        refillTextsTree();
    if (tab == 2)
        vocabularyTabEntered();
    if (!tableMissing(DataModule2->zapLeksika))
        refillTopicsTree();
    if (tab == 3)
        DrawNewTest();
    if (tab == 4)
        closeAdministration();
}

QStringList TForm1::disableTabsWithoutTables()
{
    TDataModule2 &d = *DataModule2;
    m_missingTables.clear();
    for (const RowSource *rows : d.rowSources())
        // A computer's login never opens a server's register.
        // The user's own test file is made again at the tab's entry.
        if (!rows->isOpen() && !(rows == d.tblResult && d.ADOConnection1->isServer())
            && !(rows == d.tblTesting && d.testInOwnFile()))
            m_missingTables << rows;
    const auto missing = [this](const RowSource *rows) { return tableMissing(rows); };
    const QList<QList<RowSource *>> needs{
        {d.tblTeoria}, {d.tblGlava}, {d.tblLeksika, d.zapLeksika}, {d.tblTest, d.tblTesting}};
    QStringList disabled;
    for (int tab = 0; tab < needs.size(); ++tab) {
        if (std::none_of(needs[tab].begin(), needs[tab].end(), missing))
            continue;
        m_ui->PageControl1->setTabEnabled(tab, false);
        disabled << QStringLiteral("«%1»").arg(m_ui->PageControl1->tabText(tab));
    }
    // The teacher's tabs are built to be disabled: a rare start, and their titles are theirs.
    const QList<RowSource *> teacherNeeds{d.tblTeoria, d.tblGlava, d.zapLeksika, d.tblTest, d.tblResult};
    if (std::any_of(teacherNeeds.begin(), teacherNeeds.end(), missing) || tableMissing(d.tblLeksika)) {
        QTabWidget *tabs = m_tab5->PageControl2; // built now, the tabs disabled as it is
        for (int tab = 0; tab < tabs->count(); ++tab)
            if (!tabs->isTabEnabled(tab))
                disabled << QStringLiteral("«%1 — %2»").arg(m_ui->PageControl1->tabText(4), tabs->tabText(tab));
    }
    return disabled;
}

void TForm1::disableTeacherTabsWithoutTables()
{
    TDataModule2 &d = *DataModule2;
    const QList<RowSource *> needs{d.tblTeoria, d.tblGlava, d.zapLeksika, d.tblTest, d.tblResult};
    QTabWidget *tabs = m_tab5->PageControl2;
    for (int tab = 0; tab < needs.size() && tab < tabs->count(); ++tab)
        if (tableMissing(needs[tab]) || (tab == 2 && tableMissing(d.tblLeksika)))
            tabs->setTabEnabled(tab, false);
}

void TForm1::writeAndCloseRowSources()
{
    if (!DataModule2)
        return;
    // An editor still open in a grid hands its text to the row first.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focus->clearFocus();
    // The program ends whatever happens: a change that cannot be written now
    // is told once and dropped as its row source closes. Once a database
    // has refused one, the others on it are not sent: each would wait for it
    // again. The user's own test file is a database of its own.
    DataModule2->ADOConnection1->setClosing();
    DataModule2->testingConnection()->setClosing();
    QStringList failures;
    QStringList refusing; // the connections that refused
    const QList<RowSource *> rowSources = DataModule2->rowSources();
    for (RowSource *rows : rowSources) {
        if (!rows->isOpen() || !rows->isModified())
            continue;
        const QString database = rows->database().connectionName();
        if (refusing.contains(database)) {
            failures << QStringLiteral("Изменение в «%1» не сохранено: база данных не принимает записи.")
                            .arg(rows->tableName());
            continue;
        }
        try {
            rows->writePending();
        } catch (const ValueError &e) {
            failures << e.message();
        } catch (const PraktikaError &e) {
            failures << e.message();
            refusing << database;
        } catch (const std::exception &e) {
            failures << QString::fromUtf8(e.what());
            refusing << database;
        }
    }
    for (RowSource *rows : rowSources)
        rows->close();
    if (failures.isEmpty())
        return;
    QString told = failures.join(u'\n')
                   + (failures.size() == 1 ? QStringLiteral("\n\nПрограмма закрывается: несохранённое изменение отброшено.")
                                           : QStringLiteral("\n\nПрограмма закрывается: несохранённые изменения отброшены."));
    // Handed-in tests never wait in a row source: they are in the waiting file.
    try {
        if (const int waiting = Outbox::waiting())
            told += QStringLiteral(" Сданные тесты, которые ещё не попали в журнал (%1), сохранены на этом компьютере "
                                   "и будут переданы при следующем запуске программы.")
                        .arg(waiting);
    } catch (...) {
        // The waiting file is read again at the next start.
    }
    MessageBox::error(this, told);
}

void TForm1::Button1Click()
{
    writeAndCloseRowSources();
    close();
}

void TForm1::Button2Click()
{
    selectPageByProgram(0);
}

void TForm1::Button13Click()
{
    Form6->show();
    Form6->raise();
    Form6->activateWindow();
    keepFittedToWorkArea(Form6);
    ProgramFolder = DocumentCache::documentsBase();
    Form6->viewer()->Navigate(Content::guidePath(ProgramFolder));
}
