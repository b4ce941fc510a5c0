// Start-up of the main window, tab switching, the exit tab and the guide.
#include "ui/main/unit1.h"

#include "ui_tabsheet1.h"
#include "ui_unit1.h"

#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/topictree.h"
#include "ui/controls/workarea.h"

#include <QTabBar>

void TForm1::connectNavigation()
{
    connect(m_ui->PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (m_selectingByProgram)
            return;
        ErrorGuard::run(this, [this] { PageControl1Change(); });
    });
}

void TForm1::selectPageByProgram(int index)
{
    m_selectingByProgram = true;
    m_ui->PageControl1->setCurrentIndex(index);
    m_selectingByProgram = false;
}

void TForm1::FormShow()
{
    selectPageByProgram(0);
    keepFittedToWorkArea(this);
    FillTreeFromColumn(m_tab1->TreeView1, DataModule2->tblTeoria, QStringLiteral("glava"));
}

void TForm1::PageControl1Change()
{
    const int tab = m_ui->PageControl1->currentIndex();
    if (tab == 0)
        m_tab1->Panel9->hide();
    FillTreeFromColumn(m_tab1->TreeView1, DataModule2->tblTeoria, QStringLiteral("glava"));
    if (tab == 1)
        textsTabEntered();
    refillTextsTree();
    if (tab == 2)
        vocabularyTabEntered();
    refillTopicsTree();
    if (tab == 3)
        DrawNewTest();
    if (tab == 4)
        closeAdministration();
}

void TForm1::Button1Click()
{
}

void TForm1::Button2Click()
{
}

void TForm1::Button13Click()
{
}
