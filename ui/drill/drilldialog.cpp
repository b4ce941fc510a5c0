/*
 * Runs a vocabulary drill with timed repetition in a window of its own. openOn picks the topic and
 * the student, then startSession joins the words with the stored card states in a Drill::Session,
 * which chooses the cards. A card goes through showCard, then checkAnswer or reveal, then grade,
 * which saves the answer and takes the next card until showFinished. m_card names a card of the
 * current m_session and m_answered tells whether its answer is open; the card handlers test them,
 * so steps out of turn do nothing. A second tab shows progress from the same session.
 */
#include "ui/drill/drilldialog.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/unit2.h"
#include "learning/drillstore.h"
#include "speech/player.h"
#include "speech/pronouncer.h"
#include "ui/charts/charts.h"
#include "ui/controls/errorguard.h"
#include "ui/drill/letterbar.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The clock is a function-local static, shared by all dialogs. Empty, as it starts, it stands for
// the system clock; now() tests for that first, since calling an empty std::function throws.
std::function<qint64()> &clockForTests()
{
    static std::function<qint64()> clock;
    return clock;
}

// The values are page indexes in m_pages, so they must follow the order in which buildTrainingTab
// adds the pages.
enum Page { NamePage, CardPage, FinishedPage };

// The days the chart of the coming reviews covers.
constexpr int ChartDays = 30;

// Takes the button's index, 0 to 3, which is one less than the Fsrs::Grade value. There is no
// range check: another index would read outside the array.
QString gradeName(int g)
{
    static const char16_t *names[] = {u"Не помню", u"Трудно", u"Помню", u"Легко"};
    return QString::fromUtf16(names[g]);
}

// How long until a card comes back, as the grade buttons show it.
QString shortSpan(qint64 seconds)
{
    // Adding half a unit before the integer division rounds to the nearest: 90 s give (90 + 30) /
    // 60 = 2 мин. A card that is due already, with zero or negative seconds, still shows 1 мин.
    if (seconds < 3600)
        return QStringLiteral("%1 мин").arg(std::max<qint64>(1, (seconds + 30) / 60));
    if (seconds < 86400)
        return QStringLiteral("%1 ч").arg((seconds + 1800) / 3600);
    // Days are rounded first and the longer units are worked out from them: 45 days give (45 + 15)
    // / 30 = 2 мес., and 400 days give 400 / 365 = 1.1 г.
    const qint64 days = (seconds + 43200) / 86400;
    if (days < 31)
        return QStringLiteral("%1 дн.").arg(days);
    if (days < 365)
        return QStringLiteral("%1 мес.").arg((days + 15) / 30);
    return QStringLiteral("%1 г.").arg(QString::number(days / 365.0, 'f', 1));
}

// "1 слово", "2 слова", "5 слов".
QString words(int n)
{
    // The last two digits are tested first, because 11 to 14 take the same form as 5 whatever
    // their last digit: 12 gives слов, while 22 gives слова and 21 gives слово.
    const int tens = n % 100, ones = n % 10;
    const char16_t *form = (tens >= 11 && tens <= 14) ? u"слов" : ones == 1 ? u"слово" : (ones >= 2 && ones <= 4) ? u"слова" : u"слов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf16(form));
}

// Bold is set both ways, so a bold font comes back regular unless bold is asked for.
QFont scaled(QFont f, double factor, bool bold = false)
{
    f.setPointSizeF(f.pointSizeF() * factor);
    f.setBold(bold);
    return f;
}

} // namespace

void DrillDialog::setClockForTests(std::function<qint64()> clock)
{
    clockForTests() = std::move(clock);
}

qint64 DrillDialog::now()
{
    return clockForTests() ? clockForTests()() : QDateTime::currentSecsSinceEpoch();
}

// Gives the one dialog of a main window, creating it at the first call. It is found by the object
// name that the constructor sets, so the two strings must match; otherwise each call would build
// another dialog. The main window owns it as its parent, and a closed dialog is found again with
// its student and choices.
DrillDialog *DrillDialog::of(QWidget *mainWindow)
{
    if (auto *d = mainWindow->findChild<DrillDialog *>(QStringLiteral("DrillDialog"), Qt::FindDirectChildrenOnly))
        return d;
    return new DrillDialog(mainWindow);
}

