#include "ui/dialogs/unit4.h"

#include "ui_unit4.h"

#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/fittext.h"
#include "ui/controls/workarea.h"
#include "ui/main/unit1.h"

#include <QFontMetrics>
#include <QShowEvent>

TForm4 *Form4 = nullptr;

namespace {

// Centres an edit box over the run of blanks its label leaves, so that the
// line reads as a sentence with the number in it.
void centreOverGap(QLabel *label, QLineEdit *edit)
{
    const QString text = label->text();
    const qsizetype start = text.indexOf(QStringLiteral("  "));
    if (start < 0)
        return;
    qsizetype end = start;
    while (end < text.size() && text[end] == u' ')
        ++end;
    const QFontMetrics fm(label->font());
    const int from = fm.horizontalAdvance(text.left(start));
    const int to = fm.horizontalAdvance(text.left(end));
    const int x = label->x() + label->contentsRect().left() + (from + to - edit->width()) / 2;
    edit->move(x, label->y() + (label->height() - edit->height()) / 2);
}

} // namespace

TForm4::TForm4(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm4>())
{
    m_ui->setupUi(this);
    move(300, 250);
    // Above the main window, which owns it, and wholly on the screen.
    keepAboveOwner(this, Form1);
    keepInsideWorkArea(this);
    ErrorGuard::connect(m_ui->Button1, &QPushButton::clicked, this, &TForm4::Button1Click);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}

// Fonts are measured when the dialog is first shown, not at start-up.
void TForm4::layOut()
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    setFonts();
    placeNumbersInGaps();
}

void TForm4::showEvent(QShowEvent *event)
{
    layOut();
    QWidget::showEvent(event);
}

void TForm4::setFonts()
{
    setFont(windowDefinitionFont(11, false));
    const QFont labelFont = windowDefinitionFont(16, true);
    for (QLabel *l : {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->Label5})
        l->setFont(labelFont);
    setTextColor(m_ui->Label1, Qt::red);
    const QFont editFont = windowDefinitionFont(11, true);
    for (QLineEdit *e : {m_ui->Edit1, m_ui->Edit2, m_ui->Edit3, m_ui->Edit4}) {
        e->setFont(editFont);
        setTextColor(e, Qt::red);
    }
    m_ui->Button1->setFont(windowDefinitionFont(13, true));
}

void TForm4::placeNumbersInGaps()
{
    m_ui->Label1->adjustSize();
    for (QLabel *l : {m_ui->Label2, m_ui->Label3})
        narrowFontToFit(l, l->text(), l->contentsRect().width());
    centreOverGap(m_ui->Label2, m_ui->Edit1);
    centreOverGap(m_ui->Label3, m_ui->Edit2);
    // The mark and the grade follow their labels directly.
    for (auto [label, edit] : {std::pair{m_ui->Label4, m_ui->Edit3}, std::pair{m_ui->Label5, m_ui->Edit4}}) {
        label->adjustSize();
        label->resize(label->width(), 20);
        edit->move(label->x() + label->width() + 6, label->y() + (label->height() - edit->height()) / 2);
    }
}

void TForm4::showResults(const QString &name, int offered, int correct, const QString &mark,
                         const QString &grade)
{
    show();
    raise();
    activateWindow();
    m_ui->Label1->setText(name); // plain text (window definition): shown as typed
    m_ui->Label1->adjustSize();
    m_ui->Label1->resize(m_ui->Label1->width(), 20);
    m_ui->Edit1->setText(QString::number(offered));
    m_ui->Edit2->setText(QString::number(correct));
    m_ui->Edit3->setText(mark);
    m_ui->Edit4->setText(grade);
}

void TForm4::Button1Click()
{
    hide();
}
