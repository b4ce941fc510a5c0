/*
 * Hangs the drill and the pronunciation on context menus. The student's tab gets two menus of its
 * own; the teacher's grid adds its items to a menu it shares, just before that menu shows. A right
 * click first makes the clicked row current, and the word is then read from the shared vocabulary
 * row source, again when an item is chosen, so no handler keeps a word from the time the menu
 * opened. Items run through ErrorGuard with the window, and the pronouncer's failures come back by
 * signal into a message box.
 */
#include "ui/drill/drillmenus.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "data/unit2.h"
#include "learning/recordings.h"
#include "speech/pronouncer.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/topictree.h"
#include "ui/drill/drilldialog.h"
#include "ui/drill/recorddialog.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

#include <memory>

#include <optional>

namespace {

// The object name makes the item reachable by findChild; it is read as Latin-1, so keep it plain
// ASCII.
QAction *addItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// The window is the connection's context, so the handler is gone once the window is. The handler
// is stored and runs later: it must capture by value, and be callable as const because the lambda
// is not mutable.
template <typename F>
void onTriggered(QAction *action, QWidget *window, F &&handler)
{
    QObject::connect(action, &QAction::triggered, window,
                     [window, handler = std::forward<F>(handler)] { ErrorGuard::run(window, handler); });
}

// The word of the grids' current row; none on a new row or an empty list.
std::optional<Drill::Word> currentWord()
{
    RowSource *words = DataModule2 ? DataModule2->tblLeksika : nullptr;
    // A word is returned only after this check, so callers that hold one may use DataModule2
    // without testing it again.
    if (!words || !words->isOpen() || words->state() == RowSource::State::Insert || words->recordNo() < 0)
        return std::nullopt;
    Drill::Word w{words->text(QStringLiteral("kaz")), words->text(QStringLiteral("rus")),
                  words->text(QStringLiteral("tema"))};
    // Trimming serves the test alone: a word with spaces around it is returned with them, and one
    // made of spaces counts as none.
    if (w.kaz.trimmed().isEmpty())
        return std::nullopt;
    return w;
}

// A right click on a row makes it the current one, as a left click does.
void moveToClickedRow(DBGrid *grid, const QPoint &at)
{
    const QModelIndex index = grid->indexAt(at);
    // A click below the last row gives an invalid index and leaves the current row. A click within
    // the current row changes nothing either, so the current column stays.
    if (index.isValid() && index.row() != grid->currentIndex().row())
        grid->setCurrentIndex(index);
}

void sayCurrent(Pronouncer::Language language)
{
    if (const std::optional<Drill::Word> w = currentWord())
        Pronouncer::instance()->say(*w, language, DataModule2->ADOConnection1);
}

// The pronouncer's failures where the student looks: a box over the window.
void tellFailures(QWidget *window)
{
    // The pronouncer is one shared instance, so this connection also hears failures started from
    // the teacher's grid. Connecting a second time for the same window would show each message
    // twice.
    QObject::connect(Pronouncer::instance(), &Pronouncer::failed, window, [window](const QString &message) {
        // The drill window tells them itself.
        if (auto *drill = window->findChild<DrillDialog *>(); drill && drill->isActiveWindow())
            return;
        MessageBox::information(window, QStringLiteral("Произношение"), message);
    });
}

// Notes that the grid asked for the menu it shares, before it opens it, and
// makes the clicked row the current one.
class MenuOrigin : public QObject
{
public:
    // Owned by the viewport it watches. The flag is only borrowed, so its owner must live as long
    // as clicks can arrive.
    MenuOrigin(DBGrid *grid, QWidget *window, bool *fromHere)
        : QObject(grid->viewport()), m_grid(grid), m_window(window), m_fromHere(fromHere)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ContextMenu) {
            *m_fromHere = true;
            // The event went to the viewport, so its position is already in the coordinates that
            // indexAt() takes.
            const QPoint at = static_cast<QContextMenuEvent *>(event)->pos();
            ErrorGuard::run(m_window, [&] { moveToClickedRow(m_grid, at); });
        }
        // The event goes on to the grid, which still has to open the menu.
        return false;
    }

private:
    DBGrid *m_grid;
    QWidget *m_window;
    bool *m_fromHere;
};

} // namespace

