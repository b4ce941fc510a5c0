/*
 * Lays out a row of controls again whenever their bar is resized. A RowKeeper, owned by the bar,
 * watches its resize events and works out the places from the designed ones, so widening the bar
 * brings the controls back.
 */
#include "ui/controls/barrow.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

const char *const KeptKey = "praktikaRowKeptInBar";

class RowKeeper : public QObject
{
public:
    RowKeeper(QWidget *bar, const QList<QWidget *> &row, int leastGap) : QObject(bar), m_bar(bar), m_leastGap(leastGap)
    {
        for (QWidget *w : row)
            m_row.append({w, w->x()});
        // Both margins, the widths and the gaps: with the first x at 10, widths 50 and 60 and
        // leastGap 5, this is 20 + 110 + 5 = 135.
        int least = 2 * row.first()->x();
        for (QWidget *w : row)
            least += w->width();
        least += int(row.size() - 1) * leastGap;
        bar->setMinimumWidth(least);
        bar->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            place();
        return false;
    }

private:
    struct Placed
    {
        QPointer<QWidget> widget;
        int designedX;
    };

    void place()
    {
        const int margin = m_row.first().designedX;
        int limit = m_bar->width() - margin; // where the next control's right edge may reach
        // From the right, since each control limits the one before it: in a bar 200 wide with
        // margin 10, a last control 60 wide designed at 150 goes to 130.
        for (qsizetype i = m_row.size() - 1; i > 0; --i) {
            QWidget *w = m_row[i].widget;
            if (!w)
                return;
            const int x = qMin(m_row[i].designedX, limit - w->width());
            w->move(x, w->y());
            limit = x - m_leastGap;
        }
    }

    QWidget *m_bar;
    int m_leastGap;
    QList<Placed> m_row;
};

} // namespace

void keepRowInBar(QWidget *bar, const QList<QWidget *> &row, int leastGap)
{
    if (row.isEmpty() || bar->property(KeptKey).toBool())
        return;
    bar->setProperty(KeptKey, true);
    new RowKeeper(bar, row, leastGap);
}

bool rowKeptInBar(const QWidget *bar)
{
    return bar->property(KeptKey).toBool();
}
