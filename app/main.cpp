#include "app/startup.h"
#include "office/office.h"
#include "ui/main/unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareApplication();
    QApplication app(argc, argv);
    if (!createWindowSet())
        return 1;
    Form1->show();
    const int status = QApplication::exec();
    destroyWindowSet();
    // An office started for a print-out or an import ends with the program.
    office::endStartedOffice();
    return status;
}
