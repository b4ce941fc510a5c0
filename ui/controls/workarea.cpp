#include "ui/controls/workarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

void fitToWorkArea(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is known only once the window is shown; before that it is zero.
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    window->setGeometry(area.marginsRemoved(margins));
}

void keepFittedToWorkArea(QWidget *window)
{
    fitToWorkArea(window);
    static const char *const Key = "praktikaKeptFitted";
    if (window->property(Key).toBool())
        return;
    window->setProperty(Key, true);

    auto follow = [window](QScreen *screen) {
        if (!screen)
            return;
        QObject::connect(screen, &QScreen::availableGeometryChanged, window,
                         [window, screen] {
                             if (window->screen() == screen)
                                 fitToWorkArea(window);
                         });
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, window, follow);
    window->winId(); // the native window exists from here on, so its screen can be followed
    if (QWindow *handle = window->windowHandle())
        QObject::connect(handle, &QWindow::screenChanged, window, [window] { fitToWorkArea(window); });
}
