#include "ui/dialogs/unit3.h"

#include "ui_unit3.h"

TForm3 *Form3 = nullptr;

TForm3::TForm3(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm3>())
{
    m_ui->setupUi(this);
    move(300, 250);
}

TForm3::~TForm3()
{
    if (Form3 == this)
        Form3 = nullptr;
}
