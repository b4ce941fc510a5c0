#include "ui/controls/workarea.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

// The window manager tells the frame's size only after the window is
// shown: when it becomes known (or changes), the window is fitted again.
// Moves and resizes by the user are left alone.
class FrameWatcher : public QObject
{
public:
    explicit FrameWatcher(QWidget *window) : QObject(window), m_margins(frameMargins(window))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            const QMargins now = frameMargins(window);
            if (now != m_margins) {
                m_margins = now;
                fitToWorkArea(window);
            }
        }
        return false;
    }

private:
    QMargins m_margins;
};

} // namespace

void fitToWorkArea(QWidget *window)
{
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame is known only once the window is shown; before that it is zero.
    window->setGeometry(area.marginsRemoved(frameMargins(window)));
}

void keepFittedToWorkArea(QWidget *window)
{
    fitToWorkArea(window);
    static const char *const Key = "praktikaKeptFitted";
    if (window->property(Key).toBool())
        return;
    window->setProperty(Key, true);
    new FrameWatcher(window);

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
