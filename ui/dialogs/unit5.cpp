#include "ui/dialogs/unit5.h"

#include "ui_unit5.h"

TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm5>())
{
    m_ui->setupUi(this);
    move(300, 250);
}

TForm5::~TForm5()
{
    if (Form5 == this)
        Form5 = nullptr;
}