DrillDialog::DrillDialog(QWidget *mainWindow) : QDialog(mainWindow)
{
    // A window of its own above the main window, which stays usable.
    setObjectName(QStringLiteral("DrillDialog"));
    setWindowTitle(QStringLiteral("Тренировка слов"));
    setModal(false);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("DrillTabs"));
    auto *training = new QWidget(m_tabs);
    auto *progress = new QWidget(m_tabs);
    m_tabs->addTab(training, QStringLiteral("Тренировка"));
    m_tabs->addTab(progress, QStringLiteral("Прогресс"));
    layout->addWidget(m_tabs);
    buildTrainingTab(training);
    buildProgressTab(progress);
    // Has to come after both tabs are built, since findChildren sees only the buttons that exist.
    // A focused auto-default button would take Enter as a click on itself; without that the key
    // travels up to keyPressEvent, which picks the step.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // The progress tab is filled each time it is opened, because grading a card does not touch the
    // table or the chart.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            ErrorGuard::run(this, [this] { updateProgress(); });
    });

    connect(Pronouncer::instance(), &Pronouncer::failed, this, &DrillDialog::showStatus);

    // Fits a small screen: at most the screen's free area.
    QSize size(760, 560);
    if (QScreen *screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Keeps 40 pixels across and 60 down free: an area of 800 by 600 gives a dialog of 760 by
        // 540, and one of 1280 by 720 leaves it at 760 by 560.
        size = size.boundedTo(free.size() - QSize(40, 60));
        resize(size);
        move(free.center() - QPoint(size.width() / 2, size.height() / 2));
    } else {
        resize(size);
    }
}

DrillDialog::~DrillDialog() = default;

