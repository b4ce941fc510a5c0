// The teacher's tab "Тестирование": the results register.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/datasource.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"

void TForm1::connectResultsRegister()
{
    // The grid and the navigator work on the results alone; the program has
    // no handler of its own here.
    if (DataModule2)
        m_tab5->DBGrid3->setDataSource(DataModule2->DataSource7);
}
