// The tab "Лексика": the topics, the words of the chosen one, the search.
#include "ui/main/unit1.h"

#include "ui_tabsheet3.h"

#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/clickfilter.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"
#include "ui/drill/drillmenus.h"
#include "ui/main/topicfilter.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Moves the word list to the first word that begins with the typed text, in
// either letter case; a text that begins no word leaves the row where it was.
void searchWords(Ui::TabSheet3 &tab, const QString &column)
{
    DataModule2->tblLeksika->locate(column, tab.Edit1->text(),
                                    RowSource::CaseInsensitive | RowSource::PartialKey);
    // Before the first topic the grid is hidden and takes no focus; the row
    // has moved all the same.
    tab.DBGrid1->setFocus();
}

} // namespace

void TForm1::connectVocabulary()
{
    m_tab3->RadioGroup1->setItems({QStringLiteral("русский"), QStringLiteral("казахский"), QStringLiteral("оба")});
    m_tab3->RadioGroup1->setColumns(3);
    // The captions of the bar's groups sit on the frame line, so that 45
    // pixels hold a row of controls. Set after the fonts: a style sheet keeps
    // the font its widgets had when it was applied.
    m_tab3->Panel4->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 3px; margin-top: 9px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0px 3px; }"));
    m_tab3->RadioGroup1->layout()->setContentsMargins(8, 0, 8, 0);

    ErrorGuard::connect(m_tab3->TreeView3, &TopicTree::Click, this, &TForm1::TreeView3Click);
    ErrorGuard::connect(m_tab3->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    ErrorGuard::connect(m_tab3->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    ErrorGuard::connect(ClickFilter::on(m_tab3->GroupBox1, ClickFilter::Where::OutsideChildren),
                        &ClickFilter::Click, this, &TForm1::GroupBox1Click);
    bindEdit1Click(m_tab3->Edit1);
    DrillMenus::attachToStudentTab(this, m_tab3->TreeView3, m_tab3->DBGrid1);
}

void TForm1::bindEdit1Click(QWidget *edit)
{
    if (!edit)
        return;
    ErrorGuard::connect(ClickFilter::on(edit), &ClickFilter::Click, this, &TForm1::Edit1Click);
}

// The main window is built before the data module, so DBGrid1 gets its data
// source when a topic is first shown; until then it is hidden anyway.
void TForm1::bindVocabularyGrid()
{
    if (!m_tab3->DBGrid1->dataSource() && DataModule2)
        m_tab3->DBGrid1->setDataSource(DataModule2->DataSource2);
}

void TForm1::TreeView3Click()
{
    const std::optional<QString> topic = m_tab3->TreeView3->selectedText();
    if (!topic)
        return; // no topic chosen (an empty tree, or right after a rebuild): nothing changes
    bindVocabularyGrid();
    m_tab3->DBGrid1->show();
    CurrentSelection = *topic;
    showTopic(DataModule2->tblLeksika, CurrentSelection);
    m_tab3->Edit1->clear();
    m_tab3->Panel6->show();
}

void TForm1::Button3Click()
{
    searchWords(*m_tab3, QStringLiteral("rus"));
}

void TForm1::Button4Click()
{
    searchWords(*m_tab3, QStringLiteral("kaz"));
}

void TForm1::Edit1Click()
{
    m_tab3->Edit1->clear();
}

void TForm1::GroupBox1Click()
{
    m_tab3->Edit1->clear();
}

void TForm1::vocabularyTabEntered()
{
    m_tab3->RadioGroup1->setItemIndex(-1);
    m_tab3->Edit1->clear();
}

void TForm1::refillTopicsTree()
{
    FillTreeFromColumn(m_tab3->TreeView3, DataModule2->zapLeksika, QStringLiteral("tema"));
}
