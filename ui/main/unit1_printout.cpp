// The print-out of a topic's words into the word processor.
#include "ui/main/unit1.h"

void TForm1::connectPrintout()
{
}

void TForm1::BitBtn3Click()
{
}