namespace DrillMenus {

void attachToStudentTab(QWidget *window, TopicTree *topics, DBGrid *words)
{
    auto *menu = new QMenu(topics);
    menu->setObjectName(QStringLiteral("DrillMenu1"));
    QAction *topic = addItem(menu, "DrillTopic1", QStringLiteral("Тренировать слова раздела…"));
    QAction *all = addItem(menu, "DrillAll1", QStringLiteral("Тренировать все слова…"));
    // Shared by the two lambdas: the right click writes the topic, and the item's handler reads it
    // later, since popup() returns before anything is chosen.
    auto chosen = std::make_shared<QString>();
    topics->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(topics, &QWidget::customContextMenuRequested, menu, [topics, menu, topic, chosen](const QPoint &at) {
        // The node under the pointer, or else the one selected.
        const QModelIndex index = topics->indexAt(at);
        // A click on empty space falls back to the selected node. With nothing selected either,
        // the topic is empty, the item is disabled and its caption names no topic.
        const std::optional<QString> selected = topics->selectedText();
        *chosen = index.isValid() ? topics->nodeText(index.row()) : selected.value_or(QString());
        topic->setEnabled(!chosen->isEmpty());
        topic->setText(chosen->isEmpty() ? QStringLiteral("Тренировать слова раздела…")
                                         : QStringLiteral("Тренировать слова раздела «%1»…").arg(*chosen));
        menu->popup(topics->viewport()->mapToGlobal(at));
    });
    onTriggered(topic, window, [window, chosen] {
        if (!chosen->isEmpty())
            DrillDialog::of(window)->openOn(*chosen);
    });
    // An empty topic stands for all words, which is why the topic item above must not pass one on.
    onTriggered(all, window, [window] { DrillDialog::of(window)->openOn(QString()); });

    auto *sayMenu = new QMenu(words);
    sayMenu->setObjectName(QStringLiteral("SayMenu1"));
    QAction *sayKaz = addItem(sayMenu, "SayWord1", QStringLiteral("Произнести"));
    sayKaz->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    QAction *sayRus = addItem(sayMenu, "SayRussian1", QStringLiteral("Произнести по-русски"));
    words->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(words, &QWidget::customContextMenuRequested, sayMenu,
                     [window, words, sayMenu, sayKaz, sayRus](const QPoint &at) {
        // This comes before currentWord() below, so that the items are enabled for the clicked row
        // and not for the one that was current before.
        ErrorGuard::run(window, [&] { moveToClickedRow(words, at); });
        const bool any = currentWord().has_value();
        sayKaz->setEnabled(any);
        sayRus->setEnabled(any);
        sayMenu->popup(words->viewport()->mapToGlobal(at));
    });
    onTriggered(sayKaz, window, [] { sayCurrent(Pronouncer::Language::Kazakh); });
    onTriggered(sayRus, window, [] { sayCurrent(Pronouncer::Language::Russian); });
    // The shortcut also works in the grid itself.
    auto *key = new QAction(words);
    key->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    // The key fires only while the grid itself has the focus, not elsewhere in the window.
    key->setShortcutContext(Qt::WidgetShortcut);
    words->addAction(key);
    onTriggered(key, window, [] { sayCurrent(Pronouncer::Language::Kazakh); });
    tellFailures(window);
}

void attachToTeacherGrid(QWidget *window, DBGrid *words, QMenu *shared)
{
    if (!shared)
        return;
    // The filter sets this flag on a right click in the grid, and the aboutToShow handler reads
    // and clears it. That handler's copy of the pointer keeps the flag alive for the filter.
    auto fromGrid = std::make_shared<bool>(false);
    words->viewport()->installEventFilter(new MenuOrigin(words, window, fromGrid.get()));
    // The items live with the grid and join the menu only for it.
    auto *separator = new QAction(words);
    separator->setSeparator(true);
    auto *say = new QAction(QStringLiteral("Произнести"), words);
    say->setObjectName(QStringLiteral("SayWord2"));
    auto *record = new QAction(QStringLiteral("Записать произношение…"), words);
    record->setObjectName(QStringLiteral("RecordWord1"));
    auto *remove = new QAction(QStringLiteral("Удалить запись"), words);
    remove->setObjectName(QStringLiteral("DeleteRecording1"));
    const QList<QAction *> items{separator, say, record, remove};
    QObject::connect(shared, &QMenu::aboutToShow, words, [shared, items, fromGrid, remove, say, record] {
        // The items may still be there from the last opening, so they are taken out first;
        // removing one that is absent does nothing.
        for (QAction *a : items)
            shared->removeAction(a);
        // Without the flag the menu was opened from elsewhere and stays without the grid's items.
        // Clearing it below keeps one right click in the grid from counting for the next opening
        // too.
        if (!*fromGrid)
            return;
        *fromGrid = false;
        const std::optional<Drill::Word> w = currentWord();
        say->setEnabled(w.has_value());
        record->setEnabled(w.has_value());
        bool recorded = false;
        if (w) {
            try {
                // Asked on every opening for the current word, so the item follows recordings made
                // or removed in between.
                recorded = Recordings::find(*DataModule2->ADOConnection1, *w).has_value();
            } catch (const PraktikaError &) {
                recorded = true; // asked again when chosen, with its error
            }
        }
        remove->setEnabled(recorded);
        shared->addActions(items);
    });
    onTriggered(say, window, [] { sayCurrent(Pronouncer::Language::Kazakh); });
    onTriggered(record, window, [window] {
        const std::optional<Drill::Word> w = currentWord();
        if (!w)
            return;
        // open() returns at once, so the dialog lives on the heap, deletes itself on closing and
        // works on its own copy of the word.
        auto *dialog = new RecordDialog(*w, window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    onTriggered(remove, window, [window] {
        const std::optional<Drill::Word> w = currentWord();
        if (!w)
            return;
        if (!MessageBox::question(window, QStringLiteral("Подтверждение"),
                                  QStringLiteral("Удалить запись произношения слова «%1»?").arg(w->kaz)))
            return;
        // If the removal throws, forget() is not reached.
        Recordings::remove(*DataModule2->ADOConnection1, *w);
        Pronouncer::instance()->forget(*w);
    });
}

} // namespace DrillMenus
