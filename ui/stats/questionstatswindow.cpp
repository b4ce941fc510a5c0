/*
 * Shows the teacher how test questions perform, from stored hand-ins: a sortable table of
 * questions, a histogram of the class's scores and the history of one student. refresh() is the
 * hub: it reads the filter fields, keeps the result of QuestionStats::compute in m_report, and the
 * fill methods and the export then draw on that member alone. The window is created when its menu
 * item is first chosen and found by object name after that. When the teacher's area is hidden,
 * eventFilter() hides the window and dropFigures() empties it. Each chart is a view from the
 * charts module or, without the module, a plain label with text.
 */
#include "ui/stats/questionstatswindow.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/rowsource.h"
#include "exchange/spreadsheet.h"
#include "data/unit2.h"
#include "ui/charts/charts.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/savedialog.h"
#include "ui/controls/topictree.h"
#include "ui/main/unit1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using QuestionStats::Question;

namespace {

// What the table's cells sort by, and which rows are flagged.
constexpr int SortRole = Qt::UserRole + 1;
// Set on the cell of column Number only, like NumberRole, so a reader has to go to that column of
// the row first.
constexpr int FlaggedRole = Qt::UserRole + 2;
// The question number as an integer, which openInEditor() reads back from the row that was
// double-clicked.
constexpr int NumberRole = Qt::UserRole + 3;

// The figures first, then why a row is flagged and which edition it is.
enum Column { Number, Text, Drawn, Facility, Discrimination, LetterA, NoAnswer = LetterA + 5, Warnings, EditionColumn, Columns };

// Reading many hand-ins takes a moment.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs one restore. The destructor gives it
    // on every way out of the scope, an exception included.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time for a single set.
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// Rows flagged only, when asked.
class StatsProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // The proxy does not notice a change of its own member; invalidateFilter() makes it ask
    // filterAcceptsRow() about the rows again.
    void setFlaggedOnly(bool on)
    {
        m_flaggedOnly = on;
        invalidateFilter();
    }

protected:
    // The row is one of the source model, and column 0 is Number, the cell that carries
    // FlaggedRole. A row without that role yields an invalid variant, which counts as not flagged.
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        return !m_flaggedOnly || sourceModel()->index(row, 0, parent).data(FlaggedRole).toBool();
    }

private:
    bool m_flaggedOnly = false;
};

// A share as a whole percentage: 7 of 20 gives "35 %". A whole of zero gives a dash instead of a
// division by zero.
QString percentText(int part, int whole)
{
    if (!whole)
        return QStringLiteral("—");
    // The 100.0 comes first so that the division is done in floating point; 7 / 20 in integers
    // would be 0.
    return QLocale(QLocale::Russian).toString(100.0 * part / whole, 'f', 0) + QStringLiteral(" %");
}

// Keeps what is shown apart from what is sorted by: as text "10" would stand before "9", as
// numbers 9 comes first. The item belongs to the caller until a model takes it with its row.
QStandardItem *cell(const QString &text, const QVariant &sortBy)
{
    auto *item = new QStandardItem(text);
    item->setData(sortBy, SortRole);
    item->setEditable(false);
    return item;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString oneLine(const QString &text)
{
    // simplified() turns line breaks and runs of spaces into single spaces. A result of 120
    // characters stays whole; one of 121 is cut to 119 plus the ellipsis, 120 again.
    const QString line = text.simplified();
    return line.size() > 120 ? line.left(119) + u'…' : line;
}

} // namespace

void QuestionStatsWindow::attachToRegister(QWidget *mainWindow, QMenu *registerMenu, QWidget *teacherArea)
{
    if (!registerMenu)
        return;
    registerMenu->addSeparator();
    QAction *item = registerMenu->addAction(QStringLiteral("Статистика вопросов…"));
    item->setObjectName(QStringLiteral("QuestionStats1"));
    // With mainWindow as the context object the connection ends together with it. teacherArea is
    // held as a bare pointer and must still exist when the item is first chosen.
    QObject::connect(item, &QAction::triggered, mainWindow, [mainWindow, teacherArea] {
        // Finds the window by the object name its constructor sets, as a direct child of the main
        // window. Changing the name in one place only would create a new window at each choice.
        auto *window = mainWindow->findChild<QuestionStatsWindow *>(QStringLiteral("QuestionStats"),
                                                                    Qt::FindDirectChildrenOnly);
        if (!window) {
            window = new QuestionStatsWindow(mainWindow);
            // Done only for a new window, so the filter is installed once. It lets the window see
            // the area being hidden.
            if (teacherArea)
                teacherArea->installEventFilter(window);
        }
        window->open();
    });
}