void DrillDialog::buildTrainingTab(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(6);

    auto *top = new QHBoxLayout;
    m_topicLabel = new QLabel(page);
    m_topicLabel->setObjectName(QStringLiteral("TopicLabel"));
    m_topicLabel->setFont(scaled(m_topicLabel->font(), 1.0, true));
    m_topicLabel->setTextFormat(Qt::PlainText);
    // The Ignored policy keeps a long topic from widening the window: the label takes the room
    // that is left, and openOn puts the full text in the tooltip.
    m_topicLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(m_topicLabel, 1);
    m_studentLabel = new QLabel(page);
    m_studentLabel->setObjectName(QStringLiteral("StudentLabel"));
    m_studentLabel->setTextFormat(Qt::PlainText);
    top->addWidget(m_studentLabel);
    m_changeStudent = new QPushButton(QStringLiteral("Сменить…"), page);
    m_changeStudent->setObjectName(QStringLiteral("ChangeStudentButton"));
    m_changeStudent->setToolTip(QStringLiteral("Тренироваться под другим именем"));
    top->addWidget(m_changeStudent);
    v->addLayout(top);

    auto *choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("Направление:"), page));
    m_direction = new QComboBox(page);
    m_direction->setObjectName(QStringLiteral("DirectionBox"));
    // chosenDirections reads this box by index, as typing does the next one, so the order of the
    // items matters. Both are filled before their signals are connected, so filling them calls no
    // handler.
    m_direction->addItems({QStringLiteral("казахский → русский"), QStringLiteral("русский → казахский"),
                           QStringLiteral("в обе стороны")});
    choices->addWidget(m_direction);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QStringLiteral("Ответ:"), page));
    m_mode = new QComboBox(page);
    m_mode->setObjectName(QStringLiteral("ModeBox"));
    m_mode->addItems({QStringLiteral("ввести"), QStringLiteral("вспомнить")});
    m_mode->setToolTip(QStringLiteral("«ввести» — напечатать перевод; «вспомнить» — вспомнить, открыть ответ и "
                                      "оценить себя"));
    choices->addWidget(m_mode);
    choices->addStretch();
    v->addLayout(choices);

    m_counts = new QLabel(page);
    m_counts->setObjectName(QStringLiteral("CountsLabel"));
    v->addWidget(m_counts);

    m_pages = new QStackedWidget(page);
    m_pages->setObjectName(QStringLiteral("DrillPages"));
    v->addWidget(m_pages, 1);

    // The name, asked once.
    auto *namePage = new QWidget(m_pages);
    auto *nv = new QVBoxLayout(namePage);
    nv->addStretch();
    auto *ask = new QLabel(QStringLiteral("Как вас зовут? Под этим именем программа запомнит, какие слова вы уже "
                                          "знаете, и в следующий раз предложит повторить их вовремя."),
                           namePage);
    ask->setWordWrap(true);
    nv->addWidget(ask);
    auto *nameRow = new QHBoxLayout;
    m_nameEdit = new QLineEdit(namePage);
    m_nameEdit->setObjectName(QStringLiteral("NameEdit"));
    m_nameEdit->setMaxLength(50);
    m_nameEdit->setPlaceholderText(QStringLiteral("Фамилия и имя"));
    nameRow->addWidget(m_nameEdit, 1);
    auto *begin = new QPushButton(QStringLiteral("Начать"), namePage);
    begin->setObjectName(QStringLiteral("BeginButton"));
    nameRow->addWidget(begin);
    nv->addLayout(nameRow);
    nv->addStretch();
    m_pages->addWidget(namePage);

    // The card.
    auto *card = new QWidget(m_pages);
    auto *cv = new QVBoxLayout(card);
    cv->setSpacing(6);
    m_question = new QLabel(card);
    m_question->setObjectName(QStringLiteral("QuestionLabel"));
    m_question->setAlignment(Qt::AlignCenter);
    cv->addWidget(m_question);
    auto *promptRow = new QHBoxLayout;
    m_prompt = new QLabel(card);
    m_prompt->setObjectName(QStringLiteral("PromptLabel"));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setFont(scaled(m_prompt->font(), 2.0, true));
    m_prompt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Reserves two lines, so the rows below stay in place when a prompt wraps to a second one.
    m_prompt->setMinimumHeight(QFontMetrics(m_prompt->font()).height() * 2);
    promptRow->addWidget(m_prompt, 1);
    m_say = new QPushButton(QStringLiteral("Произнести"), card);
    m_say->setObjectName(QStringLiteral("SayButton"));
    m_say->setToolTip(QStringLiteral("Произнести слово (Ctrl+Пробел)"));
    // A click on the button leaves the caret in the answer box.
    m_say->setFocusPolicy(Qt::NoFocus);
    promptRow->addWidget(m_say, 0, Qt::AlignVCenter);
    cv->addLayout(promptRow);

    auto *answerRow = new QHBoxLayout;
    m_answer = new QLineEdit(card);
    m_answer->setObjectName(QStringLiteral("AnswerEdit"));
    m_answer->setFont(scaled(m_answer->font(), 1.4));
    m_answer->setPlaceholderText(QStringLiteral("Перевод"));
    answerRow->addWidget(m_answer, 1);
    m_check = new QPushButton(QStringLiteral("Проверить"), card);
    m_check->setObjectName(QStringLiteral("CheckButton"));
    answerRow->addWidget(m_check);
    cv->addLayout(answerRow);
    m_letters = new LetterBar(m_answer, card);
    m_letters->setObjectName(QStringLiteral("LetterBar"));
    cv->addWidget(m_letters);

    m_feedback = new QLabel(card);
    m_feedback->setObjectName(QStringLiteral("FeedbackLabel"));
    m_feedback->setAlignment(Qt::AlignCenter);
    m_feedback->setWordWrap(true);
    // As the label reads its text as markup, a stored word has to be escaped before it goes in, or
    // a "<" in it would be taken for a tag.
    m_feedback->setTextFormat(Qt::RichText);
    m_feedback->setFont(scaled(m_feedback->font(), 1.3));
    m_feedback->setMinimumHeight(QFontMetrics(m_feedback->font()).height() * 2 + 8);
    cv->addWidget(m_feedback);

    m_reveal = new QPushButton(QStringLiteral("Показать ответ"), card);
    m_reveal->setObjectName(QStringLiteral("RevealButton"));
    cv->addWidget(m_reveal, 0, Qt::AlignHCenter);

    auto *gradeRow = new QHBoxLayout;
    for (int g = 0; g < 4; ++g) {
        m_grades[g] = new QPushButton(card);
        m_grades[g]->setObjectName(QStringLiteral("GradeButton%1").arg(g + 1));
        m_grades[g]->setShortcut(QKeySequence(Qt::Key_1 + g));
        m_grades[g]->setToolTip(QStringLiteral("Клавиша %1").arg(g + 1));
        m_grades[g]->setMinimumHeight(40);
        gradeRow->addWidget(m_grades[g]);
        // g is captured by value, as the loop variable is gone by the time of a click. Index 0 to
        // 3 becomes Grade 1 to 4, the same shift that updateCounts uses for the labels.
        connect(m_grades[g], &QPushButton::clicked, this,
                [this, g] { ErrorGuard::run(this, [this, g] { grade(Fsrs::Grade(g + 1)); }); });
    }
    cv->addLayout(gradeRow);
    cv->addStretch();
    m_pages->addWidget(card);

    // The end of a session.
    auto *done = new QWidget(m_pages);
    auto *dv = new QVBoxLayout(done);
    dv->addStretch();
    m_summary = new QLabel(done);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    m_summary->setWordWrap(true);
    m_summary->setAlignment(Qt::AlignCenter);
    m_summary->setFont(scaled(m_summary->font(), 1.2));
    dv->addWidget(m_summary);
    auto *doneRow = new QHBoxLayout;
    doneRow->addStretch();
    m_more = new QPushButton(done);
    m_more->setObjectName(QStringLiteral("MoreButton"));
    doneRow->addWidget(m_more);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), done);
    close->setObjectName(QStringLiteral("CloseButton"));
    doneRow->addWidget(close);
    doneRow->addStretch();
    dv->addLayout(doneRow);
    dv->addStretch();
    m_pages->addWidget(done);

    m_status = new QLabel(page);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setWordWrap(true);
    m_status->setTextFormat(Qt::PlainText);
    v->addWidget(m_status);

    // Makes a slot from a pointer to a member function and runs it inside ErrorGuard::run, so a
    // click goes through the same guard as a key does in keyPressEvent.
    const auto guarded = [this](void (DrillDialog::*handler)()) {
        return [this, handler] { ErrorGuard::run(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(begin, &QPushButton::clicked, this, guarded(&DrillDialog::nameEntered));
    connect(m_changeStudent, &QPushButton::clicked, this, guarded(&DrillDialog::changeStudent));
    connect(m_check, &QPushButton::clicked, this, guarded(&DrillDialog::checkAnswer));
    connect(m_reveal, &QPushButton::clicked, this, guarded(&DrillDialog::reveal));
    connect(m_say, &QPushButton::clicked, this, guarded(&DrillDialog::say));
    connect(m_more, &QPushButton::clicked, this, guarded(&DrillDialog::moreNewWords));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *sayKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), this);
    connect(sayKey, &QShortcut::activated, this, guarded(&DrillDialog::say));
    // A session is built for fixed directions, so a change needs a new one. On the name page
    // m_student is empty and nothing starts; the choice is read when the session does.
    const auto restart = [this] {
        if (!m_student.isEmpty())
            ErrorGuard::run(this, [this] { startSession(); });
    };
    connect(m_direction, &QComboBox::currentIndexChanged, this, restart);
    // The answer mode does not affect the queue, so only an open question is drawn again, which
    // empties the answer box. An answered card stays as it is, and the next showCard reads the new
    // mode.
    connect(m_mode, &QComboBox::currentIndexChanged, this, [this] {
        if (m_card && !m_answered)
            showCard();
    });
}

