#include "ui/main/unit1.h"

#include "ui_tabsheet1.h"
#include "ui_tabsheet2.h"
#include "ui_tabsheet3.h"
#include "ui_tabsheet4.h"
#include "ui_tabsheet5.h"
#include "ui_tabsheet6.h"
#include "ui_unit1.h"

#include "ui/controls/barrow.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>
#include <QShowEvent>

TForm1 *Form1 = nullptr;

namespace {

// Scroll areas draw nothing of their own, so the tab looks as without them.
void seeThrough(QScrollArea *scroll)
{
    scroll->viewport()->setAutoFillBackground(false);
    if (scroll->widget())
        scroll->widget()->setAutoFillBackground(false);
}

// Each page from the second on in a scroll area of its own: on a screen
// smaller than the window definition a page scrolls instead of cutting its
// controls off. Above its least size nothing shows of it. The first page is
// laid out to fit any window the program allows, and is built with the
// window, so it goes without one: start-up does not pay for it.
void scrollEachPage(QTabWidget *tabs)
{
    const int current = tabs->currentIndex();
    for (int i = 1; i < tabs->count(); ++i) {
        QWidget *page = tabs->widget(i);
        const QString title = tabs->tabText(i);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        tabs->removeTab(i);
        scroll->setWidget(page);
        seeThrough(scroll);
        tabs->insertTab(i, scroll, title);
    }
    tabs->setCurrentIndex(current);
}

QScrollArea *pageScroll(QTabWidget *tabs, int index)
{
    return static_cast<QScrollArea *>(tabs->widget(index));
}

// The least size of a page's plain panels, which its scroll area keeps: one
// whose controls sit at fixed places reaches as far as they do, with the
// same margin on the far side; a bar that would let its row be cut off at
// the right still holds that row, since the page scrolls to it instead.
void holdFixedPlaces(QScrollArea *pageScroll)
{
    QWidget *page = pageScroll->widget();
    QList<QScrollArea *> scrolls;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
            seeThrough(scroll);
            scrolls.prepend(scroll);
        }
        const QMetaObject *kind = w->metaObject();
        if (kind != &QWidget::staticMetaObject && kind != &QFrame::staticMetaObject)
            continue;
        if (qobject_cast<QAbstractScrollArea *>(w->parentWidget()))
            continue; // a scroll area's own viewport
        if (rowKeptInBar(w))
            continue; // its row moves to fit, down to a least width of its own
        if (QLayout *layout = w->layout()) {
            if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
                w->setMinimumWidth(qMax(w->minimumWidth(), layout->minimumSize().width()));
            continue;
        }
        QRect reach;
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            reach |= child->geometry();
        if (reach.isValid())
            w->setMinimumSize(w->minimumSize().expandedTo(
                QSize(reach.right() + 1 + reach.left(), reach.bottom() + 1 + reach.top())));
    }
    // A page built while hidden tells no scroll area that it has grown.
    scrolls << pageScroll;
    for (QScrollArea *scroll : std::as_const(scrolls))
        scroll->setWidgetResizable(true);
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::TForm1>()),
      m_tab1(std::make_unique<Ui::TabSheet1>())
{
    m_ui->setupUi(this);
    scrollEachPage(m_ui->PageControl1);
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
    case 4:
        connectAdministration();
        disableTeacherTabsWithoutTables();
        break;
    case 5: connectExitTab(); break;
    default: break;
    }
    // The name box and the password box share the search box's click.
    QScrollArea *scroll = pageScroll(m_ui->PageControl1, index);
    holdFixedPlaces(scroll);
    QWidget *page = scroll->widget();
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
    // Closing is never refused: what cannot be written now has been told.
    writeAndCloseRowSources();
    event->accept();
    QCoreApplication::quit();
}
