// The tab "Тестирование": drawing, answering and scoring a test.
#include "ui/main/unit1.h"

#include "ui_tabsheet4.h"
#include "ui_unit1.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "data/values.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/fittext.h"
#include "ui/controls/radiogroup.h"
#include "ui/controls/textrules.h"
#include "ui/controls/topictree.h"
#include "ui/dialogs/unit4.h"
#include "ui/main/answerlayout.h"
#include "data/scoring.h"

#include <QDate>
#include <QRadioButton>
#include <QUuid>

void TForm1::layOutTestingTab()
{
    Ui::TabSheet4 &t = *m_tab4;
    layOutAnswerGroup(t.RadioGroup3);
    t.Label3->setTextFormat(Qt::PlainText); // "Вопрос №" and a position, as stored

    t.Label4->setFont(windowDefinitionFont(16, true));
    setTextColor(t.Label4, Qt::blue);
    t.Label4->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The bottom line under the group: the label, the name box right after
    // it, the button at the right end.
    constexpr int gap = 6;
    const int lineWidth = t.RadioGroup3->width();
    narrowFontToFit(t.Label4, t.Label4->text(), lineWidth - t.Edit3->width() - t.Button9->width() - 2 * gap);
    t.Label4->adjustSize();
    t.Label4->setGeometry(t.RadioGroup3->x(), t.Label4->y(), t.Label4->width(), t.Edit3->height());
    t.Edit3->move(t.Label4->geometry().right() + 1 + gap, t.Label4->y());
    t.Button9->move(t.RadioGroup3->geometry().right() + 1 - t.Button9->width(), t.Label4->y());
    t.TreeView8->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyTextRules(t.Edit3, 50); // the register's name column

    // Memo7, the answers' group, Memo8 ... Memo12, the list, the button, the name.
    QList<QWidget *> order{t.Memo7};
    for (int i = 0; i < t.RadioGroup3->items().size(); ++i)
        order << t.RadioGroup3->button(i);
    order << t.Memo8 << t.Memo9 << t.Memo10 << t.Memo11 << t.Memo12 << t.TreeView8 << t.Button9 << t.Edit3;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void TForm1::connectTesting()
{
    layOutTestingTab();
    ErrorGuard::connect(m_tab4->TreeView8, &TopicTree::Click, this, &TForm1::TreeView8Click);
    ErrorGuard::connect(m_tab4->RadioGroup3, &RadioGroup::Click, this, &TForm1::RadioGroup3Click);
    ErrorGuard::connect(m_tab4->Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
}

namespace {

// After a failed draw the previous test's rows are kept (the draw's
// transaction is rolled back), so the list shows their positions again and
// each of them can still be shown and answered; should the rows not be
// readable now, the list shows what it showed before the draw.
void listKeptTest(TopicTree *list, RowSource *testing, const QStringList &listedBefore)
{
    try {
        FillTreeFromColumn(list, testing, QStringLiteral("nom"));
    } catch (...) {
        // The draw's own failure is the one the user is told about.
        list->clearNodes();
        list->addNodes(listedBefore);
    }
}

// An answer chosen and not yet written, and the row it belongs to.
struct PendingAnswer
{
    qint64 rowId;
    QVariant otv;
};

std::optional<PendingAnswer> pendingAnswer(RowSource *testing)
{
    if (testing->state() != RowSource::State::Edit || !testing->isModified())
        return std::nullopt;
    return PendingAnswer{testing->rowIdAt(testing->recordNo()), testing->value(QStringLiteral("otv"))};
}

// After a failed draw, whose rollback took the answer along with the rest:
// the answer is chosen again on its row and written on its own; should that
// fail too, it stays pending, for the next move to write.
void keepPendingAnswer(RowSource *testing, const PendingAnswer &pending)
{
    try {
        for (int row = 0; row < testing->recordCount(); ++row) {
            if (testing->rowIdAt(row) != pending.rowId)
                continue;
            testing->moveTo(row);
            testing->edit();
            testing->setValue(QStringLiteral("otv"), pending.otv);
            testing->post();
            return;
        }
    } catch (...) {
        // The draw's own failure is the one the user is told about.
    }
}

// Moves the bank to its first question, dropping an edit begun in the
// question editor. A bank not read yet has none; it is read by the first
// question shown, not by the draw, and stands on its first row then.
void bankToFirst(RowSource *bank)
{
    if (bank->isLoaded())
        bank->first();
}

// On a shared database one program of the user has the user's test.
const QString TestOpenElsewhere = QStringLiteral(
    "Тест уже открыт в другом окне программы этого пользователя. Здесь новый тест не составлен, чтобы не "
    "испортить тот: продолжите тест в том окне или закройте его и снова откройте здесь вкладку «Тестирование».");

// The number of questions, from the file without reading them where it can.
quint32 questionCount(const RowSource *bank)
{
    if (const std::optional<RowSource::FirstRows> counted = bank->firstRows(0))
        return quint32(counted->total);
    return quint32(bank->recordCount());
}

// A hand-in the register never takes as it is: it waits for nothing.
void dropRefused(const QUuid &key, const QString &unkept)
{
    try {
        if (unkept.isEmpty())
            Outbox::dropResult(key);
    } catch (const PraktikaError &) {
        // Waiting, it is skipped at delivery as it is refused again.
    }
}

// The register did not take the hand-in and the waiting file could not keep it.
PraktikaError keptNowhere(const PraktikaError &failure, const QString &unkept)
{
    return PraktikaError(QStringLiteral("Тест не сдан: результат не удалось ни записать в журнал (%1), ни "
                                        "сохранить на этом компьютере (%2). Ответы остались на вкладке; "
                                        "повторите «Сдать тест».")
                             .arg(failure.message(), unkept));
}

// Where the user cannot write the shared file, the hand-in helper scores
// the hand-in and writes the register. The hand-in waits in the waiting file
// until the helper has answered, so that a helper that cannot run now loses
// nothing; the figures shown are the helper's.
void handInThroughHelper(QWidget *parent, RowSource *testing, const Outbox::Graded &graded, const QString &unkept)
{
    testing->first(); // writes the answer chosen last
    testing->last();
    Outbox::Scored scored;
    try {
        scored = Outbox::sendToHelper(graded);
    } catch (const Outbox::Refused &) {
        // As it is the register never takes it: nothing waits, the answers stay on the tab.
        dropRefused(graded.key, unkept);
        throw;
    } catch (const PraktikaError &failure) {
        if (!unkept.isEmpty())
            throw keptNowhere(failure, unkept);
        // As on a file of one's own: the marks are shown, the result waits.
        const double p = Scoring::percentage(graded.correct.value_or(0));
        Form4->showResults(graded.result.fio, TestLength, graded.correct.value_or(0), Scoring::mark(p),
                           Scoring::grade(p).longText);
        MessageBox::information(parent, QStringLiteral("Информация"),
                                QStringLiteral("%1 Результат сохранён на этом компьютере и будет записан в журнал "
                                               "автоматически при следующей сдаче теста или при следующем запуске "
                                               "программы.")
                                    .arg(failure.message()));
        return;
    }
    try {
        Outbox::dropResult(graded.key);
    } catch (const PraktikaError &) {
        // Sent again later, the key gets the same figures: nothing is stored twice.
    }
    const double p = Scoring::percentage(scored.correct);
    Form4->showResults(graded.result.fio, scored.kol, scored.correct, Scoring::mark(p), Scoring::grade(p).longText);
    Outbox::deliver(*DataModule2); // what waited from before goes in too
}

} // namespace

quint32 TForm1::RandomBelow(quint32 N)
{
    return Scoring::randomBelow(RandomState, N);
}

void TForm1::DrawNewTest()
{
    Ui::TabSheet4 &t = *m_tab4;
    RowSource *testing = DataModule2->tblTesting;
    RowSource *bank = DataModule2->tblTest;

    if (!DataModule2->holdOwnTest()) {
        MessageBox::information(this, QStringLiteral("Информация"), TestOpenElsewhere);
        return;
    }
    const QStringList listedBefore = t.TreeView8->nodeTexts();
    t.TreeView8->clearNodes();
    for (QPlainTextEdit *memo : {t.Memo7, t.Memo8, t.Memo9, t.Memo10, t.Memo11, t.Memo12})
        memo->clear();
    t.Edit3->clear();

    QStringList positions;
    for (int k = 1; k <= TestLength; ++k)
        positions << QString::number(k);

    if (DataModule2->ADOConnection1->isServer()) {
        // The server draws, where no computer can choose its questions; a
        // failed draw leaves the previous test there, listed again.
        try {
            testing->first(); // an answer still pending is written first
            t.RadioGroup3->setItemIndex(-1);
            bankToFirst(bank);
            DataModule2->drawTestOnServer(!m_serverRunDrawn);
            testing->last();
        } catch (...) {
            listKeptTest(t.TreeView8, testing, listedBefore);
            throw;
        }
        m_serverRunDrawn = true;
        t.TreeView8->addNodes(positions);
        return;
    }

    // The old test goes and the new one comes in one transaction, with the
    // answer still pending: one commit. A failure leaves the previous test
    // as it was, listed again, its answer written on its own after all, and
    // the generator where it stood.
    const quint32 stateBefore = RandomState;
    const std::optional<PendingAnswer> pending = pendingAnswer(testing);
    try {
        Transaction transaction(*DataModule2->testingConnection(), {testing, bank});
        testing->first();
        const int rows = testing->recordCount();
        for (int i = 0; i < rows; ++i)
            testing->deleteCurrent();
        t.RadioGroup3->setItemIndex(-1);
        bankToFirst(bank);
        // Taken inside the draw's transaction: it cannot change between the positions.
        const quint32 n = questionCount(bank);
        for (int k = 1; k <= TestLength; ++k) {
            testing->insert();
            testing->setValue(QStringLiteral("nom"), QString::number(k));
            testing->setValue(QStringLiteral("nom1"), qint64(RandomBelow(n)) + 1);
            testing->post();
        }
        transaction.commit();
    } catch (...) {
        RandomState = stateBefore;
        if (pending)
            keepPendingAnswer(testing, *pending);
        listKeptTest(t.TreeView8, testing, listedBefore);
        throw;
    }
    t.TreeView8->addNodes(positions);
}

void TForm1::showNoQuestion()
{
    Ui::TabSheet4 &t = *m_tab4;
    for (QPlainTextEdit *memo : {t.Memo7, t.Memo8, t.Memo9, t.Memo10, t.Memo11, t.Memo12})
        memo->clear();
    t.RadioGroup3->setItemIndex(-1);
}

void TForm1::TreeView8Click()
{
    Ui::TabSheet4 &t = *m_tab4;
    const std::optional<QString> selected = t.TreeView8->selectedText();
    if (!selected)
        return;
    const QString s = *selected;
    t.Label3->setText(QStringLiteral("Вопрос №") + s);

    RowSource *testing = DataModule2->tblTesting;
    RowSource *bank = DataModule2->tblTest;
    const auto options = RowSource::CaseInsensitive | RowSource::PartialKey;
    testing->locate(QStringLiteral("nom"), s, options);
    const qint64 q = Values::toInteger(Values::toText(testing->value(QStringLiteral("nom1")), QStringLiteral("nom1")),
                                       QStringLiteral("nom1"));
    if (!bank->locate(QStringLiteral("nom"), q, options)) {
        // A number no question carries: show nothing rather than another question.
        showNoQuestion();
        return;
    }

    const std::pair<QPlainTextEdit *, const char16_t *> fills[] = {
        {t.Memo7, u"vop"}, {t.Memo8, u"ot1"}, {t.Memo9, u"ot2"}, {t.Memo10, u"ot3"}, {t.Memo11, u"ot4"}, {t.Memo12, u"ot5"},
    };
    for (const auto &[memo, column] : fills) {
        const QString name = QString::fromUtf16(column);
        memo->setPlainText(Values::toText(bank->value(name), name));
    }

    t.RadioGroup3->setItemIndex(-1);
    const QVariant answer = testing->value(QStringLiteral("otv"));
    if (!Values::equal(answer, QString()))
        t.RadioGroup3->setItemIndex(Scoring::answerItem(answer));
}

void TForm1::RadioGroup3Click()
{
    RowSource *testing = DataModule2->tblTesting;
    if (!DataModule2->holdsOwnTest()) {
        m_tab4->RadioGroup3->setItemIndex(-1); // nothing is recorded
        throw PraktikaError(TestOpenElsewhere);
    }
    testing->edit();
    const QString letter = Scoring::answerLetter(m_tab4->RadioGroup3->itemIndex());
    if (!letter.isEmpty())
        testing->setValue(QStringLiteral("otv"), letter);
    // Written by the next move of the test's rows.
}

void TForm1::Button9Click()
{
    RowSource *testing = DataModule2->tblTesting;
    // The rows in the user's file are the other program's test.
    if (!DataModule2->holdsOwnTest())
        throw PraktikaError(QStringLiteral("Тест не сдан: в этом окне тест не составлен, потому что он открыт в "
                                           "другом окне программы этого пользователя. Сдайте тест в том окне."));
    // No test drawn, no result: a test never drawn is not handed in as an F.
    if (testing->recordCount() == 0)
        throw PraktikaError(QStringLiteral("Тест не сдан: тест не составлен, в нём нет ни одного вопроса. Чтобы "
                                           "составить тест, перейдите на другую вкладку и снова откройте вкладку "
                                           "«Тестирование»."));
    if (DataModule2->ADOConnection1->isServer()) {
        testing->first();
        handInToServer();
        return;
    }
    handInToFile();
}

// On the file the program scores. The hand-in goes to the waiting file
// before anything is written, so that a write the database refuses (a lock
// held elsewhere, a full disk) loses nothing: it is written in later, once.
void TForm1::handInToFile()
{
    RowSource *testing = DataModule2->tblTesting;
    RowSource *bank = DataModule2->tblTest;
    const QString name = m_tab4->Edit3->text();
    Outbox::Graded graded{QUuid::createUuid(), {name, QDate::currentDate(), TestLength, {}}, 0, {}};

    // Scored as the rows stand, the answer chosen last included, before any
    // row is written.
    const int rows = testing->recordCount();
    const int current = testing->recordNo();
    const auto cell = [testing, current](int row, const QString &column) {
        const int field = testing->fieldIndex(column);
        return row == current || field < 0 ? testing->value(column) : testing->valueAt(row, field);
    };
    int correct = 0;
    for (int r = 0; r < rows; ++r) {
        const QVariant nom1 = cell(r, QStringLiteral("nom1"));
        const QVariant otv = cell(r, QStringLiteral("otv"));
        const bool found = bank->locate(QStringLiteral("nom"), nom1);
        const QVariant right = found ? bank->value(QStringLiteral("ot")) : QVariant();
        const bool counts = Scoring::isCorrect(otv, right);
        correct += counts ? 1 : 0;
        QVariant hash;
        if (found)
            hash = Scoring::questionHash(bank->value(QStringLiteral("vop")),
                                         {bank->value(QStringLiteral("ot1")), bank->value(QStringLiteral("ot2")),
                                          bank->value(QStringLiteral("ot3")), bank->value(QStringLiteral("ot4")),
                                          bank->value(QStringLiteral("ot5"))});
        graded.answers << Outbox::Answer{r + 1, nom1, hash, otv, right, counts};
    }
    const double p = Scoring::percentage(correct);
    const Scoring::Grade grade = Scoring::grade(p);
    graded.result.ocenka = grade.shortText;
    graded.correct = correct;

    QString unkept;
    try {
        Outbox::keep(graded);
    } catch (const PraktikaError &failure) {
        unkept = failure.message(); // then only the register can hold it
    }
    if (Outbox::throughHelper(*DataModule2)) {
        handInThroughHelper(this, testing, graded, unkept);
        return;
    }
    if (unkept.isEmpty())
        Form4->showResults(name, TestLength, correct, Scoring::mark(p), grade.longText);
    try {
        testing->first(); // writes the answer chosen last
        testing->last();
        Outbox::store(*DataModule2, graded);
    } catch (const ValueError &) {
        // As it is the register never takes it: the name must be corrected, nothing waits.
        dropRefused(graded.key, unkept);
        throw;
    } catch (const PraktikaError &failure) {
        if (!unkept.isEmpty())
            throw keptNowhere(failure, unkept);
        MessageBox::information(this, QStringLiteral("Информация"),
                                QStringLiteral("Результат не удалось сразу записать в журнал (%1). Он сохранён на "
                                               "этом компьютере и будет записан в журнал автоматически, как только "
                                               "база данных станет доступна для записи.")
                                    .arg(failure.message()));
        return;
    }
    if (!unkept.isEmpty())
        Form4->showResults(name, TestLength, correct, Scoring::mark(p), grade.longText);
    Outbox::deliver(*DataModule2); // the register takes writes again: what waited goes in too
}

// A computer cannot score: it never sees the right answers. The server
// scores the answers and writes the register; the hand-in waits on this
// computer from before it is sent until the server has answered, so that one
// cut off anywhere is sent again under its key and lands once.
void TForm1::handInToServer()
{
    RowSource *testing = DataModule2->tblTesting;
    Outbox::HandIn handIn{QUuid::createUuid(), TDataModule2::seatKey(), m_tab4->Edit3->text(), QDate::currentDate(),
                          {}, {}};
    const int rows = testing->recordCount();
    for (int i = 0; i < rows; ++i) {
        const QVariant nom1 = testing->value(QStringLiteral("nom1"));
        const QVariant otv = testing->value(QStringLiteral("otv"));
        handIn.nom1 << (nom1.isNull() ? std::nullopt : std::optional<qint64>(nom1.toLongLong()));
        handIn.otv << (otv.isNull() ? std::nullopt : std::optional<QString>(otv.toString()));
        testing->next();
    }
    // The same test handed in again while it still waits: the waiting one,
    // under its key, so that it is not stored twice.
    if (const std::optional<Outbox::HandIn> same = Outbox::waitingLike(handIn)) {
        handIn.key = same->key;
    } else {
        try {
            Outbox::keep(handIn);
        } catch (const PraktikaError &failure) {
            // Unkept it is not sent: a reply lost on the way could not be asked for again.
            throw PraktikaError(QStringLiteral("Тест не сдан: перед отправкой на сервер его нужно сохранить на этом "
                                               "компьютере, а это не удалось (%1). Ответы остались на вкладке.")
                                    .arg(failure.message()));
        }
    }

    Outbox::Scored scored;
    try {
        scored = Outbox::send(*DataModule2, handIn);
    } catch (const Outbox::Refused &) {
        Outbox::drop(handIn.key); // as it is, it never will be taken; the answers stay on the tab
        throw;
    } catch (const PraktikaError &failure) {
        MessageBox::information(this, QStringLiteral("Информация"),
                                failure.message()
                                    + QStringLiteral(" Ответы сохранены на этом компьютере и будут отправлены на "
                                                     "сервер при следующем нажатии «Сдать тест» или при следующем "
                                                     "запуске программы; оценку выставит сервер."));
        return;
    }
    try {
        Outbox::drop(handIn.key);
    } catch (const PraktikaError &) {
        // Sent again, the key gets the same answer: nothing is stored twice.
    }
    const double p = Scoring::percentage(scored.correct);
    Form4->showResults(handIn.fio, scored.kol, scored.correct, Scoring::mark(p), Scoring::grade(p).longText);
    Outbox::deliver(*DataModule2); // what waited from before goes in too
}
