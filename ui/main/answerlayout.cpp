/*
 * Fills a radio group with five lettered answers and fixes the geometry of their rows, then leaves
 * a filter on the group that repeats the alignment on later changes.
 */
#include "ui/main/answerlayout.h"

#include "ui/controls/fonts.h"
#include "ui/controls/radiogroup.h"

#include <QEvent>
#include <QGridLayout>
#include <QRadioButton>

namespace {

void alignAnswerItems(RadioGroup *group)
{
    auto *grid = qobject_cast<QGridLayout *>(group->layout());
    if (!grid)
        return;
    const QMargins frame = group->contentsMargins();
    // The group's own frame counts towards the 25: a top of 15 leaves a margin of 10, and one
    // above 25 leaves none.
    grid->setContentsMargins(9, qMax(0, 25 - frame.top()), 9, 0);
    grid->setVerticalSpacing(20);
    for (int i = 0; i < group->items().size(); ++i) {
        // 60 high plus the spacing of 20 gives the step of 80, so the third row starts at 185.
        grid->setRowMinimumHeight(i, 60);
        grid->setRowStretch(i, 0);
        if (QRadioButton *b = group->button(i))
            grid->setAlignment(b, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // An empty last row takes the spare height, so the answers are not spread apart.
    grid->setRowStretch(int(group->items().size()), 1);
}

// Aligns the group's items again whenever its layout may have moved them.
class AlignOnChange : public QObject
{
public:
    explicit AlignOnChange(RadioGroup *group) : QObject(group), m_group(group) { group->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
            alignAnswerItems(m_group);
        return false;
    }

private:
    RadioGroup *m_group;
};

} // namespace

void layOutAnswerGroup(RadioGroup *group)
{
    group->setItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                     QStringLiteral("E")});
    group->setColumns(1);
    group->setFont(windowDefinitionFont(13, true));
    alignAnswerItems(group);
    // The group owns the filter as its parent.
    new AlignOnChange(group);
}
