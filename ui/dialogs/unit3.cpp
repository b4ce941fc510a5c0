/*
 * Takes the texts of a new word from three boxes and has the main window, Form1, store them. Both
 * buttons follow one path: copy the boxes into the global strings, call a storing method of Form1,
 * and close only if it returns true. A refused entry thus stays open with its text in place.
 */
#include "ui/dialogs/unit3.h"

#include "ui_unit3.h"

#include "ui/controls/dialogkeys.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/textrules.h"
#include "ui/controls/workarea.h"
#include "ui/main/unit1.h"

#include <QShowEvent>

TForm3 *Form3 = nullptr;
QString EnteredRus;
QString EnteredKaz;
QString EnteredTopic;

// Form1 should be set before this runs: the owner is taken here once, and a null one leaves the
// dialog without an owner for good.
TForm3::TForm3(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm3>())
{
    m_ui->setupUi(this);
    // Placed first, since keepInsideWorkArea starts from this position.
    move(256, 67);
    // Above the main window, which owns it, and wholly on the screen.
    keepAboveOwner(this, Form1);
    keepInsideWorkArea(this);
    setFixedSize(size());
    closeOnEscape(this);
    // The sizes of the word list's columns: kaz, rus 50, tema 100.
    applyTextRules(m_ui->Edit1, 50);
    applyTextRules(m_ui->Edit2, 50);
    applyTextRules(m_ui->Edit3, 100);
    ErrorGuard::connect(m_ui->Button5, &QPushButton::clicked, this, &TForm3::Button5Click);
    ErrorGuard::connect(m_ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
}

// Fonts are resolved when the dialog is first shown, not at start-up.
void TForm3::showEvent(QShowEvent *event)
{
    if (!m_fontsSet) {
        m_fontsSet = true;
        setFont(windowDefinitionFont(11));
        for (QLabel *label : {m_ui->Label1, m_ui->Label2, m_ui->Label3}) {
            label->setFont(windowDefinitionFont(16, true));
            setTextColor(label, Qt::blue);
        }
        for (QPushButton *button : {m_ui->Button1, m_ui->Button5})
            button->setFont(windowDefinitionFont(16));
    }
    QWidget::showEvent(event);
}

TForm3::~TForm3()
{
    // Destroying some other instance leaves the global pointer alone.
    if (Form3 == this)
        Form3 = nullptr;
}

// The global strings keep the texts last taken.
void TForm3::emptyBoxes()
{
    for (QLineEdit *box : {m_ui->Edit1, m_ui->Edit2, m_ui->Edit3})
        box->clear();
}

void TForm3::takeEnteredTexts()
{
    EnteredRus = m_ui->Edit1->text();
    EnteredKaz = m_ui->Edit2->text();
    EnteredTopic = m_ui->Edit3->text();
}

void TForm3::Button5Click()
{
    // The strings are overwritten even if storing then fails. The topic is copied too, though this
    // button does not pass it on.
    takeEnteredTexts();
    if (Form1 && Form1->StoreWordInChosenTopic(EnteredRus, EnteredKaz))
        done();
}

void TForm3::Button1Click()
{
    takeEnteredTexts();
    if (Form1 && Form1->StoreWordInNewTopic(EnteredRus, EnteredKaz, EnteredTopic))
        done();
}

void TForm3::done()
{
    // Hidden first, so that the main window comes forward with the dialog already gone.
    close();
    if (Form1) {
        Form1->show();
        Form1->raise();
        Form1->activateWindow();
    }
}
