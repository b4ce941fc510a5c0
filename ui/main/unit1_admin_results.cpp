// The teacher's tab "Тестирование": the results register.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/connection.h"
#include "data/datasource.h"
#include "data/outbox.h"
#include "data/rowsource.h"
#include "data/servernotify.h"
#include "data/unit2.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/dbnavigator.h"
#include "ui/stats/questionstatswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Hand-ins from the other computers show in the open register by
// themselves. The notifications of a burst (a class handing in at once) are
// read once: after a short calm, or at the latest MaxWaitMs after the first.
// Never while the teacher is in the middle of something there.
class RegisterFollower : public QObject
{
public:
    static constexpr int CalmMs = 150;
    static constexpr int MaxWaitMs = 600;
    static constexpr int RetryMs = 100;

    RegisterFollower(DBGrid *grid, QObject *parent) : QObject(parent), m_grid(grid)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { readIfFree(); });
    }

    void resultsChanged()
    {
        if (!m_first.isValid())
            m_first.start();
        m_timer.start(int(std::clamp<qint64>(MaxWaitMs - m_first.elapsed(), 0, CalmMs)));
    }

private:
    bool teacherBusy() const
    {
        const RowSource::State state = DataModule2->tblResult->state();
        return state == RowSource::State::Insert || state == RowSource::State::Edit || m_grid->isEditing()
               || QApplication::activeModalWidget() || QApplication::activePopupWidget()
               || QApplication::mouseButtons() != Qt::NoButton;
    }

    void readIfFree()
    {
        m_first.invalidate();
        // Out of sight, the register is read when the teacher comes back to it.
        if (!DataModule2 || !m_grid->dataSource() || !m_grid->isVisible())
            return;
        if (teacherBusy()) {
            m_timer.start(RetryMs);
            return;
        }
        QScrollBar *bar = m_grid->verticalScrollBar();
        const int scrolled = bar->value();
        try {
            DataModule2->serverChanges->readAgainIfStale({DataModule2->tblResult});
        } catch (...) {
            // Nobody asked for this read: the rows stay stale and are read at
            // the next notification or when the tab is entered again.
        }
        bar->setValue(scrolled);
    }

    DBGrid *m_grid;
    QTimer m_timer;
    QElapsedTimer m_first;
};

} // namespace

void TForm1::connectResultsRegister()
{
    // Results handed in on this computer that the register could not take yet.
    auto *waiting = new QLabel(m_tab5->TabSheet11);
    waiting->setObjectName(QStringLiteral("Label6"));
    waiting->setWordWrap(true);
    waiting->hide();
    m_tab5->TabSheet11Layout->insertWidget(0, waiting);
    // The grid and the navigator work on the results alone; the program has
    // no handler of its own here.
    m_tab5->DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next |
                                            DBNavigator::Last | DBNavigator::Delete);
    connectResultsMenu();
    QuestionStatsWindow::attachToRegister(this, m_tab5->TabSheet11->findChild<QMenu *>(QStringLiteral("PopupMenu3")),
                                          m_tab5->Panel12);
    if (DataModule2) {
        auto *follower = new RegisterFollower(m_tab5->DBGrid3, this);
        connect(DataModule2->serverChanges, &ServerChanges::changed, follower, [follower](const QString &table) {
            if (table == u"result")
                follower->resultsChanged();
        });
    }
}

// The count of waiting results is read on every arrival. The grid is bound
// when the teacher first looks at the register: binding reads the results,
// which nobody needs before.
void TForm1::resultsTabEntered()
{
    Ui::TabSheet5 &t = *m_tab5;
    auto *waiting = t.TabSheet11->findChild<QLabel *>(QStringLiteral("Label6"));
    // On a server: the hand-ins of this computer's own waiting file.
    const int kept = Outbox::waiting();
    waiting->setText(DataModule2 && DataModule2->ADOConnection1->isServer()
                         ? QStringLiteral("Ожидают отправки на сервер: %1 (сдачи тестов, сохранённые на этом "
                                          "компьютере; будут отправлены при следующей сдаче теста или следующем "
                                          "запуске программы).")
                               .arg(kept)
                         : QStringLiteral("Ожидают записи в журнал: %1 (сохранены на этом компьютере; будут "
                                          "записаны, как только база данных примет запись).")
                               .arg(kept));
    waiting->setVisible(kept > 0);
    if (t.DBGrid3->dataSource() || !DataModule2)
        return;
    t.DBGrid3->setDataSource(DataModule2->DataSource7);
    t.DBNavigator1->setDataSource(DataModule2->DataSource7);
}
