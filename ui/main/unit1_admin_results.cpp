// The teacher's tab "Тестирование": the results register.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/datasource.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/dbnavigator.h"

#include <QLabel>
#include <QVBoxLayout>

void TForm1::connectResultsRegister()
{
    // Results handed in on this computer that the register could not take yet.
    auto *waiting = new QLabel(m_tab5->TabSheet11);
    waiting->setObjectName(QStringLiteral("Label6"));
    waiting->setWordWrap(true);
    waiting->hide();
    m_tab5->TabSheet11Layout->insertWidget(0, waiting);
    // The grid and the navigator work on the results alone; the program has
    // no handler of its own here.
    m_tab5->DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next |
                                            DBNavigator::Last | DBNavigator::Delete);
    connectResultsMenu();
}

// The count of waiting results is read on every arrival. The grid is bound
// when the teacher first looks at the register: binding reads the results,
// which nobody needs before.
void TForm1::resultsTabEntered()
{
    Ui::TabSheet5 &t = *m_tab5;
    auto *waiting = t.TabSheet11->findChild<QLabel *>(QStringLiteral("Label6"));
    const int kept = Outbox::waiting();
    waiting->setText(QStringLiteral("Ожидают записи в журнал: %1 (сохранены на этом компьютере; будут записаны, "
                                    "как только база данных примет запись).")
                         .arg(kept));
    waiting->setVisible(kept > 0);
    if (t.DBGrid3->dataSource() || !DataModule2)
        return;
    t.DBGrid3->setDataSource(DataModule2->DataSource7);
    t.DBNavigator1->setDataSource(DataModule2->DataSource7);
}
