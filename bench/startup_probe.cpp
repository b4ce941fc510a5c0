// The program's own start-up, as main() does it, telling its caller on
// stdout when the main window is first drawn.
#include "firstpaint.h"

#include "app/startup.h"
#include "ui/main/unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    prepareApplication();
    QApplication app(argc, argv);
    if (!createWindowSet())
        return 1;
    FirstPaint firstPaint;
    Form1->installEventFilter(&firstPaint);
    Form1->show();
    return QApplication::exec();
}
