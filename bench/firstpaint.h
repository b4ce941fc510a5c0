#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// Tells the benchmark on stdout when the watched window is shown ("shown":
// its first paint event) and when that first frame is complete ("drawn":
// its children painted and the frame flushed, once the event loop comes
// back to a zero timer), and ends the probe there.
class FirstPaint : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            say("shown\n");
            QTimer::singleShot(0, [] {
                say("drawn\n");
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void say(const char *what)
    {
        std::fputs(what, stdout);
        std::fflush(stdout);
    }

    bool m_painted = false;
};
