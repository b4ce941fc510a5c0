// The teacher's tab "Тестирование": the results register.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/dbnavigator.h"

void TForm1::connectResultsRegister()
{
    // The grid and the navigator work on the results alone; the program has
    // no handler of its own here.
    m_tab5->DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next |
                                            DBNavigator::Last | DBNavigator::Delete);
}

// Bound when the teacher first looks at the register: binding reads the
// results, which nobody needs before.
void TForm1::resultsTabEntered()
{
    Ui::TabSheet5 &t = *m_tab5;
    if (t.DBGrid3->dataSource() || !DataModule2)
        return;
    t.DBGrid3->setDataSource(DataModule2->DataSource7);
    t.DBNavigator1->setDataSource(DataModule2->DataSource7);
}
