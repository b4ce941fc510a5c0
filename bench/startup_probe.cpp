// The program's own start-up, as main() does it, telling its caller on
// stdout when the main window is first drawn.
#include "app/startup.h"
#include "ui/main/unit1.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>

namespace {
class FirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            std::_Exit(0);
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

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
