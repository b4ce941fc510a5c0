// The tab "Администрирование": the password gate and the teacher's tabs.
#include "ui/main/unit1.h"

void TForm1::connectAdministration()
{
}

void TForm1::closeAdministration()
{
}