// Qt::Window makes this a window of its own although the main window is its parent, which also
// deletes it. The filter fields and pages are built before the signals that lead to refresh() are
// connected, so building them starts no calculation.
QuestionStatsWindow::QuestionStatsWindow(QWidget *mainWindow) : QWidget(mainWindow, Qt::Window)
{
    setObjectName(QStringLiteral("QuestionStats"));
    setWindowTitle(QStringLiteral("Статистика вопросов"));

    auto *layout = new QVBoxLayout(this);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Сдачи с"), this));
    m_from = new QDateEdit(this);
    m_from->setObjectName(QStringLiteral("StatsFrom"));
    filters->addWidget(m_from);
    filters->addWidget(new QLabel(QStringLiteral("по"), this));
    m_to = new QDateEdit(this);
    m_to->setObjectName(QStringLiteral("StatsTo"));
    filters->addWidget(m_to);
    for (QDateEdit *d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    auto *nameLabel = new QLabel(QStringLiteral("ФИО начинается с:"), this);
    filters->addWidget(nameLabel);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("StatsName"));
    m_name->setMaxLength(50);
    m_name->setClearButtonEnabled(true);
    m_name->setPlaceholderText(QStringLiteral("все"));
    nameLabel->setBuddy(m_name);
    filters->addWidget(m_name, 1);
    auto *refreshButton = new QPushButton(QStringLiteral("Обновить"), this);
    refreshButton->setObjectName(QStringLiteral("StatsRefresh"));
    filters->addWidget(refreshButton);
    layout->addLayout(filters);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("StatsSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("StatsTabs"));
    m_tabs->addTab(buildQuestionsPage(), QStringLiteral("Вопросы"));
    m_tabs->addTab(buildClassPage(), QStringLiteral("Баллы класса"));
    m_tabs->addTab(buildStudentPage(), QStringLiteral("Ученик"));
    layout->addWidget(m_tabs, 1);

    // A change of the filter is read once the teacher stops typing.
    m_refreshLater = new QTimer(this);
    // Each change starts the 400 ms anew, so a name typed without longer pauses leads to one
    // refresh, 400 ms after the last letter.
    m_refreshLater->setSingleShot(true);
    m_refreshLater->setInterval(400);
    // refresh() throws EngineError when a server is used without the teacher's login, hence the
    // call through ErrorGuard::run.
    connect(m_refreshLater, &QTimer::timeout, this, [this] { ErrorGuard::run(this, [this] { refresh(); }); });
    // QTimer::start is overloaded; qOverload<>() picks the form without arguments, which uses the
    // interval set above and restarts a running timer.
    connect(m_from, &QDateEdit::dateChanged, m_refreshLater, qOverload<>(&QTimer::start));
    connect(m_to, &QDateEdit::dateChanged, m_refreshLater, qOverload<>(&QTimer::start));
    connect(m_name, &QLineEdit::textChanged, m_refreshLater, qOverload<>(&QTimer::start));
    // Enter and the button do not wait. Stopping the timer first keeps a pending change from
    // computing the same figures again a moment later.
    const auto now = [this] {
        m_refreshLater->stop();
        ErrorGuard::run(this, [this] { refresh(); });
    };
    connect(m_name, &QLineEdit::returnPressed, this, now);
    connect(refreshButton, &QPushButton::clicked, this, now);

    const QRect area = (mainWindow && mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen())
                           ->availableGeometry();
    // Leaves a margin on small screens: an available area of 1024 by 700 gives a window of 1004 by
    // 660.
    resize(std::min(1100, area.width() - 20), std::min(680, area.height() - 40));
}

// Data goes from m_model through the StatsProxy to the table. Only fillTable() adds rows; sorting
// and the flagged-only filter happen in the proxy and leave the model as it is.
QWidget *QuestionStatsWindow::buildQuestionsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    m_model = new QStandardItemModel(0, Columns, this);
    // The titles follow the order of the enum Column: five here, the five letters, then three
    // more, 13 in all, which equals Columns. A new column has to be added in the enum, here and in
    // fillTable() at the same position.
    QStringList titles{QStringLiteral("№"), QStringLiteral("Вопрос"), QStringLiteral("Выпадал"),
                       QStringLiteral("Лёгкость"), QStringLiteral("Дискриминация")};
    for (int l = 1; l <= 5; ++l)
        titles << QuestionStats::letter(l);
    titles << QStringLiteral("Нет ответа") << QStringLiteral("Замечания") << QStringLiteral("Редакция");
    m_model->setHorizontalHeaderLabels(titles);
    const auto tip = [this](int column, const QString &text) {
        m_model->horizontalHeaderItem(column)->setToolTip(text);
    };
    tip(Drawn, QStringLiteral("Сколько раз вопрос выпадал в сданных тестах (вопрос, выпавший в одном тесте дважды, "
                              "считается дважды)"));
    tip(Facility, QStringLiteral("Индекс лёгкости: доля верных ответов"));
    tip(Discrimination, QStringLiteral("Индекс дискриминации: корреляция ответа на вопрос с числом верных ответов на "
                                       "остальные вопросы того же теста, от −1 до 1. Хорошо различающий вопрос — "
                                       "от 0,3; отрицательный — сильные ученики отвечают хуже слабых"));
    // Counts from 0 because l is an offset from LetterA, while QuestionStats::letter() is given 1
    // to 5: l = 2 is the column of the third letter.
    for (int l = 0; l < 5; ++l)
        tip(LetterA + l, QStringLiteral("Доля выбравших ответ %1; ✔ — правильный ответ").arg(QuestionStats::letter(l + 1)));
    tip(NoAnswer, QStringLiteral("Доля оставивших вопрос без ответа"));
    tip(EditionColumn, QStringLiteral("Ответы, данные до изменения вопроса, считаются отдельной строкой"));

    m_sorted = new StatsProxy(this);
    m_sorted->setSourceModel(m_model);
    // Without this the proxy would compare the displayed texts, percent signs and dashes included.
    m_sorted->setSortRole(SortRole);
    m_table = new QTableView(page);
    m_table->setObjectName(QStringLiteral("StatsTable"));
    m_table->setModel(m_sorted);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(Number, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setToolTip(QStringLiteral("Двойной щелчок открывает вопрос на вкладке «Тесты»"));
    // The index belongs to the proxy; openInEditor() maps it to the model.
    connect(m_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex &index) { ErrorGuard::run(this, [&] { openInEditor(index); }); });
    layout->addWidget(m_table, 1);

    auto *bottom = new QHBoxLayout;
    m_flaggedOnly = new QCheckBox(QStringLiteral("Только вопросы с замечаниями"), page);
    m_flaggedOnly->setObjectName(QStringLiteral("StatsFlaggedOnly"));
    // The cast holds because m_sorted was created above as a StatsProxy; another proxy class there
    // would break it.
    connect(m_flaggedOnly, &QCheckBox::toggled, this,
            [this](bool on) { static_cast<StatsProxy *>(m_sorted)->setFlaggedOnly(on); });
    bottom->addWidget(m_flaggedOnly);
    bottom->addStretch(1);
    auto *exportButton = new QPushButton(QStringLiteral("Экспорт…"), page);
    exportButton->setObjectName(QStringLiteral("StatsExport"));
    connect(exportButton, &QPushButton::clicked, this, [this] { ErrorGuard::run(this, [this] { exportTable(); }); });
    bottom->addWidget(exportButton);
    layout->addLayout(bottom);
    return page;
}

