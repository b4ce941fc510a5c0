/*
 * Asks for the title of an entry and hands it to the main window. The button and Enter in the
 * title box both lead to Button5Click, which passes the text to Form1->StoreTitledEntry and leaves
 * the dialog open, text included, when that returns false. Fonts wait for the first showing.
 */
#include "ui/dialogs/unit5.h"

#include "ui_unit5.h"

#include "ui/controls/dialogkeys.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/textrules.h"
#include "ui/controls/workarea.h"
#include "ui/main/unit1.h"

#include <QShowEvent>

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm5>())
{
    m_ui->setupUi(this);
    move(300, 250);
    // Above the main window, which owns it, and wholly on the screen.
    keepAboveOwner(this, Form1);
    keepInsideWorkArea(this);
    setFixedSize(size());
    closeOnEscape(this);
    applyTextRules(m_ui->Edit2, 0);
    ErrorGuard::connect(m_ui->Button5, &QPushButton::clicked, this, &TForm5::Button5Click);
    ErrorGuard::connect(m_ui->Edit2, &QLineEdit::returnPressed, this, &TForm5::Button5Click);
}

// Fonts are resolved when the dialog is first shown, not at start-up.
void TForm5::showEvent(QShowEvent *event)
{
    if (!m_fontsSet) {
        m_fontsSet = true;
        setFont(windowDefinitionFont(11));
        m_ui->Label2->setFont(windowDefinitionFont(16, true));
        setTextColor(m_ui->Label2, Qt::blue);
        m_ui->Button5->setFont(windowDefinitionFont(16, true));
    }
    QWidget::showEvent(event);
}

TForm5::~TForm5()
{
    // Another dialog may have taken over the global pointer, so only a pointer to this one is
    // cleared.
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::emptyTitle()
{
    m_ui->Edit2->clear();
}

void TForm5::Button5Click()
{
    // Without a main window nothing is stored and the dialog just closes.
    if (Form1 && !Form1->StoreTitledEntry(m_ui->Edit2->text()))
        return;
    close();
}
