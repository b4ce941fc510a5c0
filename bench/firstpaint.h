#pragma once

#include <QEvent>
#include <QObject>

#include <cstdio>
#include <cstdlib>

// Tells the benchmark on stdout that the watched window was first drawn,
// and ends the probe there.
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