QWidget *QuestionStatsWindow::buildClassPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    // A null result means there is no charts module, and a label takes the view's place.
    // fillHistogram() tells the two apart by the widget's type, not by asking the module again.
    if (const charts::module::Calls *charts = Charts::calls()) {
        m_histogram = charts->createView(page);
    } else {
        auto *label = new QLabel(page);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_histogram = label;
    }
    m_histogram->setObjectName(QStringLiteral("StatsHistogram"));
    layout->addWidget(m_histogram, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Сохранить рисунок…"), page);
    save->setObjectName(QStringLiteral("StatsSaveHistogram"));
    connect(save, &QPushButton::clicked, this, [this] {
        ErrorGuard::run(this, [this] { savePicture(m_histogram, QStringLiteral("Баллы класса.png")); });
    });
    bottom->addWidget(save);
    layout->addLayout(bottom);
    return page;
}

QWidget *QuestionStatsWindow::buildStudentPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("Ученик:"), page);
    top->addWidget(label);
    m_student = new QComboBox(page);
    m_student->setObjectName(QStringLiteral("StatsStudent"));
    // The width comes from the 20 characters set below, so a long name in the list does not widen
    // the window.
    m_student->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_student->setMinimumContentsLength(20);
    label->setBuddy(m_student);
    top->addWidget(m_student, 1);
    // Who handed the tests in, where the hand-in helper recorded it.
    auto *login = new QLabel(page);
    // No member keeps this label: fillHistory() looks it up by this name.
    login->setObjectName(QStringLiteral("StatsStudentLogin"));
    // A login is shown letter for letter, even if it contains something that looks like markup.
    login->setTextFormat(Qt::PlainText);
    login->hide();
    top->addWidget(login);
    layout->addLayout(top);
    // Fires for changes made by the program too, which is why fillStudents() blocks the signals
    // while it refills the list.
    connect(m_student, &QComboBox::currentIndexChanged, this, [this] { fillHistory(); });
    if (const charts::module::Calls *charts = Charts::calls()) {
        m_history = charts->createView(page);
    } else {
        auto *text = new QLabel(page);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        m_history = text;
    }
    m_history->setObjectName(QStringLiteral("StatsHistory"));
    layout->addWidget(m_history, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Сохранить рисунок…"), page);
    save->setObjectName(QStringLiteral("StatsSaveHistory"));
    connect(save, &QPushButton::clicked, this, [this] {
        ErrorGuard::run(this, [this] {
            // The name is read at the moment of the click. It may contain characters a file name
            // cannot have; savePicture() replaces them.
            savePicture(m_history, QStringLiteral("Баллы — %1.png").arg(m_student->currentText().isEmpty()
                                                                           ? QStringLiteral("ученик")
                                                                           : m_student->currentText()));
        });
    });
    bottom->addWidget(save);
    layout->addLayout(bottom);
    return page;
}

