// The tab "Тестирование": drawing, answering and scoring a test.
#include "ui/main/unit1.h"

void TForm1::connectTesting()
{
}

void TForm1::DrawNewTest()
{
}

void TForm1::TreeView8Click()
{
}

void TForm1::RadioGroup3Click()
{
}

void TForm1::Button9Click()
{
}
