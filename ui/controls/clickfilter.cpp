/*
 * Turns a left press and release on a watched widget into one Click(), carrying m_pressed from the
 * press to the release, and leaves the events themselves to the widget.
 */
#include "ui/controls/clickfilter.h"

#include <QMouseEvent>
#include <QWidget>

ClickFilter::ClickFilter(QWidget *widget, Where where) : QObject(widget), m_widget(widget), m_where(where)
{
    setObjectName(QStringLiteral("%1_click").arg(widget->objectName()));
    widget->installEventFilter(this);
}

ClickFilter *ClickFilter::existing(QWidget *widget)
{
    return widget ? widget->findChild<ClickFilter *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

ClickFilter *ClickFilter::on(QWidget *widget, Where where)
{
    // A widget keeps its first filter: a later call gets that one back and its where is not
    // applied.
    if (ClickFilter *f = existing(widget))
        return f;
    return new ClickFilter(widget, where);
}

bool ClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    const auto inside = [this](const QMouseEvent *e) {
        const QPoint p = e->position().toPoint();
        return m_widget->rect().contains(p) && (m_where == Where::Anywhere || !m_widget->childAt(p));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *e = static_cast<QMouseEvent *>(event);
        m_pressed = e->button() == Qt::LeftButton && inside(e);
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto *e = static_cast<QMouseEvent *>(event);
        // Both ends must be inside, so dragging off the widget before letting go is no click.
        const bool click = m_pressed && e->button() == Qt::LeftButton && inside(e);
        // Cleared before Click() is raised, whose slots may run events of their own.
        m_pressed = false;
        if (click)
            emit Click();
        break;
    }
    default:
        break;
    }
    return false;
}
