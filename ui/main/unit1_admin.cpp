// The tab "Администрирование": the password gate, the change of teacher's
// tab and the three buttons that every teacher's tab shares.
#include "ui/main/unit1.h"

#include "ui_tabsheet5.h"

#include "data/connection.h"
#include "data/rowsource.h"
#include "data/servernotify.h"
#include "data/settings.h"
#include "data/unit2.h"
#include "ui/controls/errorguard.h"
#include "ui/controls/fonts.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/textrules.h"
#include "ui/controls/topictree.h"
#include "ui/controls/dbgrid.h"
#include "ui/dialogs/unit3.h"
#include "ui/dialogs/unit5.h"

#include <QApplication>
#include <QEvent>
#include <QScopeGuard>
#include <QTimer>

#include <functional>
#include <iterator>
#include <limits>

namespace {

// Why the typed password cannot be checked at all.
QString passwordNotCheckable(Settings::PasswordState state)
{
    const QString systemFile = Settings::fileName(Settings::Scope::System);
    switch (state) {
    case Settings::PasswordState::SystemUnreadable:
        return QStringLiteral("Общесистемный файл настроек «%1» не удаётся прочитать, поэтому пароль "
                              "администратора проверить нельзя. Администратор компьютера может открыть файл для "
                              "чтения или задать пароль заново командой «praktika-setup --set-password --system».")
            .arg(systemFile);
    case Settings::PasswordState::SystemEmpty:
        return QStringLiteral("В общесистемном файле настроек «%1» нет пароля администратора, а пока этот файл "
                              "есть, действует только его пароль. Пароль задаёт команда "
                              "«praktika-setup --set-password --system».")
            .arg(systemFile);
    case Settings::PasswordState::NotSet:
    case Settings::PasswordState::Set:
        break;
    }
    return QStringLiteral("Пароль администратора не задан. Его задаёт команда «praktika-setup --set-password» "
                          "(для всех пользователей компьютера: «praktika-setup --set-password --system»).");
}

// The row sources a teacher's tab shows.
QList<RowSource *> listsOfTeacherTab(int tab)
{
    switch (tab) {
    case 0:
        return {DataModule2->tblTeoria};
    case 1:
        return {DataModule2->tblGlava};
    case 2:
        return {DataModule2->zapLeksika, DataModule2->tblLeksika};
    case 3:
        return {DataModule2->tblTest};
    case 4:
        return {DataModule2->tblResult};
    default:
        return {};
    }
}

// Any key, click or wheel in the program restarts the idle time; when it
// runs out the area closes.
class IdleWatch : public QObject
{
public:
    IdleWatch(QObject *parent, std::function<void()> idle) : QObject(parent), m_idle(std::move(idle))
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_idle(); });
    }

    void start(double minutes)
    {
        stop();
        if (minutes <= 0)
            return;
        m_timer.setInterval(int(qMin(minutes * 60000.0, double(std::numeric_limits<int>::max()))));
        qApp->installEventFilter(this);
        m_timer.start();
    }

    void stop()
    {
        qApp->removeEventFilter(this);
        m_timer.stop();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            if (m_timer.isActive())
                m_timer.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTimer m_timer;
    std::function<void()> m_idle;
};

// What "Добавить", "Удалить" and "Сохранить" of the bottom bar do on each
// teacher's tab, for their tool tips.
void setTeacherButtonTips(Ui::TabSheet5 &t)
{
    struct Tips
    {
        const char16_t *add, *remove, *save;
    };
    static const Tips tips[] = {
        {u"Выбрать файл задания, затем «Сохранить» — ввести его название",
         u"Удалить задание, выбранное в списке; файл документа остаётся в папке",
         u"Ввести название выбранного файла и добавить задание в список"},
        {u"Выбрать файл текста, затем «Сохранить» — ввести его название",
         u"Удалить текст, выбранный в списке; файл документа остаётся в папке",
         u"Ввести название выбранного файла и добавить текст в список"},
        {u"Открыть окно ввода слова: в выбранный раздел или в новый",
         u"Удалить слово, выбранное в таблице, или раздел, выбранный в списке, со всеми его словами",
         u"Здесь не нужна: слово сохраняют кнопки окна, которое открывает «Добавить»"},
        {u"Здесь не используется: новый вопрос начинает кнопка «Добавить» под вариантами ответов",
         u"Здесь не используется: вопросы из банка не удаляются",
         u"Здесь не используется: вопрос сохраняет кнопка «Сохранить» под вариантами ответов"},
        {u"Выбрать файл; на этой вкладке он не показывается и не сохраняется",
         u"Здесь не используется: результат удаляет кнопка «Удалить запись» под таблицей",
         u"Здесь не используется: исправление в таблице сохраняется при переходе на другую строку"},
    };
    const int tab = t.PageControl2->currentIndex();
    if (tab < 0 || tab >= int(std::size(tips)))
        return;
    t.Button6->setToolTip(QString::fromUtf16(tips[tab].add));
    t.Button7->setToolTip(QString::fromUtf16(tips[tab].remove));
    t.Button8->setToolTip(QString::fromUtf16(tips[tab].save));
}

} // namespace