// The window is on the screen before refresh() starts, so it stays visible even when refresh()
// throws.
void QuestionStatsWindow::open()
{
    show();
    raise();
    activateWindow();
    refresh();
}

// Recomputes everything for the present filter. The checks come before any change, and m_report is
// assigned only after compute() has returned, so a failure up to there leaves the former table and
// charts in place.
void QuestionStatsWindow::refresh()
{
    if (!DataModule2)
        return;
    Connection &connection = *DataModule2->ADOConnection1;
    // On a server the answers are the teacher's to read, through the teacher's login.
    if (connection.isServer() && !DataModule2->isTeacherLoggedIn())
        throw EngineError(QStringLiteral("Статистика вопросов доступна только учителю: войдите на вкладке "
                                         "«Администрирование»."));
    WaitCursor wait;
    // Only the first time, or after dropFigures(), are the dates set from the data; later calls
    // keep what the teacher entered.
    if (!m_datesSet) {
        const auto [first, last] = QuestionStats::dateSpan(connection);
        const QDate today = QDate::currentDate();
        // Without the blockers setDate() would emit dateChanged and start the timer for a second,
        // needless refresh.
        const QSignalBlocker a(m_from), b(m_to);
        m_from->setDate(first.isValid() ? first : today);
        // The period ends today, or at the last hand-in if that is dated later. With no hand-ins
        // at all both dates are today.
        m_to->setDate(last.isValid() && last > today ? last : today);
        m_datesSet = true;
    }
    QuestionStats::Filter filter{m_from->date(), m_to->date(), m_name->text()};
    m_report = QuestionStats::compute(connection, filter);
    // The three fill methods read m_report, so they have to follow the assignment above.
    fillTable();
    fillHistogram();
    fillStudents();
    int flagged = 0;
    // Adds 1 for a question with at least one warning, however many it has.
    for (const Question &q : m_report.questions)
        flagged += !q.warnings.isEmpty();
    QString summary = QStringLiteral("Сдач за эти дни: %1. Вопросов в таблице: %2, с замечаниями: %3.")
                          .arg(m_report.handInsInFilter)
                          .arg(m_report.questions.size())
                          .arg(flagged);
    if (m_report.withoutAnswers > 0)
        summary += QStringLiteral(" Ещё %1 сдач без сохранённых ответов (сданы до того, как программа стала их "
                                  "хранить) не учтены.")
                       .arg(m_report.withoutAnswers);
    // Replaces the whole summary, counts included, instead of adding a sentence to it.
    if (m_from->date() > m_to->date())
        summary = QStringLiteral("Начальная дата позже конечной: сдач за эти дни нет.");
    m_summary->setText(summary);
}

