// The word drill through its real window, opened from the vocabulary tab's
// context menu; the progress it keeps; the teacher's recording of a word,
// made from the teacher's grid and played on both tabs.
#include "admin_tab.h"
#include "app/startup.h"
#include "data/rowsource.h"
#include "data/serverrecordings.h"
#include "data/unit2.h"
#include "learning/drillstore.h"
#include "speech/player.h"
#include "speech/pronouncer.h"
#include "speech/recorder.h"
#include "speech/synthesizer.h"
#include "support/tonesource.h"
#include "ui/controls/dbgrid.h"
#include "ui/controls/topictree.h"
#include "ui/drill/drilldialog.h"
#include "ui/main/unit1.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTableWidget>

using namespace AdminTab;
using namespace Qt::StringLiterals;

namespace {

const char *const Words[][2] = {
    {"әке", "отец"}, {"ана", "мать"}, {"әже", "бабушка"}, {"іні", "младший брат"}, {"қыз", "дочь"},
};
const QString Family = u"Отбасы"_s;

qint64 noon()
{
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0)).toSecsSinceEpoch();
}

QMenu *rightClick(QAbstractScrollArea *control, QPoint at, const char *menuName)
{
    QWidget *viewport = control->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &event);
    return named<QMenu>(menuName);
}

QStringList itemTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

template <typename T>
T *inDrill(const char *name)
{
    return inWindow<T>(DrillDialog::of(Form1), name);
}

void pressEnter(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

// The Russian of a Kazakh word and the other way round.
QString translation(const QString &shown)
{
    for (const auto &w : Words) {
        if (shown == QString::fromUtf8(w[0]))
            return QString::fromUtf8(w[1]);
        if (shown == QString::fromUtf8(w[1]))
            return QString::fromUtf8(w[0]);
    }
    return u"?"_s;
}

bool onCard()
{
    return inDrill<QStackedWidget>("DrillPages")->currentIndex() == 1;
}

} // namespace

