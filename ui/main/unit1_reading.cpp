// The tabs "Задания" and "Тексты".
#include "ui/main/unit1.h"

void TForm1::connectReading()
{
}

void TForm1::TreeView1Click()
{
}

void TForm1::TreeView2Click()
{
}

void TForm1::BitBtn1Click()
{
}

void TForm1::BitBtn2Click()
{
}

void TForm1::textsTabEntered()
{
}

void TForm1::refillTextsTree()
{
}