// Rebuilds the rows from m_report. Cells are appended in the order of the enum Column, and the
// row[...] accesses at the end of the loop rely on it.
void QuestionStatsWindow::fillTable()
{
    const QLocale ru(QLocale::Russian);
    // removeRows() deletes the old items but keeps the header; clear() would take the titles and
    // their tooltips away too.
    m_model->removeRows(0, m_model->rowCount());
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QBrush rightBrush(QColor(0xd8, 0xf0, 0xd8));
    const QBrush flagBrush(QColor(0xff, 0xf0, 0xc8));
    for (const Question &q : m_report.questions) {
        QList<QStandardItem *> row;
        row << cell(QString::number(q.nom), q.nom);
        // The text is the bank's now: earlier answers say so where it is read.
        QString text = oneLine(q.text);
        if (q.edition == QuestionStats::Edition::Earlier || q.edition == QuestionStats::Edition::EarlierKey)
            text = QStringLiteral("(прежняя) ") + text;
        else if (q.edition != QuestionStats::Edition::Current)
            text = QStringLiteral("(нет в банке)");
        // Sorted by the full text without the added mark, so "(прежняя)" does not gather the
        // earlier editions in one place.
        row << cell(text, q.text);
        if (q.edition != QuestionStats::Edition::Current)
            row.last()->setForeground(QBrush(Qt::darkGray));
        row << cell(QString::number(q.drawn), q.drawn);
        row << cell(percentText(q.correct, q.drawn), q.facility);
        // The index lies between −1 and 1, so −2 puts the questions without one together, below
        // every real value.
        row << cell(q.discrimination ? ru.toString(*q.discrimination, 'f', 2) : QStringLiteral("—"),
                    q.discrimination ? *q.discrimination : -2.0);
        for (int l = 1; l <= 5; ++l) {
            // letters[1] to letters[5] count the choices of each answer; letters[0] counts the
            // questions left unanswered and is used for its own column below.
            const int n = q.letters[size_t(l)];
            // Sorts by the exact share, not the rounded text: 3 of 20 is 0.15. A question never
            // drawn gets 0, which avoids the division.
            QStandardItem *c = cell(percentText(n, q.drawn), q.drawn ? double(n) / q.drawn : 0.0);
            if (l == q.rightLetter) {
                c->setText(QStringLiteral("✔ ") + c->text());
                QFont bold = c->font();
                bold.setBold(true);
                c->setFont(bold);
                c->setBackground(rightBrush);
                c->setToolTip(QStringLiteral("Правильный ответ"));
            }
            row << c;
        }
        row << cell(percentText(q.letters[0], q.drawn), q.drawn ? double(q.letters[0]) / q.drawn : 0.0);
        // Sorts by the number of warnings, so a descending sort brings the questions with the most
        // remarks to the top.
        row << cell(q.warnings.join(QStringLiteral("; ")), q.warnings.size());
        row << cell(QuestionStats::editionText(q), int(q.edition));
        row[Number]->setData(q.nom, NumberRole);
        row[Number]->setData(!q.warnings.isEmpty(), FlaggedRole);
        row[Text]->setToolTip(q.text);
        row[EditionColumn]->setToolTip(row[EditionColumn]->text());
        if (!q.warnings.isEmpty()) {
            row[Number]->setIcon(warning);
            row[Warnings]->setBackground(flagBrush);
            row[Warnings]->setToolTip(q.warnings.join(u'\n'));
            row[Number]->setToolTip(q.warnings.join(u'\n'));
        }
        // The model takes ownership of the cells. All roles are set by now, so the proxy sorts and
        // filters a complete row when it arrives.
        m_model->appendRow(row);
    }
    m_table->resizeColumnsToContents();
    // A long question would push the figures out of sight; the tooltip has the full text.
    m_table->setColumnWidth(Text, std::min(m_table->columnWidth(Text), 240));
}

