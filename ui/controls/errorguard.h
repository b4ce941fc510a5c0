#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>

// Every handler runs through here: a failure ends the handler, is shown in
// the standard error box, and the program goes on. No exception crosses the
// event loop.
namespace ErrorGuard {

void report(QWidget *parent, const std::exception_ptr &failure);

template <typename F>
void run(QWidget *parent, F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        report(parent, std::current_exception());
    }
}

// Connects a signal to a handler of a window, guarded.
template <typename Sender, typename Signal, typename Window>
QMetaObject::Connection connect(Sender *sender, Signal signal, Window *window, void (Window::*handler)())
{
    return QObject::connect(sender, signal, window, [window, handler] {
        run(window, [&] { (window->*handler)(); });
    });
}

} // namespace ErrorGuard
