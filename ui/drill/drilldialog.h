#pragma once

#include "learning/answercheck.h"
#include "learning/drillsession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class DrillStore;
class LetterBar;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;

// The word drill: a card shows a word, the student types the other language
// (or recalls it and grades themself); the memory model schedules each word
// again for when it would be forgotten. Its own window, above the main
// window and not modal; closing hides it.
class DrillDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DrillDialog(QWidget *mainWindow);
    ~DrillDialog() override;

    // The one drill window of the main window, made when first needed.
    static DrillDialog *of(QWidget *mainWindow);

    // Shows the window and begins a session on the words of the topic (all
    // words for an empty one).
    void openOn(const QString &topic);

    // The time the drill takes as now, in seconds since the epoch; tests
    // set their own. An empty function gives the clock back.
    static void setClockForTests(std::function<qint64()> clock);
    static qint64 now();

    const Drill::Session *session() const { return m_session.get(); }
    QString student() const { return m_student; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTrainingTab(QWidget *page);
    void buildProgressTab(QWidget *page);
    void askName();
    void nameEntered();
    void changeStudent();
    void startSession();
    void showCard();
    void showFinished();
    void checkAnswer();
    void reveal();
    void grade(Fsrs::Grade g);
    void say();
    void moreNewWords();
    void updateCounts();
    void updateProgress();
    void showStatus(const QString &text);
    Drill::Directions chosenDirections() const;
    bool typing() const;
    bool ensureStore();
    Drill::Word currentWord() const;
    QString expectedText() const;
    bool expectsKazakh() const;

    QString m_topic;
    QString m_student;
    std::unique_ptr<DrillStore> m_store;
    QString m_storeProblem;
    std::unique_ptr<Drill::Session> m_session;
    std::optional<int> m_card;
    bool m_answered = false;
    Fsrs::Grade m_suggested = Fsrs::Grade::Good;
    int m_extraNew = 0; // new words asked for beyond the day's limit

    QTabWidget *m_tabs = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_topicLabel = nullptr;
    QLabel *m_studentLabel = nullptr;
    QPushButton *m_changeStudent = nullptr;
    QComboBox *m_direction = nullptr;
    QComboBox *m_mode = nullptr;
    QLabel *m_counts = nullptr;
    QLabel *m_question = nullptr;
    QLabel *m_prompt = nullptr;
    QPushButton *m_say = nullptr;
    QLineEdit *m_answer = nullptr;
    QPushButton *m_check = nullptr;
    LetterBar *m_letters = nullptr;
    QLabel *m_feedback = nullptr;
    QPushButton *m_reveal = nullptr;
    QPushButton *m_grades[4] = {};
    QLabel *m_status = nullptr;
    QLineEdit *m_nameEdit = nullptr;
    QLabel *m_summary = nullptr;
    QPushButton *m_more = nullptr;
    QTableWidget *m_table = nullptr;
    QSpinBox *m_newPerDay = nullptr;
    QVBoxLayout *m_chartHolder = nullptr;
    QWidget *m_chart = nullptr;
};