void DrillDialog::buildProgressTab(QWidget *page)
{
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(8, 8, 8, 8);
    m_table = new QTableWidget(0, 4, page);
    m_table->setObjectName(QStringLiteral("ProgressTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Раздел"), QStringLiteral("Новые"), QStringLiteral("Изучаются"), QStringLiteral("Выучены")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_table->setToolTip(QStringLiteral("Выученным считается слово, которое вы помните не меньше трёх недель"));
    v->addWidget(m_table, 2);

    auto *chartTitle = new QLabel(QStringLiteral("Слова к повторению в ближайшие %1 дней:").arg(ChartDays), page);
    v->addWidget(chartTitle);
    m_chartHolder = new QVBoxLayout;
    v->addLayout(m_chartHolder, 3);

    auto *form = new QFormLayout;
    m_newPerDay = new QSpinBox(page);
    m_newPerDay->setObjectName(QStringLiteral("NewPerDayBox"));
    m_newPerDay->setRange(0, 200);
    m_newPerDay->setValue(DrillStore::DefaultNewPerDay);
    form->addRow(QStringLiteral("Новых слов в день:"), m_newPerDay);
    v->addLayout(form);
    // Saves the limit for the current student at once, but the running session keeps the limit it
    // was built with until startSession runs again.
    connect(m_newPerDay, &QSpinBox::valueChanged, this, [this](int n) {
        if (m_student.isEmpty() || !m_store)
            return;
        ErrorGuard::run(this, [&] { m_store->setNewPerDay(m_student, n); });
    });
}

// Enter in a text box arrives here because QLineEdit passes the key on to its parent after
// returnPressed. Connecting that signal to checkAnswer as well would do two steps at one press:
// the check would open the answer and this handler would grade it at once.
void DrillDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter does the page's next step: the name, the check, the grade.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    ErrorGuard::run(this, [this] {
        if (m_tabs->currentIndex() != 0)
            return;
        switch (m_pages->currentIndex()) {
        case NamePage:
            nameEntered();
            break;
        case CardPage:
            // An opened answer comes first in both modes, so a typed word takes two presses: one
            // to check it and one to accept the suggested grade.
            if (m_answered)
                grade(m_suggested);
            else if (typing())
                checkAnswer();
            else
                reveal();
            break;
        default:
            break;
        }
    });
}

