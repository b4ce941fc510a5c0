// Loaded into the installed program by Qt itself (QT_QPA_GENERIC_PLUGINS),
// so the program runs exactly as its launcher starts it. It waits for the
// main window, reads what the first tab shows, opens the first assignment
// and asks the browser engine for its language and the page it shows, then
// writes what it saw as JSON to $PRAKTIKA_PROBE_REPORT and ends the program.
// With $PRAKTIKA_PROBE_HANDIN it takes a test instead, as a student does: it
// enters the tab "Тестирование", chooses answer i % 5 at position i, types
// that name and presses "Сдать тест", and reports what the results window shows.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGenericPlugin>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// Long enough for the slowest machine to start the engine; only a hang ends here.
constexpr qint64 GiveUpMs = 180000;

QWidget *named(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name)
            return w;
        if (auto *child = w->findChild<QWidget *>(name))
            return child;
    }
    return nullptr;
}

class Probe : public QObject
{
public:
    Probe()
    {
        m_started = QDateTime::currentMSecsSinceEpoch();
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(100);
    }
    // The program ended on its own, say after a start-up failure: what was seen so far.
    ~Probe() override
    {
        if (m_stage != Stage::Done)
            write(QStringLiteral("the program ended before its window was read"));
    }

private:
    enum class Stage { Window, Document, Page, Test, Results, Done };

    void step()
    {
        closeMessageBoxes();
        if (QDateTime::currentMSecsSinceEpoch() - m_started > GiveUpMs)
            return finish(QStringLiteral("gave up waiting at stage %1").arg(int(m_stage)));
        switch (m_stage) {
        case Stage::Window:
            return readWindow();
        case Stage::Document:
            return waitForView();
        case Stage::Test:
            return takeTest();
        case Stage::Results:
            return readResults();
        case Stage::Page:
        case Stage::Done:
            return;
        }
    }