void QuestionStatsWindow::fillHistogram()
{
    // One count for each possible score from 0 to 20, hence 21 entries.
    const std::array<int, 21> counts = QuestionStats::histogram(m_report);
    if (auto *label = qobject_cast<QLabel *>(m_histogram)) {
        QStringList lines{QStringLiteral("Верных ответов — сдач:")};
        for (int k = 0; k <= 20; ++k)
            lines << QStringLiteral("%1 — %2").arg(k).arg(counts[size_t(k)]);
        label->setText(lines.join(u'\n'));
        return;
    }
    // Reached only when the widget is not the label, that is, when buildClassPage() got a view
    // from Charts::calls().
    Charts::calls()->showScores(m_histogram, counts,
                                QStringLiteral("Баллы класса: %1 – %2, сдач: %3")
                                    .arg(m_from->date().toString(u"dd.MM.yyyy"), m_to->date().toString(u"dd.MM.yyyy"))
                                    .arg(m_report.handInsInFilter));
}

// Refills the list of students and keeps the chosen one if the new report still has that name.
// Otherwise the first is taken, or none (−1) when the list is empty.
void QuestionStatsWindow::fillStudents()
{
    const QString was = m_student->currentText();
    const QStringList names = QuestionStats::names(m_report);
    {
        // clear(), addItems() and setCurrentIndex() would each be able to set off fillHistory() on
        // a half-filled list. The block ends with the inner scope, and a single call follows it,
        // needed even when the index is the same as before because the report is new.
        const QSignalBlocker block(m_student);
        m_student->clear();
        m_student->addItems(names);
        const int again = names.indexOf(was);
        m_student->setCurrentIndex(again >= 0 ? again : (names.isEmpty() ? -1 : 0));
    }
    fillHistory();
}

// Shows the hand-ins of the chosen student from m_report. With no student the name is empty, the
// list of points too, and the chart or label is cleared of earlier figures.
void QuestionStatsWindow::fillHistory()
{
    const QString name = m_student->currentText();
    const QList<QuestionStats::HandIn> points = name.isEmpty() ? QList<QuestionStats::HandIn>()
                                                               : QuestionStats::history(m_report, name);
    // On a shared computer the name is typed by the student, the login is the system's.
    if (auto *login = findChild<QLabel *>(QStringLiteral("StatsStudentLogin"))) {
        const QStringList logins = QuestionStats::logins(points);
        login->setText(logins.isEmpty() ? QString()
                                        : QStringLiteral("Вход в систему: %1").arg(logins.join(QStringLiteral(", "))));
        login->setVisible(!logins.isEmpty());
    }
    if (auto *label = qobject_cast<QLabel *>(m_history)) {
        QStringList lines{name};
        for (const QuestionStats::HandIn &h : points)
            lines << QStringLiteral("%1 — %2 из 20").arg(h.date.toString(u"dd.MM.yyyy")).arg(h.correct);
        label->setText(lines.join(u'\n'));
        return;
    }
    // Inside this method the name hides the function shown() from the top of the file.
    QList<charts::module::Point> shown;
    for (const QuestionStats::HandIn &h : points)
        shown.append({h.date, h.correct});
    Charts::calls()->showHistory(m_history, name, shown,
                                 name.isEmpty() ? QStringLiteral("Нет сдач с сохранёнными ответами")
                                                : QStringLiteral("%1: сдач %2").arg(name).arg(points.size()));
}

// Empties the window. The timer is stopped first, or a pending change of the filter would bring
// the figures back; m_report is reset before the fill methods, which then draw an empty report.
void QuestionStatsWindow::dropFigures()
{
    m_refreshLater->stop();
    m_report = {};
    m_model->removeRows(0, m_model->rowCount());
    m_summary->clear();
    fillHistogram();
    fillStudents();
    // The next refresh() takes the dates from the data again.
    m_datesSet = false;
}

// Installed on the teacher's area alone, by attachToRegister(). Qt also sends the area a Hide
// event when the program hides one of its parents while it is visible; a Hide from the window
// system is spontaneous and ignored. The event itself is passed on.
bool QuestionStatsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The teacher's area closed (not a window made an icon): what the
    // window showed is the teacher's, gone with it.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
        hide();
        dropFigures();
    }
    return QWidget::eventFilter(watched, event);
}

