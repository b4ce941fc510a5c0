// The teacher's tab "Лексика": the words by topic, the entry dialog.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/rowsource.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/topictree.h"

void TForm1::connectTeacherVocabulary()
{
}

void TForm1::TreeView6Click()
{
}

void TForm1::DBGrid2CellClick()
{
}

void TForm1::openWordDialog()
{
}

void TForm1::deleteChosenVocabulary()
{
}

bool TForm1::StoreWordInChosenTopic(const QString &, const QString &)
{
    return true;
}

bool TForm1::StoreWordInNewTopic(const QString &, const QString &, const QString &)
{
    return true;
}