void DrillDialog::closeEvent(QCloseEvent *event)
{
    // Hidden, not destroyed: what was answered is written already.
    Player::instance()->stop();
    event->accept();
}

// Opens the store when it is first needed and keeps it. After a PraktikaError m_store stays null
// and m_storeProblem holds the reason, so the drill can run without saving and the next call tries
// again. Other exceptions pass on to the caller.
bool DrillDialog::ensureStore()
{
    if (m_store)
        return true;
    try {
        m_store = std::make_unique<DrillStore>();
        m_storeProblem.clear();
    } catch (const PraktikaError &e) {
        m_storeProblem = e.message();
    }
    return bool(m_store);
}

// The window is shown before the session starts, because showStatus drops messages while the
// dialog is hidden and startSession may have a storage problem to report. The last stored name is
// fetched only when no student is set, so a name entered earlier stays in force.
void DrillDialog::openOn(const QString &topic)
{
    m_topic = topic;
    m_extraNew = 0;
    m_topicLabel->setText(topic.isEmpty() ? QStringLiteral("Все слова") : QStringLiteral("Раздел: ") + topic);
    m_topicLabel->setToolTip(m_topicLabel->text());
    m_tabs->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
    if (m_student.isEmpty() && ensureStore())
        m_student = m_store->lastStudent();
    if (m_student.isEmpty()) {
        askName();
        return;
    }
    startSession();
}

// Dropping the session and the card together leaves no card that refers to a deleted session, and
// makes the card handlers and updateProgress do nothing until a name is given. A storage problem
// is shown here already, before the student begins.
void DrillDialog::askName()
{
    m_session.reset();
    m_card.reset();
    m_studentLabel->clear();
    m_changeStudent->hide();
    m_counts->clear();
    m_pages->setCurrentIndex(NamePage);
    m_nameEdit->setFocus();
    m_status->setText(m_storeProblem.isEmpty() ? QString()
                                               : QStringLiteral("Прогресс не сохранится: ") + m_storeProblem);
}

void DrillDialog::changeStudent()
{
    // The old name goes into the box before m_student is cleared, so it can be corrected or, being
    // selected, typed over.
    m_nameEdit->setText(m_student);
    m_nameEdit->selectAll();
    m_student.clear();
    askName();
}

void DrillDialog::nameEntered()
{
    // Trims the ends and turns each run of blanks inside into a single one, so different spacing
    // of a name does not split its progress. Blanks alone count as no name.
    const QString name = m_nameEdit->text().simplified();
    if (name.isEmpty()) {
        m_status->setText(QStringLiteral("Введите своё имя: под ним сохраняется, какие слова вы знаете."));
        m_nameEdit->setFocus();
        return;
    }
    m_student = name;
    m_extraNew = 0;
    if (ensureStore())
        m_store->setLastStudent(name);
    startSession();
}

Drill::Directions DrillDialog::chosenDirections() const
{
    switch (m_direction->currentIndex()) {
    case 1:
        return Drill::Directions::RusKaz;
    case 2:
        return Drill::Directions::Both;
    // Covers index 0 and also -1, which the box reports when nothing is selected.
    default:
        return Drill::Directions::KazRus;
    }
}

bool DrillDialog::typing() const
{
    return m_mode->currentIndex() == 0;
}

