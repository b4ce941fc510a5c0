#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Raises Click() when the left button is pressed and released on a widget.
// With OutsideChildren only a click on the widget's own surface counts (a
// group box's caption, frame and free space), not one on a child control.
class ClickFilter : public QObject
{
    Q_OBJECT

public:
    enum class Where { Anywhere, OutsideChildren };

    // The widget's filter; installed on the first call.
    static ClickFilter *on(QWidget *widget, Where where = Where::Anywhere);
    static ClickFilter *existing(QWidget *widget);

signals:
    void Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ClickFilter(QWidget *widget, Where where);

    QPointer<QWidget> m_widget;
    Where m_where;
    bool m_pressed = false;
};
