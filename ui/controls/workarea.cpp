#include "ui/controls/workarea.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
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

// Until the window manager has framed a window its frame is unknown; the
// frame of another window of the program is the best guess meanwhile.
QMargins likelyFrameMargins(const QWidget *window)
{
    const QMargins own = frameMargins(window);
    if (!own.isNull())
        return own;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !(other->windowFlags() & Qt::FramelessWindowHint))
            if (const QMargins margins = frameMargins(other); !margins.isNull())
                return margins;
    return {};
}

QScreen *screenOf(const QWidget *window)
{
    if (QScreen *screen = QGuiApplication::screenAt(window->frameGeometry().center()))
        return screen;
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

const char *const FittedKey = "praktikaKeptFitted";
const char *const InsideKey = "praktikaKeptInside";

// The window manager tells a frame's size only once it has framed the
// window, after it was shown: when it becomes known (or changes) the window
// is placed again. Moves and resizes by the user are left alone.
class FrameWatcher : public QObject
{
public:
    FrameWatcher(QWidget *window, void (*place)(QWidget *), bool onEveryShow)
        : QObject(window), m_window(window), m_place(place), m_onEveryShow(onEveryShow),
          m_margins(frameMargins(window))
    {
        window->installEventFilter(this);
        watchHandle();
        m_settle.setSingleShot(true);
        m_settle.setInterval(100);
        connect(&m_settle, &QTimer::timeout, this, [this] {
            m_margins = frameMargins(m_window);
            m_place(m_window);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            watchHandle();
            // Shown for the first time, a window goes where it was put before
            // it had a native window, its frame included; once framed, it is
            // placed again with its frame known.
            if (m_onEveryShow && watched == m_window && !frameMargins(m_window).isNull()) {
                m_settle.stop();
                m_margins = frameMargins(m_window);
                m_place(m_window);
                break;
            }
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
            // The frame is told before the window manager's move of the
            // window's inside, which comes a moment later: placed once both are in.
            if (frameMargins(m_window) != m_margins)
                m_settle.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The frame may become known with no move of the window's inside: the
    // exposure of its native window follows the framing.
    void watchHandle()
    {
        QWindow *handle = m_window->windowHandle();
        if (handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    QWidget *m_window;
    void (*m_place)(QWidget *);
    bool m_onEveryShow;
    QMargins m_margins;
    QPointer<QWindow> m_handle;
    QTimer m_settle;
};

// Places the window again when its screen's work area changes or it moves
// to another screen.
void followScreens(QWidget *window, void (*place)(QWidget *))
{
    auto follow = [window, place](QScreen *screen) {
        if (!screen)
            return;
        QObject::connect(screen, &QScreen::availableGeometryChanged, window, [window, screen, place] {
            if (window->screen() == screen)
                place(window);
        });
    };
    for (QScreen *screen : QGuiApplication::screens())
        follow(screen);
    QObject::connect(qApp, &QGuiApplication::screenAdded, window, follow);
}

// Sets the owner as the window's transient parent whenever the window is
// shown: the native windows may have been made anew since.
class OwnerKeeper : public QObject
{
public:
    OwnerKeeper(QWidget *window, QWidget *owner) : QObject(window), m_window(window), m_owner(owner)
    {
        window->installEventFilter(this);
        if (window->isVisible())
            attach();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            attach();
        return false;
    }

private:
    void attach()
    {
        if (!m_owner)
            return;
        QWindow *handle = m_window->windowHandle();
        if (!handle)
            return;
        // The window manager learns the owner from the window's first
        // showing on, so the owner needs a native window by then.
        m_owner->window()->winId();
        handle->setTransientParent(m_owner->window()->windowHandle());
    }

    QWidget *m_window;
    QPointer<QWidget> m_owner;
};

} // namespace

void fitToWorkArea(QWidget *window)
{
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A window's position is that of its frame: the window manager puts
    // the title bar at the area's corner, not above it.
    window->move(area.topLeft());
    window->resize(area.size().shrunkBy(likelyFrameMargins(window)));
}

void keepFittedToWorkArea(QWidget *window)
{
    fitToWorkArea(window);
    if (window->property(FittedKey).toBool())
        return;
    window->setProperty(FittedKey, true);
    new FrameWatcher(window, fitToWorkArea, false);
    followScreens(window, fitToWorkArea);
    window->winId(); // the native window exists from here on, so its screen can be followed
    if (QWindow *handle = window->windowHandle())
        QObject::connect(handle, &QWindow::screenChanged, window, [window] { fitToWorkArea(window); });
}

void moveInsideWorkArea(QWidget *dialog)
{
    QScreen *screen = screenOf(dialog);
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Not pos(): it lags behind a frame the window manager has just drawn.
    const QRect frame(dialog->frameGeometry().topLeft(), dialog->size().grownBy(likelyFrameMargins(dialog)));
    // Where the frame is larger than the area, its top left corner shows.
    const QPoint inside(qMax(area.left(), qMin(frame.left(), area.right() + 1 - frame.width())),
                        qMax(area.top(), qMin(frame.top(), area.bottom() + 1 - frame.height())));
    if (inside != frame.topLeft())
        dialog->move(inside);
}

void keepInsideWorkArea(QWidget *dialog)
{
    if (dialog->property(InsideKey).toBool())
        return;
    dialog->setProperty(InsideKey, true);
    new FrameWatcher(dialog, moveInsideWorkArea, true);
    followScreens(dialog, [](QWidget *w) {
        if (w->isVisible())
            moveInsideWorkArea(w);
    });
    // Before its first showing the frame is unknown: placed as far as known.
    if (dialog->isVisible() || !dialog->testAttribute(Qt::WA_WState_Created))
        moveInsideWorkArea(dialog);
}

void keepAboveOwner(QWidget *window, QWidget *owner)
{
    // Only a dialog or tool window is kept above its owner by the window
    // manager (X11 takes the owner of no other kind); a tool window takes
    // no place of its own in the task bar.
    const bool visible = window->isVisible();
    window->setWindowFlags((window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    if (visible)
        window->show();
    new OwnerKeeper(window, owner);
}