// Builds the session anew at opening, after a name is entered, on a change of direction and for
// extra new words. One time t serves the whole build, so the start of the day and the first card
// are worked out from the same moment. Without a connection the word list stays empty and the last
// page says there are no words; without the store the card states stay empty and the default daily
// limit applies.
void DrillDialog::startSession()
{
    m_status->clear();
    m_studentLabel->setText(QStringLiteral("Ученик: ") + m_student);
    m_changeStudent->show();
    const qint64 t = now();
    QList<Drill::Word> words;
    if (DataModule2 && DataModule2->ADOConnection1)
        words = Drill::loadWords(*DataModule2->ADOConnection1, m_topic.isEmpty() ? QStringList{} : QStringList{m_topic});
    QHash<QString, Fsrs::CardState> states;
    int newPerDay = DrillStore::DefaultNewPerDay, newToday = 0;
    if (ensureStore()) {
        states = m_store->states(m_student, m_topic.isEmpty() ? QStringList{} : QStringList{m_topic});
        newPerDay = m_store->newPerDay(m_student);
        newToday = m_store->newBegunSince(m_student, Drill::startOfDay(t));
    } else {
        showStatus(QStringLiteral("Прогресс не сохранится: ") + m_storeProblem);
    }
    {
        // Unblocked, setValue could fire valueChanged, whose handler would write the number just
        // read back to the store.
        const QSignalBlocker block(m_newPerDay);
        m_newPerDay->setValue(newPerDay);
    }
    // The limit passed is the daily one plus the extra asked for: 20 a day and one press of the
    // button for more give 40. The count of words begun since the start of the day goes in beside
    // it.
    m_session = std::make_unique<Drill::Session>(std::move(words), chosenDirections(), states, t,
                                                 newPerDay + m_extraNew, newToday);
    if (m_session->words().isEmpty()) {
        m_card.reset();
        m_summary->setText(QStringLiteral("В этом разделе нет слов для тренировки."));
        m_more->hide();
        m_pages->setCurrentIndex(FinishedPage);
        updateCounts();
        return;
    }
    // Up to here m_card may still name a card of the session just replaced, so nothing that reads
    // it may run between the two assignments.
    m_card = m_session->next(t);
    if (!m_card) {
        showFinished();
        return;
    }
    showCard();
}

// Follows m_card to its card, and the card's index to the word. Like expectsKazakh and
// expectedText, it needs both m_session and m_card to be set and does not check; the handlers test
// m_card before they get here.
Drill::Word DrillDialog::currentWord() const
{
    return m_session->words()[m_session->card(*m_card).word];
}

bool DrillDialog::expectsKazakh() const
{
    return m_session->card(*m_card).direction == Drill::Direction::RusKaz;
}

QString DrillDialog::expectedText() const
{
    const Drill::Word w = currentWord();
    return expectsKazakh() ? w.kaz : w.rus;
}

// Puts the page back into its question state. m_answered must be false before updateCounts runs at
// the end, or the grade buttons would appear beside an open question. The status line is cleared
// too, so a message meant to outlast the card has to be put back afterwards, as grade does.
void DrillDialog::showCard()
{
    m_pages->setCurrentIndex(CardPage);
    m_answered = false;
    const Drill::Word w = currentWord();
    const bool kazakh = expectsKazakh();
    const Drill::Card &c = m_session->card(*m_card);
    QString question = kazakh ? QStringLiteral("Как это по-казахски?") : QStringLiteral("Как это по-русски?");
    if (c.state.phase == Fsrs::Phase::New)
        question = QStringLiteral("Новое слово. ") + question;
    m_question->setText(question);
    m_prompt->setText(kazakh ? w.rus : w.kaz);
    m_feedback->clear();
    m_answer->clear();
    m_answer->setReadOnly(false);
    m_answer->setPlaceholderText(kazakh ? QStringLiteral("Перевод на казахский") : QStringLiteral("Перевод на русский"));
    const bool type = typing();
    m_answer->setVisible(type);
    m_check->setVisible(type);
    m_letters->setVisible(type && kazakh);
    m_reveal->setVisible(!type);
    for (QPushButton *b : m_grades)
        b->hide();
    m_status->clear();
    if (type)
        m_answer->setFocus();
    else
        m_reveal->setFocus();
    updateCounts();
}

// Turns the verdict into a suggested grade: Correct gives Good, Almost gives Hard and Wrong gives
// Again. Nothing is saved here; the student may still pick another grade, and grade does the
// saving.
void DrillDialog::checkAnswer()
{
    if (!m_card || m_answered || !typing())
        return;
    const QString typed = m_answer->text();
    if (typed.trimmed().isEmpty()) {
        // An empty answer is a question: the student does not know it.
        reveal();
        return;
    }
    const AnswerCheck::Result r = AnswerCheck::check(expectedText(), typed);
    const QString full = expectedText().toHtmlEscaped();
    QString html;
    switch (r.verdict) {
    case AnswerCheck::Verdict::Correct:
        m_suggested = Fsrs::Grade::Good;
        html = QStringLiteral("<span style='color:#1a7f37'>Верно!</span> %1").arg(full);
        break;
    case AnswerCheck::Verdict::Almost:
        m_suggested = Fsrs::Grade::Hard;
        html = r.slip == AnswerCheck::Slip::LookAlike
                   ? QStringLiteral("<span style='color:#b35900'>Почти: казахские буквы набраны русскими.</span><br>%1"
                                    "<br><small>Наберите их кнопками под ответом или Alt+русская буква.</small>")
                         .arg(AnswerCheck::markedHtml(r))
                   : QStringLiteral("<span style='color:#b35900'>Почти: одна буква.</span> %1")
                         .arg(AnswerCheck::markedHtml(r));
        // When the text that was compared differs from the whole stored translation, the whole one
        // follows in brackets.
        if (r.expected != expectedText())
            html += QStringLiteral("<br>(%1)").arg(full);
        break;
    case AnswerCheck::Verdict::Wrong:
        m_suggested = Fsrs::Grade::Again;
        html = QStringLiteral("<span style='color:#c62828'>Неверно.</span> Правильно: <b>%1</b>").arg(full);
        break;
    }
    m_feedback->setText(html);
    // Has to be set before updateCounts, which shows the grade buttons only for an answered card.
    // It also turns the next Enter from a check into a grade.
    m_answered = true;
    m_answer->setReadOnly(true);
    m_check->hide();
    m_letters->hide();
    updateCounts();
}

