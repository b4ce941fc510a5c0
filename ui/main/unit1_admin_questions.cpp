// The teacher's tab "Тесты": the question bank editor.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/topictree.h"
#include "ui/main/answerlayout.h"

#include <QPlainTextEdit>

namespace {

QList<QPlainTextEdit *> questionMemos(Ui::TabSheet5 &t)
{
    return {t.Memo1, t.Memo2, t.Memo3, t.Memo4, t.Memo5, t.Memo6};
}

} // namespace

void TForm1::connectQuestionEditor()
{
    Ui::TabSheet5 &t = *m_tab5;
    for (QPlainTextEdit *memo : questionMemos(t)) {
        memo->setFont(windowDefinitionFont(16));
        setTextColor(memo, Qt::black);
    }
    layOutAnswerGroup(t.RadioGroup2);
    setTextColor(t.RadioGroup2, Qt::black);
    t.TreeView7->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TForm1::questionsTabEntered()
{
    Ui::TabSheet5 &t = *m_tab5;
    t.Label5->setText(QStringLiteral("Вопрос №") + QString::number(DataModule2->tblTest->recordCount() + 1));
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->clear();
    t.RadioGroup2->setItemIndex(-1);
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(false);
    for (QWidget *w : std::initializer_list<QWidget *>{t.Button6, t.Button7, t.Button8})
        w->setEnabled(false);
    FillQuestionNumbers();
}

void TForm1::FillQuestionNumbers()
{
    TopicTree *list = m_tab5->TreeView7;
    RowSource *bank = DataModule2->tblTest;
    list->clearNodes();
    bank->first();
    const int n = bank->recordCount();
    QStringList numbers;
    numbers.reserve(n);
    for (int k = 1; k <= n; ++k)
        numbers << QString::number(k);
    list->addNodes(numbers);
}


void TForm1::TreeView7Click()
{
}

void TForm1::Button10Click()
{
}

void TForm1::Button11Click()
{
}

void TForm1::Button12Click()
{
}
