// The teacher's tab "Лексика": the words by topic, the entry dialog.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/connection.h"
#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/drill/drillmenus.h"
#include "ui/dialogs/unit3.h"
#include "ui/main/topicfilter.h"

#include <QMenu>

namespace {

// Adds one word and writes it at once; a refused word leaves no begun row.
void addWord(RowSource *words, const QString &rus, const QString &kaz, const QString &topic)
{
    words->insert();
    try {
        words->setValue(QStringLiteral("kaz"), kaz);
        words->setValue(QStringLiteral("rus"), rus);
        words->setValue(QStringLiteral("tema"), topic);
        words->post();
    } catch (...) {
        words->cancel();
        throw;
    }
}

} // namespace

void TForm1::connectTeacherVocabulary()
{
    ErrorGuard::connect(m_tab5->TreeView6, &TopicTree::Click, this, &TForm1::TreeView6Click);
    ErrorGuard::connect(m_tab5->TreeView6, &TopicTree::KeyboardMoved, this, &TForm1::TreeView6Click);
    ErrorGuard::connect(m_tab5->DBGrid2, &DBGrid::CellClick, this, &TForm1::DBGrid2CellClick);
    connectVocabularyMenu();
    DrillMenus::attachToTeacherGrid(this, m_tab5->DBGrid2,
                                    m_tab5->TabSheet9->findChild<QMenu *>(QStringLiteral("PopupMenu1")));
}

void TForm1::TreeView6Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    const std::optional<QString> topic = t.TreeView6->selectedText();
    if (!topic)
        return; // no topic chosen: nothing is filtered
    // Bound on the first topic: the grid shares the student's word list,
    // filter and current row.
    if (!t.DBGrid2->dataSource())
        t.DBGrid2->setDataSource(DataModule2->DataSource2);
    t.DBGrid2->show();
    CurrentSelection = *topic;
    showTopic(DataModule2->tblLeksika, CurrentSelection);
    t.Button7->setEnabled(true);
    VocabDeleteMode = 1;
    t.Panel18->show();
}

void TForm1::DBGrid2CellClick()
{
    if (!m_teacherAreaOpen)
        return;
    m_tab5->Button7->setEnabled(true);
    VocabDeleteMode = 2;
}

void TForm1::openWordDialog()
{
    Form3->show();
    Form3->raise();
    Form3->activateWindow();
    Form3->emptyBoxes();
    m_tab5->Button8->setEnabled(false);
}

void TForm1::deleteChosenVocabulary()
{
    Ui::TabSheet5 &t = *m_tab5;
    RowSource *words = DataModule2->tblLeksika;
    if (VocabDeleteMode == 2) {
        words->deleteCurrent();
        return;
    }
    if (VocabDeleteMode != 1)
        return;
    const std::optional<QString> topic = t.TreeView6->selectedText();
    if (!topic)
        return; // the tree was rebuilt since: no topic is chosen
    CurrentSelection = *topic;
    showTopic(words, CurrentSelection);
    // A click on a topic may have been only to look at it.
    if (!MessageBox::question(this, QStringLiteral("Подтверждение"),
                              QStringLiteral("Удалить раздел «%1» и все его слова (%2)?")
                                  .arg(CurrentSelection)
                                  .arg(words->recordCount())))
        return;
    {
        // All of the topic or none of it.
        Transaction transaction(*DataModule2->ADOConnection1, {words});
        words->deleteAllInView();
        transaction.commit();
    }
    DataModule2->zapLeksika->close();
    DataModule2->zapLeksika->open();
    FillTreeFromColumn(t.TreeView6, DataModule2->zapLeksika, QStringLiteral("tema"));
}

bool TForm1::StoreWordInChosenTopic(const QString &rus, const QString &kaz)
{
    if (!m_teacherAreaOpen)
        return true; // the area closed meanwhile: nothing is stored
    const std::optional<QString> topic = m_tab5->TreeView6->selectedText();
    if (!topic) {
        MessageBox::information(Form3, QStringLiteral("Информация"),
                                QStringLiteral("Сначала выберите раздел в списке слева: слово добавляется "
                                               "в выбранный раздел."));
        return false;
    }
    addWord(DataModule2->tblLeksika, rus, kaz, *topic);
    return true;
}

bool TForm1::StoreWordInNewTopic(const QString &rus, const QString &kaz, const QString &topic)
{
    if (!m_teacherAreaOpen)
        return true; // the area closed meanwhile: nothing is stored
    addWord(DataModule2->tblLeksika, rus, kaz, topic);
    DataModule2->zapLeksika->close();
    DataModule2->zapLeksika->open();
    FillTreeFromColumn(m_tab5->TreeView6, DataModule2->zapLeksika, QStringLiteral("tema"));
    return true;
}