// Opens the answer without comparing anything. In typing mode that means the student gave no
// answer, so Again is suggested; in recall mode the suggestion is Good and the student corrects it
// if needed.
void DrillDialog::reveal()
{
    if (!m_card || m_answered)
        return;
    m_suggested = typing() ? Fsrs::Grade::Again : Fsrs::Grade::Good;
    m_feedback->setText(QStringLiteral("<b>%1</b>").arg(expectedText().toHtmlEscaped()));
    m_answered = true;
    m_answer->setReadOnly(true);
    m_reveal->hide();
    m_check->hide();
    m_letters->hide();
    updateCounts();
}

// Needs an opened answer, so a card is not graded unseen. Nor is it graded twice by a repeated
// key: showCard clears m_answered for the next card, and showFinished drops m_card.
void DrillDialog::grade(Fsrs::Grade g)
{
    if (!m_card || !m_answered)
        return;
    const qint64 t = now();
    // The session takes the grade first and returns the record to save. If saving then fails, the
    // session has moved on and only the store lacks this answer.
    const Drill::Answer answer = m_session->grade(*m_card, g, t);
    if (m_store) {
        try {
            m_store->save(m_student, answer);
        } catch (const PraktikaError &e) {
            // The session goes on; the student is told once what is not kept.
            showStatus(QStringLiteral("Прогресс не сохранится: ") + e.message());
        }
    }
    m_card = m_session->next(t);
    if (!m_card) {
        showFinished();
        return;
    }
    // showCard clears the status line, so a storage message is read before it and put back after
    // it. The message is recognised by its opening words, which must stay the same as in the text
    // set above.
    const QString status = m_status->text();
    showCard();
    if (status.startsWith(QStringLiteral("Прогресс не сохранится")))
        m_status->setText(status);
}

// With m_card dropped first, the pronounce shortcut does nothing on this page and updateCounts
// hides the grade buttons. The session itself stays, as the summary and the progress tab read from
// it.
void DrillDialog::showFinished()
{
    m_card.reset();
    const qint64 t = now();
    const int tomorrow = m_session->dueTomorrow(t);
    const int week = m_session->dueWithinWeek(t);
    QString text = m_session->answered() > 0
                       ? QStringLiteral("На сегодня всё! Ответов: %1.").arg(m_session->answered())
                       : QStringLiteral("Сейчас повторять нечего.");
    text += QStringLiteral("\n\nЗавтра к повторению: %1.\nВ ближайшую неделю: %2.").arg(words(tomorrow), words(week));
    m_summary->setText(text);
    // New words beyond the day's limit, when there are any left.
    const Drill::Standing all = [&] {
        Drill::Standing s;
        for (const auto &[topic, standing] : m_session->standingByTopic())
            s.fresh += standing.fresh;
        return s;
    }();
    // At least 5, so the button is of use even with a daily limit of 0. The label promises no more
    // than there are: a limit of 20 with 12 new words left reads 12. moreNewWords works out the
    // same step and must be changed together with this.
    const int step = std::max(5, m_newPerDay->value());
    m_more->setText(QStringLiteral("Ещё %1 новых").arg(std::min(step, all.fresh)));
    m_more->setVisible(all.fresh > 0);
    m_pages->setCurrentIndex(FinishedPage);
    updateCounts();
}

void DrillDialog::moreNewWords()
{
    // The extra adds up: with the box at 20, two presses raise the limit by 40. openOn and
    // nameEntered set it back to 0, so it does not pass to another topic or student.
    m_extraNew += std::max(5, m_newPerDay->value());
    startSession();
}

