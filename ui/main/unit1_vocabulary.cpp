// The tab "Лексика".
#include "ui/main/unit1.h"

void TForm1::connectVocabulary()
{
}

void TForm1::TreeView3Click()
{
}

void TForm1::Button3Click()
{
}

void TForm1::Button4Click()
{
}

void TForm1::Edit1Click()
{
}

void TForm1::GroupBox1Click()
{
}

void TForm1::vocabularyTabEntered()
{
}

void TForm1::refillTopicsTree()
{
}
