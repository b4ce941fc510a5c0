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
      m_tab1(std::make_unique<Ui::TabSheet1>())
{
    m_ui->setupUi(this);
    setFonts(); // before the tabs' controls exist, so each inherits it once
    m_tab1->setupUi(m_ui->TabSheet1);
    m_tab2.attach(m_ui->TabSheet2, [this] { tabBuilt(1); });
    m_tab3.attach(m_ui->TabSheet3, [this] { tabBuilt(2); });
    m_tab4.attach(m_ui->TabSheet4, [this] { tabBuilt(3); });
    m_tab5.attach(m_ui->TabSheet5, [this] { tabBuilt(4); });
    m_tab6.attach(m_ui->TabSheet6, [this] { tabBuilt(5); });
    connectNavigation();
    connectAssignmentsTab();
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

void TForm1::ensureTabBuilt(int index)
{
    switch (index) {
    case 1: m_tab2.get(); break;
    case 2: m_tab3.get(); break;
    case 3: m_tab4.get(); break;
    case 4: m_tab5.get(); break;
    case 5: m_tab6.get(); break;
    default: break;
    }
}

void TForm1::tabBuilt(int index)
{
    switch (index) {
    case 1: connectTextsTab(); break;
    case 2:
        connectVocabulary();
        connectPrintout();
        break;
    case 3: connectTesting(); break;
    case 4: connectAdministration(); break;
    case 5: connectExitTab(); break;
    default: break;
    }
    // The name box and the password box share the search box's click.
    QWidget *page = m_ui->PageControl1->widget(index);
    for (const QString &name : {QStringLiteral("Edit2"), QStringLiteral("Edit3")})
        if (auto *edit = page->findChild<QWidget *>(name))
            bindEdit1Click(edit);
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