void TForm1::connectAdministration()
{
    Ui::TabSheet5 &t = *m_tab5;
    t.Label2->setFont(windowDefinitionFont(16, true));
    setTextColor(t.Label2, Qt::blue);
    // Every typed character shows as "*", whatever the style's own mask.
    t.Edit2->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    t.Edit2->setContextMenuPolicy(Qt::NoContextMenu);
    // The rules the setup command checks a new password against.
    applyTextRules(t.Edit2, 0);

    // The teacher's tabs cover the title picture, their tab row included.
    t.Panel12->setAutoFillBackground(true);
    t.PageControl2->setFont(windowDefinitionFont(16));
    setTextColor(t.PageControl2, Qt::red);

    ErrorGuard::connect(t.Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    ErrorGuard::connect(t.Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    ErrorGuard::connect(t.Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    ErrorGuard::connect(t.Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    // Enter in the password box is a click on "ОК".
    ErrorGuard::connect(t.Edit2, &QLineEdit::returnPressed, this, &TForm1::Button5Click);
    // The tips follow the teacher's tab however it is chosen.
    setTeacherButtonTips(t);
    connect(t.PageControl2, &QTabWidget::currentChanged, this, [this] { setTeacherButtonTips(*m_tab5); });
    t.Button10->setToolTip(QStringLiteral("Начать новый вопрос под следующим номером: ввести его текст и ответы, "
                                          "отметить правильный"));
    t.Button11->setToolTip(QStringLiteral("Разрешить правку показанного вопроса"));
    t.Button12->setToolTip(QStringLiteral("Сохранить вопрос, как он набран, с отмеченным правильным ответом"));
    connect(t.PageControl2, &QTabWidget::currentChanged, this, [this] {
        if (m_selectingTeacherTabByProgram)
            return;
        ErrorGuard::run(this, [this] { PageControl2Change(); });
    });
    connectTeacherDocuments();
    connectResultsRegister();
    connectTeacherVocabulary();
    connectQuestionEditor();
}

int TForm1::teacherTab() const
{
    return m_tab5.built() ? m_tab5.built()->PageControl2->currentIndex() : -1;
}

void TForm1::selectTeacherTabByProgram(int index)
{
    m_selectingTeacherTabByProgram = true;
    m_tab5->PageControl2->setCurrentIndex(index);
    m_selectingTeacherTabByProgram = false;
}

void TForm1::Button5Click()
{
    Ui::TabSheet5 &t = *m_tab5;
    QString typed = t.Edit2->text();
    t.Edit2->clear();
    // The typed password leaves memory however the check ends.
    const auto wipe = qScopeGuard([&typed] {
        typed.fill(u'\0');
        typed.clear();
    });

    if (DataModule2->ADOConnection1->isServer()) {
        // The server checks it: no hash of it lies on this computer.
        if (!DataModule2->logInAsTeacher(typed)) {
            MessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Неверный пароль"));
            return;
        }
    } else {
        const Settings::PasswordState state = Settings::adminPasswordState();
        if (state != Settings::PasswordState::Set) {
            MessageBox::information(this, QStringLiteral("Информация"), passwordNotCheckable(state));
            return;
        }
        if (!Settings::checkAdminPassword(typed)) {
            MessageBox::information(this, QStringLiteral("Information"), QStringLiteral("Неверный пароль"));
            return;
        }
    }
    m_teacherAreaOpen = true;
    if (!m_adminIdleWatch)
        m_adminIdleWatch = new IdleWatch(this, [this] {
            // As if the teacher had left the tab: what was typed is written first.
            ErrorGuard::run(this, [this] { closeAdministration(); });
        });
    static_cast<IdleWatch *>(m_adminIdleWatch)->start(Settings::adminIdleMinutes());
    for (DBGrid *grid : {t.DBGrid2, t.DBGrid3})
        grid->setReadOnly(false);
    t.Panel12->show();
    t.Panel14->show();
    if (tableMissing(DataModule2->tblTeoria)) {
        // Its tab is disabled: the first that works is shown, filled as a click fills it.
        int first = 1;
        while (first < t.PageControl2->count() - 1 && !t.PageControl2->isTabEnabled(first))
            ++first;
        selectTeacherTabByProgram(first);
        PageControl2Change();
    } else {
        selectTeacherTabByProgram(0);
        DataModule2->serverChanges->readAgainIfStale(listsOfTeacherTab(0));
        FillTreeFromColumn(t.TreeView4, DataModule2->tblTeoria, QStringLiteral("glava"));
    }
    for (QWidget *w : std::initializer_list<QWidget *>{t.Label2, t.Edit2, t.Button5})
        w->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{t.Button6, t.Button7, t.Button8})
        w->show();
}

void TForm1::closeAdministration()
{
    Ui::TabSheet5 &t = *m_tab5;
    t.Edit2->clear();
    t.Panel12->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{t.Label2, t.Edit2, t.Button5})
        w->show();
    for (QWidget *w : std::initializer_list<QWidget *>{t.Button6, t.Button7, t.Button8})
        w->hide();
    leaveTeacherLogin();
}

void TForm1::leaveTeacherLogin()
{
    const bool wasOpen = m_teacherAreaOpen;
    m_teacherAreaOpen = false;
    if (m_adminIdleWatch)
        static_cast<IdleWatch *>(m_adminIdleWatch)->stop();
    // However the writing ends, nothing of the area is left open to act on later.
    const auto closeRest = qScopeGuard([this, wasOpen] {
        if (wasOpen)
            closeTeacherDialogsAndEdits();
    });
    if (wasOpen && m_tab5.built()) {
        // An editor still open in a grid hands its text to the row first.
        if (QWidget *focus = QApplication::focusWidget(); focus && m_tab5->Panel12->isAncestorOf(focus))
            focus->clearFocus();
    }
    if (DataModule2->isTeacherLoggedIn()) {
        // The teacher's rights on the server end with the area, however the writing ends.
        const auto logOut = qScopeGuard([] { DataModule2->logOutTeacher(); });
        for (RowSource *rows : DataModule2->rowSources())
            rows->writePending();
    } else if (wasOpen) {
        for (int tab = 0; tab <= 4; ++tab)
            for (RowSource *rows : listsOfTeacherTab(tab))
                rows->writePending();
    }
}

void TForm1::closeTeacherDialogsAndEdits()
{
    for (QWidget *dialog : std::initializer_list<QWidget *>{Form3, Form5})
        if (dialog)
            dialog->close();
    if (m_tab5.built()) {
        Ui::TabSheet5 &t = *m_tab5;
        t.Button12->setEnabled(false);
        t.Button10->setEnabled(true);
        // An editor still open in a grid writes nothing from now on.
        for (DBGrid *grid : {t.DBGrid2, t.DBGrid3})
            grid->setReadOnly(true);
    }
    // What is still begun was not typed before the area closed: it is dropped.
    for (int tab = 0; tab <= 4; ++tab)
        for (RowSource *rows : listsOfTeacherTab(tab))
            if (rows->state() == RowSource::State::Insert || rows->state() == RowSource::State::Edit)
                rows->cancel();
}

void TForm1::PageControl2Change()
{
    if (!m_teacherAreaOpen)
        return;
    Ui::TabSheet5 &t = *m_tab5;
    t.Button6->setEnabled(true);
    // The tab's lists as others left them on the server, as on the student's tabs.
    DataModule2->serverChanges->readAgainIfStale(listsOfTeacherTab(teacherTab()));
    switch (teacherTab()) {
    case 0:
        t.Panel14->hide();
        FillTreeFromColumn(t.TreeView4, DataModule2->tblTeoria, QStringLiteral("glava"));
        break;
    case 1:
        t.Panel15->hide();
        FillTreeFromColumn(t.TreeView5, DataModule2->tblGlava, QStringLiteral("tema"));
        break;
    case 2:
        // A word or topic clicked before leaving is no longer what "Удалить" acts on.
        VocabDeleteMode = 0;
        FillTreeFromColumn(t.TreeView6, DataModule2->zapLeksika, QStringLiteral("tema"));
        break;
    case 3:
        questionsTabEntered();
        break;
    case 4:
        resultsTabEntered();
        break;
    default:
        break;
    }
}

void TForm1::Button6Click()
{
    if (!m_teacherAreaOpen)
        return;
    m_tab5->Button8->setEnabled(true);
    CurrentSelection.clear();
    ChosenFileName.clear();
    ChosenFilePath.clear();
    switch (const int tab = teacherTab()) {
    case 0:
    case 1:
    case 4:
        chooseDocumentFile(tab);
        break;
    case 2:
        openWordDialog();
        break;
    default:
        break;
    }
}

void TForm1::Button7Click()
{
    if (!m_teacherAreaOpen)
        return;
    switch (const int tab = teacherTab()) {
    case 0:
    case 1:
        deleteChosenDocument(tab);
        break;
    case 2:
        deleteChosenVocabulary();
        break;
    default:
        break;
    }
    m_tab5->Button7->setEnabled(false);
}

void TForm1::Button8Click()
{
    if (!m_teacherAreaOpen)
        return;
    switch (teacherTab()) {
    case 0:
    case 1:
        openTitleDialog();
        break;
    default:
        break;
    }
    Form5->emptyTitle();
    m_tab5->Button8->setEnabled(false);
}
