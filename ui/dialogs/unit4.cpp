#include "ui/dialogs/unit4.h"

#include "ui_unit4.h"

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm4>())
{
    m_ui->setupUi(this);
    move(300, 250);
}

TForm4::~TForm4()
{
    if (Form4 == this)
        Form4 = nullptr;
}