    // A box the program shows (a read-only database, say) is recorded and closed.
    void closeMessageBoxes()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            m_boxes.append(box->text());
            box->done(QMessageBox::Ok);
        }
    }

    void readWindow()
    {
        QWidget *form = named(QStringLiteral("Form1"));
        auto *tree = qobject_cast<QAbstractItemView *>(named(QStringLiteral("TreeView1")));
        auto *tabs = qobject_cast<QTabWidget *>(named(QStringLiteral("PageControl1")));
        if (!form || !form->isVisible() || !tree || !tabs || !tree->model() || tree->model()->rowCount() == 0)
            return;
        m_report[QStringLiteral("caption")] = form->windowTitle();
        m_report[QStringLiteral("tab")] = tabs->tabText(tabs->currentIndex());
        const QModelIndex first = tree->model()->index(0, 0);
        m_report[QStringLiteral("firstTitle")] = first.data().toString();

        // Qt's own texts, as every dialog of the program gets them.
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        m_report[QStringLiteral("buttons")] = QJsonArray{box.button(QMessageBox::Yes)->text(),
                                                        box.button(QMessageBox::No)->text(),
                                                        box.button(QMessageBox::Cancel)->text()};
        QLineEdit edit;
        QMenu *menu = edit.createStandardContextMenu();
        QJsonArray items;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                items.append(a->text());
        delete menu;
        m_report[QStringLiteral("editMenu")] = items;

        if (qEnvironmentVariableIsSet("PRAKTIKA_PROBE_HANDIN")) {
            // Entered by the user: from the first tab to the fourth.
            m_stage = Stage::Test;
            m_boxesBeforeTest = m_boxes.size();
            tabs->setCurrentIndex(3);
            return;
        }
        tree->scrollTo(first);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(first).center());
        m_stage = Stage::Document;
    }

    void takeTest()
    {
        // In the main window: the results window has an Edit3 of its own.
        QWidget *form = named(QStringLiteral("Form1"));
        auto *list = form ? form->findChild<QAbstractItemView *>(QStringLiteral("TreeView8")) : nullptr;
        QWidget *group = form ? form->findChild<QWidget *>(QStringLiteral("RadioGroup3")) : nullptr;
        auto *name = form ? form->findChild<QLineEdit *>(QStringLiteral("Edit3")) : nullptr;
        auto *button = form ? form->findChild<QPushButton *>(QStringLiteral("Button9")) : nullptr;
        if (!list || !group || !name || !button)
            return finish(QStringLiteral("the testing tab's controls are missing"));
        if (!list->model() || list->model()->rowCount() == 0) {
            if (m_boxes.size() > m_boxesBeforeTest)
                return finish(QStringLiteral("no test was drawn"));
            return;
        }
        const QList<QRadioButton *> items = group->findChildren<QRadioButton *>();
        if (items.size() != 5)
            return finish(QStringLiteral("the answers' group has %1 items").arg(items.size()));
        QJsonArray chosen;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            const QModelIndex node = list->model()->index(i, 0);
            list->scrollTo(node);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(node).center());
            QRadioButton *item = items[i % 5];
            QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(8, item->height() / 2));
            chosen.append(item->text().remove(u'&'));
        }
        m_report[QStringLiteral("chosen")] = chosen;
        // Typed key by key, Cyrillic included.
        name->setFocus();
        for (const QChar c : qEnvironmentVariable("PRAKTIKA_PROBE_HANDIN")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(name, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(name, &release);
        }
        m_stage = Stage::Results;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void readResults()
    {
        QWidget *results = named(QStringLiteral("Form4"));
        if (!results || !results->isVisible())
            return;
        QJsonObject shown;
        for (const char *edit : {"Edit1", "Edit2", "Edit3", "Edit4"})
            if (auto *box = results->findChild<QLineEdit *>(QString::fromLatin1(edit)))
                shown[QString::fromLatin1(edit)] = box->text();
        m_report[QStringLiteral("results")] = shown;
        finish(QString());
    }

    void waitForView()
    {
        QWidget *form = named(QStringLiteral("Form1"));
        const auto views = form ? form->findChildren<QWebEngineView *>() : QList<QWebEngineView *>();
        for (QWebEngineView *view : views) {
            if (!view->isVisible() || view->url().isEmpty())
                continue;
            m_stage = Stage::Page;
            // The engine's context menu takes its texts from Qt's translations.
            QJsonArray menu;
            for (QWebEnginePage::WebAction a : {QWebEnginePage::Back, QWebEnginePage::Reload, QWebEnginePage::Copy})
                menu.append(view->page()->action(a)->text());
            m_report[QStringLiteral("pageMenu")] = menu;
            ask(view);
            return;
        }
    }

    // Asked again until the page has finished loading.
    void ask(QWebEngineView *view)
    {
        const QString script = QStringLiteral(
            "JSON.stringify({ready: document.readyState, language: navigator.language, "
            "languages: navigator.languages, title: document.title, url: location.href})");
        view->page()->runJavaScript(script, [this, view](const QVariant &result) {
            const QJsonObject page = QJsonDocument::fromJson(result.toString().toUtf8()).object();
            if (page.value(QStringLiteral("ready")).toString() != QStringLiteral("complete")
                || page.value(QStringLiteral("url")).toString().startsWith(QStringLiteral("about:"))) {
                if (QDateTime::currentMSecsSinceEpoch() - m_started > GiveUpMs)
                    return finish(QStringLiteral("the page never finished loading"));
                QTimer::singleShot(100, view, [this, view] { ask(view); });
                return;
            }
            m_report[QStringLiteral("page")] = page;
            finish(QString());
        });
    }

    void finish(const QString &error)
    {
        if (m_stage == Stage::Done)
            return;
        m_stage = Stage::Done;
        m_timer.stop();
        write(error);
        // The program's own exit path, as its window's close button takes it.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->close();
        QCoreApplication::exit(error.isEmpty() ? 0 : 3);
    }

    void write(const QString &error)
    {
        if (!error.isEmpty())
            m_report[QStringLiteral("error")] = error;
        m_report[QStringLiteral("messageBoxes")] = QJsonArray::fromStringList(m_boxes);
        QFile out(qEnvironmentVariable("PRAKTIKA_PROBE_REPORT"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QJsonDocument(m_report).toJson());
    }

    QTimer m_timer;
    qint64 m_started = 0;
    Stage m_stage = Stage::Window;
    QJsonObject m_report;
    QStringList m_boxes;
    qsizetype m_boxesBeforeTest = 0;
};

} // namespace

class ProbePlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        return key.compare(QLatin1String("praktika_probe"), Qt::CaseInsensitive) == 0 ? new Probe : nullptr;
    }
};

#include "probe.moc"