class TestDrill : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Each test's progress in a folder of its own, never the user's.
        m_progress = std::make_unique<QTemporaryDir>();
        QVERIFY(m_progress->isValid());
        DrillStore::useFolderForTests(m_progress->path());
        m_now = noon();
        DrillDialog::setClockForTests([this] { return m_now; });
        m_admin = std::make_unique<Admin>();
        for (const auto &w : Words)
            m_admin->extraSql << u"INSERT INTO Leksika (kaz, rus, tema) VALUES ('%1', '%2', '%3')"_s.arg(
                QString::fromUtf8(w[0]), QString::fromUtf8(w[1]), Family);
        QVERIFY(m_admin->start());
    }

    void cleanup()
    {
        m_admin.reset();
        DrillStore::useFolderForTests({});
        DrillDialog::setClockForTests({});
        Recorder::setSourceForTests({});
        Player::setOutputForTests({});
        m_progress.reset();
    }

    void aSittingThroughTheDialog()
    {
        clickTab("PageControl1", 2);
        auto *tree = named<TopicTree>("TreeView3");
        const int row = int(tree->nodeTexts().indexOf(Family));
        QVERIFY(row >= 0);
        QMenu *menu = rightClick(tree, tree->nodeRect(row).center(), "DrillMenu1");
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(itemTexts(menu), (QStringList{u"Тренировать слова раздела «Отбасы»…"_s, u"Тренировать все слова…"_s}));
        menu->close();
        named<QAction>("DrillTopic1")->trigger();

        // A window of its own over the main window, which stays usable.
        DrillDialog *drill = DrillDialog::of(Form1);
        QVERIFY(drill->isVisible());
        QVERIFY(!drill->isModal());
        QCOMPARE(drill->parentWidget(), Form1);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(inDrill<QLabel>("TopicLabel")->text(), u"Раздел: Отбасы"_s);

        // The name first, once.
        QVERIFY2(inDrill<QStackedWidget>("DrillPages")->currentIndex() == 0,
                 qPrintable(inDrill<QLabel>("SummaryLabel")->text() + inDrill<QLabel>("StatusLabel")->text()));
        pressEnter(inDrill<QLineEdit>("NameEdit"));
        QVERIFY(inDrill<QLabel>("StatusLabel")->text().contains(u"имя"_s));
        typeInto(inDrill<QLineEdit>("NameEdit"), u"Айгүл"_s);
        pressEnter(inDrill<QLineEdit>("NameEdit"));
        QVERIFY(onCard());
        QCOMPARE(inDrill<QLabel>("StudentLabel")->text(), u"Ученик: Айгүл"_s);
        QVERIFY(inDrill<QLabel>("CountsLabel")->text().contains(u"Новые: 5"_s));
        QVERIFY(!inDrill<QWidget>("LetterBar")->isVisible()); // Russian is typed

        // The first card is missed, the others known; each comes back after
        // its minutes until it has passed its steps.
        auto *answer = inDrill<QLineEdit>("AnswerEdit");
        auto *feedback = inDrill<QLabel>("FeedbackLabel");
        bool missed = false;
        int cards = 0;
        for (; onCard() && cards < 40; ++cards) {
            const QString prompt = inDrill<QLabel>("PromptLabel")->text();
            QVERIFY(!inDrill<QPushButton>("GradeButton3")->isVisible());
            typeInto(answer, missed ? translation(prompt) : u"не знаю"_s);
            pressEnter(answer);
            QVERIFY(feedback->text().contains(missed ? u"Верно"_s : u"Неверно"_s));
            QVERIFY(inDrill<QPushButton>("GradeButton3")->isVisible());
            QVERIFY(inDrill<QPushButton>("GradeButton1")->text().startsWith(u"Не помню\n"_s));
            missed = true;
            // Enter takes the grade the answer suggests: "Не помню" or "Помню".
            pressEnter(answer);
        }
        // Five words through two steps each, and the missed one once more.
        QCOMPARE(cards, 11);
        QCOMPARE(inDrill<QStackedWidget>("DrillPages")->currentIndex(), 2);
        const QString summary = inDrill<QLabel>("SummaryLabel")->text();
        // The missed word is due again tomorrow, the others in a few days.
        QVERIFY2(summary.contains(u"Завтра к повторению: 1 слово."_s), qPrintable(summary));
        QVERIFY2(summary.contains(u"В ближайшую неделю: 5 слов."_s), qPrintable(summary));

        DrillStore store;
        const auto states = store.states(u"айгүл"_s);
        QCOMPARE(states.size(), 5);
        for (const Fsrs::CardState &s : states) {
            QCOMPARE(s.phase, Fsrs::Phase::Review);
            QVERIFY(s.due >= m_now + 86400);
        }

        // The progress tab: the topic's words and the coming days.
        inDrill<QTabWidget>("DrillTabs")->setCurrentIndex(1);
        auto *table = inDrill<QTableWidget>("ProgressTable");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), Family);
        QCOMPARE(table->item(0, 1)->text(), u"0"_s);
        QCOMPARE(table->item(0, 2)->text(), u"5"_s);
        QVERIFY(inDrill<QWidget>("DueChart"));
        // Drawn as a chart where the build made the charts module, which is
        // loaded now, not at start.
        if (QFileInfo::exists(QCoreApplication::applicationDirPath() + u"/praktika_charts.so"_s))
            QVERIFY(!qobject_cast<QLabel *>(inDrill<QWidget>("DueChart")));
        drill->close();
        QVERIFY(!drill->isVisible());
    }

    // Russian to Kazakh: the letter bar, and Kazakh letters typed as
    // Russian ones are almost right, with the letters shown.
    void kazakhAnswersAndTheirLookAlikes()
    {
        DrillStore().setLastStudent(u"Ерлан"_s);
        DrillDialog *drill = DrillDialog::of(Form1);
        drill->openOn(Family);
        QVERIFY(onCard()); // the name is remembered
        inDrill<QComboBox>("DirectionBox")->setCurrentIndex(1);
        QVERIFY(onCard());
        QVERIFY(inDrill<QWidget>("LetterBar")->isVisible());
        const QString kazakh = translation(inDrill<QLabel>("PromptLabel")->text());
        QString lookAlikes;
        for (QChar c : kazakh)
            lookAlikes += AnswerCheck::russianLookAlike(c);
        QVERIFY(lookAlikes != kazakh);
        typeInto(inDrill<QLineEdit>("AnswerEdit"), lookAlikes);
        QTest::mouseClick(inDrill<QPushButton>("CheckButton"), Qt::LeftButton);
        const QString text = inDrill<QLabel>("FeedbackLabel")->text();
        QVERIFY2(text.contains(u"Почти"_s) && text.contains(u"<u>"_s), qPrintable(text));
        // "Трудно" is what it suggests.
        QVERIFY(inDrill<QPushButton>("GradeButton2")->font().bold());
        // Where no sound can be made, "Произнести" says why.
        if (!Pronouncer::unavailableReason().isEmpty()) {
            QTest::mouseClick(inDrill<QPushButton>("SayButton"), Qt::LeftButton);
            QTRY_COMPARE(inDrill<QLabel>("StatusLabel")->text(), Pronouncer::unavailableReason());
        }
    }

    // The progress outlives the window (the file is read anew), and a
    // teacher's edit of one word leaves the others' progress as it was.
    void progressOutlivesTheWindowAndAnotherWordsEdit()
    {
        DrillStore().setLastStudent(u"Айгүл"_s);
        DrillDialog::of(Form1)->openOn(Family);
        for (int i = 0; i < 20 && onCard(); ++i) {
            QTest::mouseClick(inDrill<QPushButton>("CheckButton"), Qt::LeftButton); // empty: shows the answer
            QTest::mouseClick(inDrill<QPushButton>("GradeButton4"), Qt::LeftButton);
        }
        const auto before = DrillStore().states(u"Айгүл"_s);
        QCOMPARE(before.size(), 5);
        delete DrillDialog::of(Form1);

        // The teacher corrects one word, in the grid as the teacher does.
        m_admin->logIn();
        clickTab("PageControl2", 2);
        clickNode(named<TopicTree>("TreeView6"), int(named<TopicTree>("TreeView6")->nodeTexts().indexOf(Family)));
        RowSource *words = DataModule2->tblLeksika;
        QVERIFY(words->locate(u"kaz"_s, u"ана"_s));
        words->edit();
        words->setValue(u"rus"_s, u"мама"_s);
        words->post();
        clickTab("PageControl1", 2);

        m_now += 20 * 86400;
        DrillDialog *drill = DrillDialog::of(Form1);
        drill->openOn(Family);
        QVERIFY(onCard());
        const Drill::Session *s = drill->session();
        QCOMPARE(s->newLeft(), 1);         // the corrected word starts anew
        QCOMPARE(s->dueLeft(), 4);         // the others are due, the one on the card among them
        const auto after = DrillStore().states(u"Айгүл"_s);
        for (auto it = before.begin(); it != before.end(); ++it) {
            QVERIFY(after.contains(it.key()));
            QCOMPARE(after[it.key()].due, it.value().due);
            QCOMPARE(after[it.key()].stability, it.value().stability);
        }
    }

    void theTeachersRecordingIsPlayed()
    {
        Recorder::setSourceForTests([](QObject *parent, int *rate) {
            *rate = ToneSource::SampleRate;
            return new ToneSource(parent);
        });
        QList<Audio> heard;
        Player::setOutputForTests([&](const Audio &a) { heard << a; });

        m_admin->logIn();
        clickTab("PageControl2", 2);
        auto *topics = named<TopicTree>("TreeView6");
        clickNode(topics, int(topics->nodeTexts().indexOf(Family)));
        auto *grid = named<DBGrid>("DBGrid2");
        const QPoint second = grid->visualRect(grid->model()->index(1, 0)).center();
        QMenu *menu = rightClick(grid, second, "PopupMenu1");
        QVERIFY(menu && menu->isVisible());
        QVERIFY(itemTexts(menu).contains(u"Записать произношение…"_s));
        QVERIFY(!named<QAction>("DeleteRecording1")->isEnabled());
        menu->close();
        // The right click chose the row under it.
        QCOMPARE(DataModule2->tblLeksika->text(u"kaz"_s), u"ана"_s);
        // The topic list's menu stays the spreadsheets' alone.
        menu = rightClick(topics, topics->nodeRect(0).center(), "PopupMenu1");
        QCOMPARE(itemTexts(menu), (QStringList{u"Импорт…"_s, u"Экспорт…"_s}));
        menu->close();

        named<QAction>("RecordWord1")->trigger();
        QWidget *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"RecordDialog"_s && w->isVisible())
                dialog = w;
        QVERIFY(dialog);
        QVERIFY(!inWindow<QPushButton>(dialog, "KeepButton")->isEnabled());
        QTest::mouseClick(inWindow<QPushButton>(dialog, "RecordButton"), Qt::LeftButton);
        auto *time = inWindow<QLabel>(dialog, "TimeLabel");
        // Shown to a tenth of a second: 0,4 is at least 0,35.
        QTRY_VERIFY(QLocale(QLocale::Russian).toDouble(time->text().section(u' ', 0, 0)) >= 0.4);
        QTest::mouseClick(inWindow<QPushButton>(dialog, "StopButton"), Qt::LeftButton);
        QTest::mouseClick(inWindow<QPushButton>(dialog, "ListenButton"), Qt::LeftButton);
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard[0].sampleRate, ToneSource::SampleRate);
        QTest::mouseClick(inWindow<QPushButton>(dialog, "KeepButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());

        auto &db = m_admin->program.database;
        QCOMPARE(db.scalar(u"SELECT count(*) FROM %1 WHERE kaz = 'ана' AND rus = 'мать' AND tema = 'Отбасы'"_s.arg(
                               ServerRecordings::tableName()))
                     .toInt(),
                 1);

        // Said from the teacher's grid: the recording.
        heard.clear();
        rightClick(grid, second, "PopupMenu1")->close();
        QVERIFY(named<QAction>("DeleteRecording1")->isEnabled());
        named<QAction>("SayWord2")->trigger();
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard[0].sampleRate, ToneSource::SampleRate);
        QVERIFY(heard[0].milliseconds() >= 300);
        for (int i = 0; i < heard[0].sampleCount(); i += 101)
            QCOMPARE(heard[0].data()[i], ToneSource::sampleAt(i));

        // And from the student's, by the computer's own login on a server.
        clickTab("PageControl1", 2);
        auto *studentTree = named<TopicTree>("TreeView3");
        clickNode(studentTree, int(studentTree->nodeTexts().indexOf(Family)));
        auto *words = named<DBGrid>("DBGrid1");
        heard.clear();
        rightClick(words, words->visualRect(words->model()->index(1, 0)).center(), "SayMenu1")->close();
        named<QAction>("SayWord1")->trigger();
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard[0].sampleRate, ToneSource::SampleRate);

        // Removed, the word is the synthesizer's again.
        clickTab("PageControl1", 4);
        m_admin->logIn();
        clickTab("PageControl2", 2);
        clickNode(topics, int(topics->nodeTexts().indexOf(Family)));
        rightClick(grid, second, "PopupMenu1")->close();
        named<QAction>("DeleteRecording1")->trigger();
        QCOMPARE(m_admin->program.messages.shown.size(), 1);
        QVERIFY(m_admin->program.messages.shown[0].text.contains(u"ана"_s));
        QCOMPARE(db.scalar(u"SELECT count(*) FROM %1"_s.arg(ServerRecordings::tableName())).toInt(), 0);
        if (Synthesizer::unavailableReason().isEmpty()) {
            heard.clear();
            named<QAction>("SayWord2")->trigger();
            QTRY_VERIFY_WITH_TIMEOUT(heard.size() == 1, 20000);
            QVERIFY(heard[0].sampleRate != ToneSource::SampleRate);
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_progress;
    qint64 m_now = 0;
    std::unique_ptr<Admin> m_admin;
};

int main(int argc, char **argv)
{
    prepareApplication();
    QApplication app(argc, argv);
    TestDrill test;
    return runOnBothEngines(&test, argc, argv);
}

#include "tst_drill.moc"
