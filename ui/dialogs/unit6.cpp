/*
 * Wraps the form's document viewer in a top-level window and lends it out by pointer; the form
 * keeps the viewer.
 */
#include "ui/dialogs/unit6.h"

#include "ui_unit6.h"

#include "ui/controls/dialogkeys.h"

TForm6 *Form6 = nullptr;

TForm6::TForm6(QWidget *parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::TForm6>())
{
    m_ui->setupUi(this);
    move(200, 237);
    closeOnEscape(this);
}

DocumentViewer *TForm6::viewer() const
{
    return m_ui->WebBrowser1;
}

TForm6::~TForm6()
{
    if (Form6 == this)
        Form6 = nullptr;
}