// Draws the grade buttons as well as the counter line, so it has to run after each change of
// m_card or m_answered.
void DrillDialog::updateCounts()
{
    if (!m_session || m_session->words().isEmpty()) {
        m_counts->clear();
        return;
    }
    m_counts->setText(QStringLiteral("Повторить: %1   Новые: %2   На шагах: %3   Ответов: %4")
                          .arg(m_session->dueLeft())
                          .arg(m_session->newLeft())
                          .arg(m_session->learningLeft())
                          .arg(m_session->answered()));
    if (!m_card || !m_answered) {
        for (QPushButton *b : m_grades)
            b->hide();
        return;
    }
    const qint64 t = now();
    for (int g = 0; g < 4; ++g) {
        // The preview gives the state the card would have after each grade, and its due time less
        // the present one becomes the label: due in 600 s reads (600 + 30) / 60 = 10 мин.
        const Fsrs::CardState next = m_session->preview(*m_card, Fsrs::Grade(g + 1), t);
        m_grades[g]->setText(QStringLiteral("%1\n%2").arg(gradeName(g), shortSpan(next.due - t)));
        m_grades[g]->show();
        QFont f = m_grades[g]->font();
        f.setBold(g + 1 == int(m_suggested));
        m_grades[g]->setFont(f);
    }
    // m_suggested runs from 1 to 4 and the array from 0 to 3. With the focus here Space accepts
    // the suggestion, as Enter does through keyPressEvent.
    m_grades[int(m_suggested) - 1]->setFocus();
}

// Reads the progress from the session in memory, not from the store. Without a session, as on the
// name page, the tab keeps what it showed before.
void DrillDialog::updateProgress()
{
    if (!m_session)
        return;
    const auto standing = m_session->standingByTopic();
    // The rows have to exist before setItem puts anything in them. The table owns its items and
    // deletes those that are replaced on a later visit.
    m_table->setRowCount(int(standing.size()));
    int row = 0;
    for (const auto &[topic, s] : standing) {
        m_table->setItem(row, 0, new QTableWidgetItem(topic));
        const int counts[] = {s.fresh, s.learning, s.known};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(QString::number(counts[c]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, c + 1, item);
        }
        ++row;
    }
    const std::vector<int> days = m_session->duePerDay(now(), ChartDays);
    // The chart is made anew each time. The old one leaves the layout at once, while its deletion
    // waits for the event loop.
    if (m_chart) {
        m_chartHolder->removeWidget(m_chart);
        m_chart->deleteLater();
        m_chart = nullptr;
    }
    if (const charts::module::Calls *charts = Charts::calls()) {
        m_chart = charts->dueDays(days);
        m_chart->setObjectName(QStringLiteral("DueChart"));
        m_chart->setMinimumHeight(120);
    } else {
        QStringList lines;
        // Entry 0 is today. The list is read by index up to ChartDays, so duePerDay has to return
        // at least that many entries; days with nothing due are left out.
        for (int d = 0; d < ChartDays; ++d)
            if (days[size_t(d)] > 0)
                lines << QStringLiteral("%1: %2")
                             .arg(QDateTime::fromSecsSinceEpoch(now()).date().addDays(d).toString(QStringLiteral("dd.MM")))
                             .arg(days[size_t(d)]);
        auto *label = new QLabel(lines.isEmpty() ? QStringLiteral("Ничего") : lines.join(QStringLiteral("; ")));
        label->setObjectName(QStringLiteral("DueChart"));
        label->setWordWrap(true);
        label->setToolTip(QStringLiteral("Вместо графика — числа по дням: графики программы (Qt Charts) не установлены или не загрузились"));
        m_chart = label;
    }
    // Adding the widget to the layout also gives it the page as its parent, which then owns it.
    m_chartHolder->addWidget(m_chart);
}

// Before the answer is open only the prompt is spoken, so the sound does not give the answer away:
// a Russian to Kazakh card is read in Russian first and in Kazakh once answered.
void DrillDialog::say()
{
    if (!m_card)
        return;
    // Before the answer the word shown; after it the Kazakh one.
    const bool kazakh = m_answered || !expectsKazakh();
    Connection *connection = DataModule2 ? DataModule2->ADOConnection1 : nullptr;
    m_status->clear();
    Pronouncer::instance()->say(currentWord(), kazakh ? Pronouncer::Language::Kazakh : Pronouncer::Language::Russian,
                                connection);
}

// A message that comes while the dialog is hidden is dropped. Pronouncer reports failures by
// signal, which may arrive after the window was closed.
void DrillDialog::showStatus(const QString &text)
{
    if (isVisible())
        m_status->setText(text);
}