// Writes the whole of m_report as of the last refresh: the flagged-only box and the sorting of the
// table do not change what is exported.
void QuestionStatsWindow::exportTable()
{
    // Created at the first export and reused afterwards; as a child of the window it is deleted
    // with it.
    if (!m_saveTable) {
        m_saveTable = new SaveDialog(QStringLiteral("StatsSaveDialog"), this);
        m_saveTable->setNameFilters(Spreadsheet::writableFilters());
    }
    if (!m_saveTable->Execute(QStringLiteral("Статистика вопросов.csv")))
        return;
    const QString path = m_saveTable->fileName();
    const Spreadsheet::Sheet sheet = QuestionStats::sheet(m_report);
    {
        // The inner scope ends before the message box, so the box does not appear under a wait
        // cursor.
        WaitCursor wait;
        Spreadsheet::writeFile(path, sheet);
    }
    MessageBox::information(this, QStringLiteral("Экспорт"),
                            QStringLiteral("Сохранено вопросов: %1 в файле «%2».").arg(sheet.rows.size()).arg(shown(path)));
}

void QuestionStatsWindow::savePicture(QWidget *chart, const QString &suggestedName)
{
    if (!m_savePicture) {
        m_savePicture = new SaveDialog(QStringLiteral("StatsPictureDialog"), this);
        m_savePicture->setNameFilters({QStringLiteral("Рисунок PNG (*.png)")});
    }
    QString suggested = suggestedName;
    // These characters are not allowed in Windows file names; "7/2" becomes "7_2".
    suggested.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    if (!m_savePicture->Execute(suggested))
        return;
    const QString path = m_savePicture->fileName();
    // grab() paints the widget at its present size, so it serves the chart view and the label
    // alike, and a larger window gives a larger picture. save() reports failure only by returning
    // false, which is turned into an exception here for the ErrorGuard around the callers.
    if (!chart->grab().save(path, "PNG"))
        throw Spreadsheet::FileError(QStringLiteral("Не удалось записать рисунок в файл «%1»: проверьте, что папка "
                                                    "есть и в неё можно писать.")
                                         .arg(shown(path)));
    MessageBox::information(this, QStringLiteral("Рисунок"),
                            QStringLiteral("Рисунок сохранён в файле «%1».").arg(shown(path)));
}

// Takes the teacher from a row of the table to the same question on the tab «Тесты». It stops
// without switching tabs if a widget it needs is not found or a question is being edited there.
void QuestionStatsWindow::openInEditor(const QModelIndex &index)
{
    if (!index.isValid() || !Form1)
        return;
    // Any column may be clicked, and the table may be sorted or filtered: the index is first
    // mapped to the model's row, then moved to column Number, which holds the value.
    const int nom = m_sorted->mapToSource(index).siblingAtColumn(Number).data(NumberRole).toInt();
    auto *tabs = Form1->findChild<QTabWidget *>(QStringLiteral("PageControl2"));
    auto *list = Form1->findChild<TopicTree *>(QStringLiteral("TreeView7"));
    if (!tabs || !list || !DataModule2)
        return;
    // A question typed and not saved yet stays as it is.
    if (tabs->currentIndex() == 3 && DataModule2->tblTest->state() != RowSource::State::Browse) {
        MessageBox::information(this, QStringLiteral("Статистика вопросов"),
                                QStringLiteral("Сейчас на вкладке «Тесты» добавляется или изменяется вопрос. "
                                               "Сохраните его кнопкой «Сохранить» и повторите."));
        return;
    }
    // As the teacher's own click on the tab: its arrival runs.
    if (tabs->currentIndex() != 3)
        tabs->setCurrentIndex(3);
    // Compares whole node texts, so question 1 is not mistaken for 12. A question that is no
    // longer in the bank gives −1 and the message below.
    const int row = list->nodeTexts().indexOf(QString::number(nom));
    if (row < 0) {
        MessageBox::information(this, QStringLiteral("Статистика вопросов"),
                                QStringLiteral("Вопроса № %1 в банке вопросов нет.").arg(nom));
        return;
    }
    list->selectNode(row);
    list->scrollTo(list->currentIndex());
    // Called after selectNode(), so that the handler finds the node of this question selected.
    Form1->TreeView7Click();
    Form1->raise();
    Form1->activateWindow();
}
