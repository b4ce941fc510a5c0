#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

// Tells the benchmark on stdout when the watched window is shown ("shown":
// its first paint event) and when that first frame is complete ("drawn":
// its children painted and the frame flushed, once the event loop comes
// back to a zero timer), and ends the probe there. Started with
// --idle-memory, the probe then idles a second and tells its resident
// memory ("rss <kB>") before it ends.
class FirstPaint : public QObject
{
public:
    FirstPaint() : m_memory(QCoreApplication::arguments().contains(QStringLiteral("--idle-memory"))) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            say("shown\n");
            QTimer::singleShot(0, [memory = m_memory] {
                say("drawn\n");
                if (!memory)
                    std::_Exit(0);
                QTimer::singleShot(1000, [] {
                    std::printf("rss %ld\n", residentKb());
                    std::fflush(stdout);
                    std::_Exit(0);
                });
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

    // VmRSS of /proc/self/status; 0 where there is none.
    static long residentKb()
    {
        // A file of /proc tells no size: read to its end.
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
        return 0;
    }

    bool m_memory;
    bool m_painted = false;
};
