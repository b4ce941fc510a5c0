#include "app/startup.h"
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
    return status;
}
