#include "ui/main/unit1.h"

#include "ui_tabsheet1.h"
#include "ui_tabsheet2.h"
#include "ui_tabsheet3.h"
#include "ui_tabsheet4.h"
#include "ui_tabsheet5.h"
#include "ui_tabsheet6.h"
#include "ui_unit1.h"

#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShowEvent>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::TForm1>()),
      m_tab1(std::make_unique<Ui::TabSheet1>()),
      m_tab2(std::make_unique<Ui::TabSheet2>()),
      m_tab3(std::make_unique<Ui::TabSheet3>()),
      m_tab4(std::make_unique<Ui::TabSheet4>()),
      m_tab5(std::make_unique<Ui::TabSheet5>()),
      m_tab6(std::make_unique<Ui::TabSheet6>())
{
    m_ui->setupUi(this);
    setFonts(); // before the tabs' controls exist, so each inherits it once
    m_tab1->setupUi(m_ui->TabSheet1);
    m_tab2->setupUi(m_ui->TabSheet2);
    m_tab3->setupUi(m_ui->TabSheet3);
    m_tab4->setupUi(m_ui->TabSheet4);
    m_tab5->setupUi(m_ui->TabSheet5);
    m_tab6->setupUi(m_ui->TabSheet6);
    connectHandlers();
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::setFonts()
{
    setFont(windowDefinitionFont(11));
    m_ui->PageControl1->setFont(windowDefinitionFont(16));
}

void TForm1::connectHandlers()
{
    connectNavigation();
    connectReading();
    connectVocabulary();
    connectPrintout();
    connectTesting();
    connectAdministration();
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous() && !m_shownOnce) {
        m_shownOnce = true;
        ErrorGuard::run(this, [this] { FormShow(); });
    }
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A change that cannot be written keeps the program open, so that it is
    // not lost: the error box says why.
    bool written = false;
    ErrorGuard::run(this, [&] {
        writeAndCloseRowSources();
        written = true;
    });
    if (!written) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}
