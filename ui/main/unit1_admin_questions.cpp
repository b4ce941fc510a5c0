// The teacher's tab "Тесты": the question bank editor.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/textrules.h"
#include "ui/controls/topictree.h"
#include "ui/main/answerlayout.h"
#include "data/scoring.h"

#include <QPlainTextEdit>
#include <QTextDocument>

#include <array>

namespace {

QList<QPlainTextEdit *> questionMemos(Ui::TabSheet5 &t)
{
    return {t.Memo1, t.Memo2, t.Memo3, t.Memo4, t.Memo5, t.Memo6};
}

// The columns of Memo1 ... Memo6.
const std::array<QString, 6> QuestionColumns = {QStringLiteral("vop"), QStringLiteral("ot1"), QStringLiteral("ot2"),
                                                QStringLiteral("ot3"), QStringLiteral("ot4"), QStringLiteral("ot5")};

const QString QuestionLabel = QStringLiteral("Вопрос №");

// What the box holds, its line breaks as "\n"; toPlainText() would also
// turn no-break spaces into plain ones.
QString boxText(const QPlainTextEdit *memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// "Сохранить" is enabled only while an addition or edit begun here waits
// for it.
bool questionBegun(Ui::TabSheet5 &t)
{
    const RowSource::State state = DataModule2->tblTest->state();
    return t.Button12->isEnabled() || state == RowSource::State::Insert || state == RowSource::State::Edit;
}

// A move of the bank has dropped the begun addition or edit: nothing is
// left for "Сохранить" to store.
void questionDropped(Ui::TabSheet5 &t)
{
    t.Button12->setEnabled(false);
    t.Button10->setEnabled(true);
}

} // namespace

void TForm1::connectQuestionEditor()
{
    Ui::TabSheet5 &t = *m_tab5;
    for (QPlainTextEdit *memo : questionMemos(t)) {
        memo->setFont(windowDefinitionFont(16));
        setTextColor(memo, Qt::black);
        applyTextRules(memo);
    }
    layOutAnswerGroup(t.RadioGroup2);
    setTextColor(t.RadioGroup2, Qt::black);
    t.TreeView7->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ErrorGuard::connect(t.TreeView7, &TopicTree::Click, this, &TForm1::TreeView7Click);
    // What the keys move to is shown, as a click shows it.
    ErrorGuard::connect(t.TreeView7, &TopicTree::KeyboardMoved, this, &TForm1::TreeView7Click);
    ErrorGuard::connect(t.Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    ErrorGuard::connect(t.Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
    ErrorGuard::connect(t.Button12, &QPushButton::clicked, this, &TForm1::Button12Click);
    connectQuestionsMenu();
}

void TForm1::questionsTabEntered()
{
    Ui::TabSheet5 &t = *m_tab5;
    const bool begun = questionBegun(t);
    t.Label5->setText(QuestionLabel + QString::number(DataModule2->tblTest->recordCount() + 1));
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->clear();
    t.RadioGroup2->setItemIndex(-1);
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(false);
    for (QWidget *w : std::initializer_list<QWidget *>{t.Button6, t.Button7, t.Button8})
        w->setEnabled(false);
    // The boxes show no question now, so there is none to edit.
    t.Button11->setEnabled(false);
    m_questionShown = 0;
    FillQuestionNumbers();
    if (begun)
        questionDropped(t);
}

void TForm1::FillQuestionNumbers()
{
    TopicTree *list = m_tab5->TreeView7;
    RowSource *bank = DataModule2->tblTest;
    list->clearNodes();
    bank->first();
    // Locating the first row's own number leaves the bank there and has the
    // numbers indexed (a save changed them), so that the question chosen
    // next is shown at once.
    if (!bank->isEmpty())
        bank->locate(QStringLiteral("nom"), bank->value(QStringLiteral("nom")),
                     RowSource::CaseInsensitive | RowSource::PartialKey);
    const int n = bank->recordCount();
    QStringList numbers;
    numbers.reserve(n);
    for (int k = 1; k <= n; ++k)
        numbers << QString::number(k);
    list->addNodes(numbers);
}

void TForm1::TreeView7Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    const std::optional<QString> selected = t.TreeView7->selectedText();
    if (!selected)
        return;
    const QString k = *selected;
    RowSource *bank = DataModule2->tblTest;
    const bool begun = questionBegun(t);

    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(true);
    t.Label5->setText(QuestionLabel + k);
    const bool found =
        bank->locate(QStringLiteral("nom"), k.toLongLong(), RowSource::CaseInsensitive | RowSource::PartialKey);
    if (begun)
        questionDropped(t);
    if (!found) {
        // No question has that number: the boxes show none, so none is edited.
        m_questionShown = 0;
        for (QPlainTextEdit *memo : questionMemos(t))
            memo->clear();
        t.RadioGroup2->setItemIndex(-1);
        t.Button11->setEnabled(false);
        return;
    }
    m_questionShown = bank->value(QStringLiteral("nom")).toInt();

    const QList<QPlainTextEdit *> memos = questionMemos(t);
    for (qsizetype i = 0; i < memos.size(); ++i)
        memos[i]->setPlainText(bank->text(QuestionColumns[size_t(i)]));
    t.RadioGroup2->setItemIndex(Scoring::answerItem(bank->value(QStringLiteral("ot"))));
    t.Button11->setEnabled(true);
}

void TForm1::Button10Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    RowSource *bank = DataModule2->tblTest;
    const int n = bank->recordCount();
    t.Label5->setText(QuestionLabel + QString::number(n + 1));
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->clear();
    t.RadioGroup2->setItemIndex(-1);
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(false);
    bank->insert();
    t.Button12->setEnabled(true);
    t.Button11->setEnabled(false);
    QuestionNoToSave = n + 1;
}

void TForm1::Button11Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    RowSource *bank = DataModule2->tblTest;
    // A save since the question was shown left the bank on its first row.
    if (m_questionShown <= 0 || !bank->locate(QStringLiteral("nom"), m_questionShown)) {
        t.Button11->setEnabled(false);
        return; // no question shown: nothing to edit
    }
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(false);
    bank->edit();
    t.Button12->setEnabled(true);
    t.Button10->setEnabled(false);
    // An edit keeps the question's own number.
    QuestionNoToSave = m_questionShown;
}

void TForm1::Button12Click()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    RowSource *bank = DataModule2->tblTest;
    bank->setValue(QStringLiteral("nom"), qint64(QuestionNoToSave));
    const QList<QPlainTextEdit *> memos = questionMemos(t);
    for (qsizetype i = 0; i < memos.size(); ++i)
        bank->setValue(QuestionColumns[size_t(i)], boxText(memos[i]));
    const QString letter = Scoring::answerLetter(t.RadioGroup2->itemIndex());
    if (!letter.isEmpty())
        bank->setValue(QStringLiteral("ot"), letter);
    const bool adding = bank->state() == RowSource::State::Insert;
    try {
        bank->post();
    } catch (...) {
        // A refused text: the addition or edit stays begun with nothing
        // written yet, and what was typed stays in the boxes to be put right.
        bank->cancel();
        if (adding)
            bank->insert();
        else
            bank->edit();
        throw;
    }
    t.Button12->setEnabled(false);
    t.Button10->setEnabled(true);
    FillQuestionNumbers();
    for (QPlainTextEdit *memo : questionMemos(t))
        memo->setReadOnly(true);
}
